#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include "core/settings/Game.h"

// The user's games in their order, shown by name: the model behind the main window's game box
// and the settings dialog's list.
class GameList final : public QAbstractListModel
{
    Q_OBJECT

public:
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

private:
    QList<Game> m_games;
};
