// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/radar/Favourite.h"
#include "core/radar/FavouriteStatus.h"

// What `tarnbytool --who` prints: per favourite, in the user's order, its state, its member
// count and the watched friends on it.
struct WhoEntry
{
    Favourite favourite;
    FavouriteStatus status;

    // The user's name for it, else the basestation's own, else its address.
    QString shownName() const;
};

// One line a favourite, then a line per friend on it.
QByteArray whoText(const QList<WhoEntry> &entries);
// One JSON document: {"basestations": [...], "answered": n, "favourites": n}; the fields are
// those the README and the man page describe.
QByteArray whoJson(const QList<WhoEntry> &entries);
// Where the watched friends are, for the tray: "Mira, Jon on Ladder Night; Ana on Casual", the
// favourites in order, those without friends left out; empty when no friend is on any.
QString friendsWhereabouts(const QList<WhoEntry> &entries);
// 0 when every favourite answered, else 1.
int whoExitStatus(const QList<WhoEntry> &entries);
