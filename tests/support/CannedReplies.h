// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// What the program asks the basestation for its status report.
inline const QByteArray StatusPath = "/?opts=-L-R";

// A status report of these lines: each ends in CR LF, and an empty line ends the report.
QByteArray statusReport(const QList<QByteArray> &lines);
// A status report of channels given as "name:member,member".
QByteArray statusReportOf(const QStringList &channels, const QByteArray &serverName = "Test");
// The basestation's answer to a member lookup that finds callsign at address ("IP:port").
QByteArray memberDetail(const QByteArray &callsign, const QByteArray &address);
