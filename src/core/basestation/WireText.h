// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A name from the wire (server, channel, callsign) as the program shows, watches and records
// it: UTF-8 where it is valid, else Latin-1. The one decode every part uses, so that a name is
// the same text in the tree, the watch list, the history and the favourites.
QString textFromWire(const QByteArray &wire);

// The wire texts a name shown as text can have come from, most likely first: its UTF-8 form,
// and its Latin-1 form where that differs and decodes back to the same text. Both "\xC3\xA9"
// and "\xE9" are shown as "é", so finding a name again by its text tries each.
QList<QByteArray> wireFormsOf(const QString &text);
