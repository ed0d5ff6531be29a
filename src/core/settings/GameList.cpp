// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/GameList.h"

int GameList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant GameList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_games.at(index.row()).name;
}

QStringList GameList::column(QString Game::*field) const
{
    QStringList values;
    values.reserve(m_games.size());
    for (const Game &game : m_games)
        values.append(game.*field);
    return values;
}

void GameList::setGames(const QList<Game> &games)
{
    beginResetModel();
    m_games = games;
    endResetModel();
}

void GameList::append(const Game &game)
{
    insert(size(), game);
}

void GameList::insert(int row, const Game &game)
{
    beginInsertRows({}, row, row);
    m_games.insert(row, game);
    endInsertRows();
}

void GameList::replace(int row, const Game &game)
{
    if (row < 0 || row >= size())
        return;
    m_games[row] = game;
    Q_EMIT dataChanged(index(row), index(row));
}

void GameList::removeAt(int row)
{
    if (row < 0 || row >= size())
        return;
    beginRemoveRows({}, row, row);
    m_games.removeAt(row);
    endRemoveRows();
}

QList<GameList::EditedGame> GameList::editableCopy() const
{
    QList<EditedGame> copy;
    copy.reserve(m_games.size());
    for (int row = 0; row < size(); ++row)
        copy.append(EditedGame{m_games.at(row), row});
    return copy;
}

void GameList::applyCopy(const QList<EditedGame> &copy)
{
    QList<bool> kept(m_games.size(), false);
    int previous = -1;
    for (const EditedGame &edited : copy) {
        if (edited.row < 0)
            continue;
        if (edited.row <= previous || edited.row >= size()) {
            QList<Game> games;
            games.reserve(copy.size());
            for (const EditedGame &game : copy)
                games.append(game.game);
            setGames(games);
            return;
        }
        kept[edited.row] = true;
        previous = edited.row;
    }
    // Row by row, so that views keep what they show of the games that stay.
    for (int row = size() - 1; row >= 0; --row) {
        if (!kept.at(row))
            removeAt(row);
    }
    for (int row = 0; row < copy.size(); ++row) {
        const EditedGame &edited = copy.at(row);
        if (edited.row < 0)
            insert(row, edited.game);
        else if (m_games.at(row) != edited.game)
            replace(row, edited.game);
    }
}
