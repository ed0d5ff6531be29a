// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include "core/settings/Game.h"

// The user's games in their order, shown by name: the model behind the main window's game box
// and the settings dialog's list. An editor works on a copy and applies it whole.
class GameList final : public QAbstractListModel
{
    Q_OBJECT

public:
    // A game of an edited copy, with the row of this list it came from; -1 for one added.
    struct EditedGame
    {
        Game game;
        int row = -1;

        bool operator==(const EditedGame &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<Game> &games() const { return m_games; }
    int size() const { return int(m_games.size()); }
    // An empty game for a row that holds none.
    Game at(int row) const { return m_games.value(row); }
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

private:
    void insert(int row, const Game &game);

    QList<Game> m_games;
};
