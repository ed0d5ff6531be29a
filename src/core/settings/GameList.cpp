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
    beginInsertRows({}, size(), size());
    m_games.append(game);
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
