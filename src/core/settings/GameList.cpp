// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/GameList.h"

// Holds the games as a flat list model, where each entry also carries a row number: the position
// it was set at, or -1 for a game added since. setGames() and rebase() number the entries afresh.
// editableCopy() gives out a copy numbered by present position instead, and applyCopy() uses those
// numbers to bring the edits back with as few changes to the views as it can.
int GameList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant GameList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rows.at(index.row()).game.name;
}

QList<Game> GameList::games() const
{
    QList<Game> games;
    games.reserve(m_rows.size());
    for (const EditedGame &row : m_rows)
        games.append(row.game);
    return games;
}

QStringList GameList::column(QString Game::*field) const
{
    QStringList values;
    values.reserve(m_rows.size());
    for (const EditedGame &row : m_rows)
        values.append(row.game.*field);
    return values;
}

void GameList::setGames(const QList<Game> &games)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(games.size());
    // The size is read before the append, so the games get 0, 1, 2 and so on.
    for (const Game &game : games)
        m_rows.append(EditedGame{game, int(m_rows.size())});
    endResetModel();
}

void GameList::rebase()
{
    // Makes the present order the new starting point. data() does not show these numbers, so views
    // need no signal.
    for (int row = 0; row < size(); ++row)
        m_rows[row].row = row;
}

void GameList::append(const Game &game)
{
    insert(size(), EditedGame{game, -1});
}

void GameList::insert(int row, const EditedGame &game)
{
    beginInsertRows({}, row, row);
    m_rows.insert(row, game);
    endInsertRows();
}

void GameList::replace(int row, const Game &game)
{
    if (row < 0 || row >= size())
        return;
    m_rows[row].game = game;
    Q_EMIT dataChanged(index(row), index(row));
}

void GameList::removeAt(int row)
{
    if (row < 0 || row >= size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

QList<GameList::EditedGame> GameList::editableCopy() const
{
    QList<EditedGame> copy;
    copy.reserve(m_rows.size());
    // These are positions in the list as it is now, so the list must not change before applyCopy()
    // gets the copy back.
    for (int row = 0; row < size(); ++row)
        copy.append(EditedGame{m_rows.at(row).game, row});
    return copy;
}

void GameList::applyCopy(const QList<EditedGame> &copy)
{
    QList<bool> kept(m_rows.size(), false);
    int previous = -1;
    for (const EditedGame &edited : copy) {
        if (edited.row < 0)
            continue;
        // Games moved, doubled or out of range cannot be merged row by row: positions 0, 2, 1 stop
        // at the 1, and the whole list is reset.
        if (edited.row <= previous || edited.row >= size()) {
            // Each game still carries the row it was set at, so that changes stay known.
            QList<EditedGame> rows;
            rows.reserve(copy.size());
            // Looks up the old entries, so m_rows may be replaced only after this loop.
            for (const EditedGame &game : copy)
                rows.append(EditedGame{
                    game.game, game.row >= 0 && game.row < size() ? m_rows.at(game.row).row : -1});
            beginResetModel();
            m_rows = rows;
            endResetModel();
            return;
        }
        kept[edited.row] = true;
        previous = edited.row;
    }
    // Row by row, so that views keep what they show of the games that stay.
    for (int row = size() - 1; row >= 0; --row) {
        // Going from the end keeps the lower positions in step with kept while rows disappear.
        if (!kept.at(row))
            removeAt(row);
    }
    // Rows before this one already match the copy. From A, B, C and a copy of A, new X, C, the
    // removal left A, C; X goes in at 1 and C is then found at 2.
    for (int row = 0; row < copy.size(); ++row) {
        const EditedGame &edited = copy.at(row);
        if (edited.row < 0)
            insert(row, EditedGame{edited.game, -1});
        else if (m_rows.at(row).game != edited.game)
            replace(row, edited.game);
    }
}
