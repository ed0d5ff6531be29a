// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include "core/settings/Game.h"

// The user's games in their order, shown by name: the model behind the main window's game box
// and the settings dialog's list. An editor works on a copy and applies it whole.
//
// Every row remembers the row it held when the list was last set whole (setGames, or rebase()),
// so that what changed since is known game by game, not guessed from the values.
class GameList final : public QAbstractListModel
{
    Q_OBJECT

public:
    // A game with the row it came from: of this list for an edited copy (editableCopy), of the
    // list as last set for changes (sinceSet); -1 for one added.
    struct EditedGame
    {
        Game game;
        int row = -1;

        bool operator==(const EditedGame &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QList<Game> games() const;
    int size() const { return int(m_rows.size()); }
    // An empty game for a row that holds none.
    Game at(int row) const { return m_rows.value(row).game; }
    // One value of every game, in order: column(&Game::joinCommand).
    QStringList column(QString Game::*field) const;

    void setGames(const QList<Game> &games);
    void append(const Game &game);
    // Rows that hold no game are left alone.
    void replace(int row, const Game &game);
    void removeAt(int row);

    // The games with their rows, to edit apart from this list.
    QList<EditedGame> editableCopy() const;
    // Makes this list the edited copy. A game that kept its row stays the same row for views (a
    // game chosen in a box stays chosen, renamed or not); the others are removed or inserted.
    // Rows given out of their order, or not of this list, replace the whole list.
    void applyCopy(const QList<EditedGame> &copy);

    // The games with the rows they held when the list was last set whole.
    QList<EditedGame> sinceSet() const { return m_rows; }
    // The list as it is now is the one later changes are counted from.
    void rebase();

private:
    void insert(int row, const EditedGame &game);

    QList<EditedGame> m_rows;
};
