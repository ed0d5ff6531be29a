// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QList>

#include "core/settings/Game.h"
#include "core/settings/GameList.h"

class IniFile;

// The games' part of the settings file, [programs] and the four sections beside it (one game a
// key, the same key in each): the list every view shares, and the games as the file held them
// when this copy last read or wrote it, which tell what its user changed since.
class GameSettings final
{
public:
    GameList &list() { return m_list; }
    const GameList &list() const { return m_list; }

    // The list becomes the file's games.
    void load(const IniFile &ini);
    // Writes what this copy's user changed since the last load or save onto the games ini holds
    // (mergeGames), as keys 0 to n-1. Gives the games written, each with its row in the list.
    QList<GameList::EditedGame> write(IniFile &ini) const;
    // The save of what write() gave went through: the list shows it, and counts from it.
    void saved(const QList<GameList::EditedGame> &written);

private:
    static QList<Game> read(const IniFile &ini);

    GameList m_list;
    // Unknown until a load: a list that never read the file is all its user's.
    std::optional<QList<Game>> m_stored;
};
