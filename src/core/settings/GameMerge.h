// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

#include "core/settings/Game.h"
#include "core/settings/GameList.h"

// The games a save writes when another copy of the program may have saved its own since this
// one last read or wrote the file.
//
// stored: the games as the file held them then; mine: this copy's games now, each with its row
// in stored (-1 for one added here); file: the games the file holds now. What only one side
// changed comes from that side; a game both changed (edited or removed) is as mine has it, mine
// being the later save; games added on either side are all kept, each in its place.
//
// The result is in the file's order with mine's additions after the game they follow here; each
// game carries its row in mine, -1 for one that only the file has.
QList<GameList::EditedGame> mergeGames(const QList<Game> &stored,
                                       const QList<GameList::EditedGame> &mine,
                                       const QList<Game> &file);
