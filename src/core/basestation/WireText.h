// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// A name from the wire (server, channel, callsign) as the program shows, watches and records
// it: UTF-8 where it is valid, else Latin-1. The one decode every part uses, so that a name is
// the same text in the tree, the watch list, the history and the favourites.
QString textFromWire(const QByteArray &wire);
