// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/ActivityLogModel.h"

#include <QDateTime>
#include <QFont>

#include "core/text/OutsideText.h"

ActivityLogModel::ActivityLogModel(QObject *parent)
    : QAbstractListModel(parent), m_watchedIcon(QStringLiteral(":/images/member-marked.svg"))
{}

// entries is the whole new answer, newest first. With c, b, a held and e, d, c, b coming in, c is
// found at start 2 and kept is 2; c, b agree with the first two held, so rows 0 and 1 are
// inserted, then the fifth row, a, is removed, and 2 is returned.
int ActivityLogModel::setEntries(const QList<LogEntry> &entries, const QDate &today)
{
    // A newer answer to the same question adds rows at the top: they go in as rows of their own,
    // so that the view keeps its selection and what it shows.
    qsizetype added = -1;
    if (today == m_today && !m_entries.isEmpty()) {
        const qsizetype start = entries.indexOf(m_entries.first());
        const qsizetype kept = entries.size() - start;
        // start is -1 when the newest held entry is not in the answer. The bound on kept must come
        // before std::equal, which would otherwise read past the end of m_entries.
        if (start >= 0 && kept <= m_entries.size() &&
            std::equal(entries.cbegin() + start, entries.cend(), m_entries.cbegin()))
            added = start;
    }
    // A change of day also ends here: each line's time is written against m_today, so any row may
    // read differently.
    if (added < 0) {
        beginResetModel();
        m_entries = entries;
        m_today = today;
        endResetModel();
        return -1;
    }
    if (added > 0) {
        beginInsertRows({}, 0, int(added) - 1);
        m_entries = entries.mid(0, added) + m_entries;
        endInsertRows();
    }
    // What fell off the end of the answer goes from the end.
    if (m_entries.size() > entries.size()) {
        beginRemoveRows({}, int(entries.size()), int(m_entries.size()) - 1);
        m_entries.resize(entries.size());
        endRemoveRows();
    }
    return int(added);
}

void ActivityLogModel::setWatched(const QStringList &callsigns)
{
    m_watched = QSet<QString>(callsigns.cbegin(), callsigns.cend());
    // dataChanged without roles covers icon, font and WatchedRole at once. An empty log has no
    // valid first index to name.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int ActivityLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

bool ActivityLogModel::isWatched(int row) const
{
    return m_watched.contains(m_entries[row].event.callsign);
}

QString ActivityLogModel::line(int row) const
{
    return lineWith(row, [](const QString &name) { return name; });
}

// name is applied to each callsign and channel: line() passes them unchanged, data() has them go
// through OutsideText::isolated for display. The two-value arg() fills both places in one pass, so
// a callsign that holds %2 is not filled in again.
QString ActivityLogModel::lineWith(int row, QString (*name)(const QString &)) const
{
    const LogEntry &entry = m_entries[row];
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(entry.time);
    const QString when = time.date() == m_today
                             ? time.toString(QStringLiteral("HH:mm:ss"))
                             : time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const PresenceEvent &event = entry.event;
    QString what;
    switch (event.kind) {
    case PresenceKind::Came:
        what = tr("%1 came to %2").arg(name(event.callsign), name(event.channel));
        break;
    case PresenceKind::Left:
        what = tr("%1 left %2").arg(name(event.callsign), name(event.channel));
        break;
    case PresenceKind::Moved:
        what = tr("%1 moved to %2").arg(name(event.callsign), name(event.channel));
        break;
    case PresenceKind::Present:
        what = tr("%1 was on %2").arg(name(event.callsign), name(event.channel));
        break;
    }
    return when + QStringLiteral("  ") + what;
}

// Each line ends in a newline, the last one too; an empty log gives an empty string.
QString ActivityLogModel::text() const
{
    QString all;
    for (int row = 0; row < rowCount(); ++row)
        all += line(row) + QLatin1Char('\n');
    return all;
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or one of another model is refused before its row is used to index
    // m_entries.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return lineWith(index.row(), &OutsideText::isolated);
    case Qt::ToolTipRole:
        if (m_entries[index.row()].event.kind == PresenceKind::Moved)
            return OutsideText::richText(tr("From %1").arg(
                OutsideText::isolated(m_entries[index.row()].event.previousChannel)));
        return {};
    case Qt::DecorationRole:
        return isWatched(index.row()) ? QVariant(m_watchedIcon) : QVariant();
    case Qt::FontRole:
        if (isWatched(index.row())) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case WatchedRole:
        return isWatched(index.row());
    default:
        return {};
    }
}
