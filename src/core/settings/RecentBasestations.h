// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// The basestation addresses used last, newest first, in a section of the settings file of
// their own (keys "0" to n-1).
constexpr int MaxRecentBasestations = 5;

// The list as the file holds it: empty values and repeats skipped, at most five.
QStringList readRecentBasestations(const IniFile &ini);
// Replaces the section's keys with the list's.
void writeRecentBasestations(IniFile &ini, const QStringList &addresses);
// The list with address in front, its earlier place dropped, cut to five. An empty address
// leaves the list as it is.
QStringList withRecentBasestation(const QStringList &recent, const QString &address);
