// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "core/radar/Favourite.h"
#include "core/radar/FavouriteStatus.h"

// The favourites in the user's order, each with what its last check kept. Editing a name asks
// for the rename (renameRequested) rather than making it, so the stored list stays the one truth.
class FavouritesModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        StateColumn,
        MembersColumn,
        ResponseColumn,
        CheckedColumn,
        FriendsColumn,
        ColumnCount
    };
    // What a column sorts by: numbers and times as such, names as the user's language orders.
    static constexpr int SortRole = Qt::UserRole;
    static constexpr int AddressRole = Qt::UserRole + 1;

    explicit FavouritesModel(QObject *parent = nullptr);

    // Keeps the statuses of the favourites that stay.
    void setFavourites(const QList<Favourite> &favourites);
    void setStatus(const QString &address, const FavouriteStatus &status);
    // Where the address is in the user's order; -1 when it is not a favourite.
    int rowOf(const QString &address) const;
    QString addressAt(int row) const { return m_rows.at(row).favourite.address; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

Q_SIGNALS:
    void renameRequested(const QString &address, const QString &name);

private:
    struct Row
    {
        Favourite favourite;
        FavouriteStatus status;
    };
    QVariant display(const Row &row, int column) const;
    QVariant sortKey(const Row &row, int column) const;
    QString toolTip(const Row &row, int column) const;

    QList<Row> m_rows;
};
