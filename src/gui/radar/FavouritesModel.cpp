// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/radar/FavouritesModel.h"

#include <QLocale>

#include "core/radar/WhoReport.h"

namespace {

// Serves the favourites to views as a flat table whose cells are worked out on request from a
// favourite and its last status. The address ties the two together: setFavourites carries statuses
// over to a new list by it, and setStatus finds its row by it. data hands the roles on to display,
// sortKey and toolTip. An edited name is not stored here; setData emits renameRequested, and the
// table shows the new name once setFavourites brings it.
QString friendsText(const FavouriteStatus &status)
{
    QStringList names;
    for (const FriendOnline &online : status.friends)
        names << online.callsign;
    return names.join(QStringLiteral(", "));
}

// A tooltip is read as markup when it looks like some: outside text goes in escaped, inside a
// paragraph, so it always reads as the text it is.
QString plainTip(const QString &text)
{
    return text.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace

FavouritesModel::FavouritesModel(QObject *parent) : QAbstractTableModel(parent)
{}

void FavouritesModel::setFavourites(const QList<Favourite> &favourites)
{
    QList<Row> rows;
    for (const Favourite &favourite : favourites) {
        // rowOf searches the old rows, so the new ones are built aside first. Going from A, B to
        // B, C keeps the status of B, gives C an empty one and drops that of A.
        const int known = rowOf(favourite.address);
        rows.append({favourite, known >= 0 ? m_rows.at(known).status : FavouriteStatus{}});
    }
    // A reset makes views forget their current row and selection;
    // FavouritesPane::setCurrentAddress can set the row again by address.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void FavouritesModel::setStatus(const QString &address, const FavouriteStatus &status)
{
    const int row = rowOf(address);
    // A status can come for an address that is no longer in the list; it is dropped.
    if (row < 0)
        return;
    m_rows[row].status = status;
    // The whole row is reported, since even the shown name is worked out with the status.
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int FavouritesModel::rowOf(const QString &address) const
{
    // The comparison is exact, case included, and the first match wins.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).favourite.address == address)
            return i;
    }
    return -1;
}

int FavouritesModel::rowCount(const QModelIndex &parent) const
{
    // The rows have no children, so a valid parent has to give 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FavouritesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FavouritesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(row, index.column());
    case Qt::EditRole:
        return index.column() == NameColumn
                   ? QVariant(WhoEntry{row.favourite, row.status}.shownName())
                   : display(row, index.column());
    case Qt::ToolTipRole:
        return toolTip(row, index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == MembersColumn || index.column() == ResponseColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case SortRole:
        return sortKey(row, index.column());
    case AddressRole:
        return row.favourite.address;
    default:
        return {};
    }
}

QVariant FavouritesModel::display(const Row &row, int column) const
{
    const FavouriteStatus &status = row.status;
    switch (column) {
    case NameColumn:
        return WhoEntry{row.favourite, status}.shownName();
    case StateColumn:
        return FavouriteStatus::stateName(status.state);
    case MembersColumn:
        // No answer leaves the cell empty, which tells it apart from a basestation that answered
        // with 0 members.
        return status.answered() ? QVariant(status.memberCount) : QVariant();
    case ResponseColumn:
        return status.responseMs >= 0 ? QVariant(tr("%1 ms").arg(status.responseMs)) : QVariant();
    case CheckedColumn:
        return status.checkedAt.isValid()
                   ? QVariant(QLocale().toString(status.checkedAt.time(), QLocale::ShortFormat))
                   : QVariant();
    case FriendsColumn:
        return friendsText(status);
    default:
        return {};
    }
}

// Gives values instead of texts, so 90 ms sorts before 1000 ms, where the texts would put "1000
// ms" first. The check time sorts with its date although the cell shows only the time of day:
// yesterday 23:00 comes before today 08:00.
QVariant FavouritesModel::sortKey(const Row &row, int column) const
{
    const FavouriteStatus &status = row.status;
    switch (column) {
    case StateColumn:
        return int(status.state);
    case MembersColumn:
        // -1 puts those that did not answer below an answered 0.
        return status.answered() ? status.memberCount : -1;
    case ResponseColumn:
        return status.responseMs;
    case CheckedColumn:
        return status.checkedAt;
    case FriendsColumn:
        return int(status.friends.size());
    default:
        return display(row, column);
    }
}

QString FavouritesModel::toolTip(const Row &row, int column) const
{
    const FavouriteStatus &status = row.status;
    switch (column) {
    case NameColumn:
        return plainTip(row.favourite.address);
    case StateColumn:
        return plainTip(status.reason);
    case FriendsColumn: {
        QStringList lines;
        // Each line is escaped before the joining, so the line breaks stay markup; plainTip would
        // escape them too.
        for (const FriendOnline &online : status.friends)
            lines << tr("%1 on %2").arg(online.callsign, online.channel).toHtmlEscaped();
        return lines.isEmpty()
                   ? QString()
                   : QStringLiteral("<p>%1</p>").arg(lines.join(QStringLiteral("<br>")));
    }
    default:
        return {};
    }
}

QVariant FavouritesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case StateColumn:
        return tr("State");
    case MembersColumn:
        return tr("Members");
    case ResponseColumn:
        return tr("Response");
    case CheckedColumn:
        return tr("Last Checked");
    case FriendsColumn:
        return tr("Friends");
    default:
        return {};
    }
}

Qt::ItemFlags FavouritesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool FavouritesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn)
        return false;
    const Row &row = m_rows.at(index.row());
    QString name = value.toString().trimmed();
    // Emptied, or left as the basestation calls itself: the favourite goes back to that name.
    if (name == row.status.serverName || name == row.favourite.address)
        name.clear();
    Q_EMIT renameRequested(row.favourite.address, name);
    return true;
}
