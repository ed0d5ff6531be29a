// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history/HistoryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include "core/history/PrivateFiles.h"

namespace {

// Kinds shown in the log: arrivals, departures and moves, not who was there at the start.
const QString LoggedKinds = QStringLiteral("kind IN (0, 1, 2)");

const char *const Schema[] = {
    // With WAL this keeps the file sound after a crash; at worst the last reports are lost,
    // and a report no longer waits on the disk.
    "PRAGMA synchronous=NORMAL",
    "CREATE TABLE IF NOT EXISTS sessions(id INTEGER PRIMARY KEY, basestation TEXT NOT NULL, "
    "started INTEGER NOT NULL, last INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, session INTEGER NOT NULL, "
    "basestation TEXT NOT NULL, time INTEGER NOT NULL, kind INTEGER NOT NULL, "
    "callsign TEXT NOT NULL COLLATE NOCASE, channel TEXT NOT NULL, previous TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS events_by_time ON events(basestation, time)",
    // Holds what the week strip reads, so that its query never reads the table itself.
    "CREATE INDEX IF NOT EXISTS events_by_callsign ON events(basestation, callsign, time, kind, "
    "session)",
    // For deleting what is older than the days kept without reading the whole table.
    "CREATE INDEX IF NOT EXISTS events_by_age ON events(time)",
    "CREATE TABLE IF NOT EXISTS counts(basestation TEXT NOT NULL, time INTEGER NOT NULL, "
    "members INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS counts_by_time ON counts(basestation, time)",
};

QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

struct Stay
{
    qint64 from = 0;
    qint64 to = 0;
};

// Marks every local (date, hour) a stay touches, within [from, to].
void markHours(QSet<qint64> &hours, const Stay &stay, qint64 from, qint64 to)
{
    const qint64 begin = std::max(stay.from, from);
    const qint64 end = std::min(stay.to, to);
    if (begin > end)
        return;
    QDateTime hour = QDateTime::fromMSecsSinceEpoch(begin);
    hour.setTime(QTime(hour.time().hour(), 0));
    while (hour.toMSecsSinceEpoch() <= end) {
        hours.insert(hour.date().toJulianDay() * 24 + hour.time().hour());
        hour = hour.addSecs(3600);
    }
}

} // namespace

QString HistoryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarnbytool/history.sqlite");
}

HistoryStore::HistoryStore(const QString &path, const QString &connectionName)
    : m_path(path), m_connectionName(connectionName)
{}

HistoryStore::~HistoryStore()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

Result<> HistoryStore::fail(const QString &what, const QString &why) const
{
    return Result<>::failure(QStringLiteral("%1 %2: %3").arg(what, m_path, why));
}

Result<> HistoryStore::execute(const QString &statement) const
{
    QSqlQuery query(m_db);
    if (!query.exec(statement))
        return Result<>::failure(query.lastError().text());
    return {};
}

Result<> HistoryStore::open()
{
    if (m_open)
        return {};
    if (const Result<> made = makeHistoryPrivate(m_path); !made)
        return fail(QStringLiteral("Unable to open"), made.error());
    if (!m_db.isValid()) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        m_db.setDatabaseName(m_path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    }
    if (!m_db.open())
        return fail(QStringLiteral("Unable to open"), m_db.lastError().text());
    // WAL lets a second copy read and write beside this one; a file that is not a database
    // fails here, before anything is written to it.
    QSqlQuery mode(m_db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        const QString why = mode.lastError().text();
        m_db.close();
        return fail(QStringLiteral("Unable to open"), why);
    }
    for (const char *statement : Schema) {
        if (const Result<> made = execute(QString::fromLatin1(statement)); !made) {
            m_db.close();
            return fail(QStringLiteral("Unable to open"), made.error());
        }
    }
    m_open = true;
    return {};
}

Result<> HistoryStore::write(const HistoryBatch &batch)
{
    if (const Result<> opened = open(); !opened)
        return opened;
    if (!m_db.transaction())
        return fail(QStringLiteral("Unable to write to"), m_db.lastError().text());

    auto abandon = [&](const QSqlQuery &query) {
        const QString why = query.lastError().text();
        m_db.rollback();
        return fail(QStringLiteral("Unable to write to"), why);
    };

    qint64 session = m_sessions.value(batch.basestation, -1);
    QSqlQuery query(m_db);
    if (batch.startsSession || session < 0) {
        query.prepare(
            QStringLiteral("INSERT INTO sessions(basestation, started, last) VALUES(?, ?, ?)"));
        query.addBindValue(batch.basestation);
        query.addBindValue(batch.time);
        query.addBindValue(batch.time);
        if (!query.exec())
            return abandon(query);
        session = query.lastInsertId().toLongLong();
    } else {
        query.prepare(QStringLiteral("UPDATE sessions SET last = ? WHERE id = ?"));
        query.addBindValue(batch.time);
        query.addBindValue(session);
        if (!query.exec())
            return abandon(query);
    }

    query.prepare(QStringLiteral("INSERT INTO counts(basestation, time, members) VALUES(?, ?, ?)"));
    query.addBindValue(batch.basestation);
    query.addBindValue(batch.time);
    query.addBindValue(qint64(batch.members));
    if (!query.exec())
        return abandon(query);

    if (!batch.events.isEmpty()) {
        query.prepare(QStringLiteral("INSERT INTO events(session, basestation, time, kind, "
                                     "callsign, channel, previous) VALUES(?, ?, ?, ?, ?, ?, ?)"));
        for (const PresenceEvent &event : batch.events) {
            query.bindValue(0, session);
            query.bindValue(1, batch.basestation);
            query.bindValue(2, batch.time);
            query.bindValue(3, int(event.kind));
            query.bindValue(4, event.callsign);
            query.bindValue(5, event.channel);
            // Empty, not NULL: the column is NOT NULL.
            query.bindValue(6, event.previousChannel.isNull() ? QStringLiteral("")
                                                              : event.previousChannel);
            if (!query.exec())
                return abandon(query);
        }
    }
    if (!m_db.commit()) {
        const QString why = m_db.lastError().text();
        m_db.rollback();
        return fail(QStringLiteral("Unable to write to"), why);
    }
    m_sessions.insert(batch.basestation, session);
    return {};
}

Result<> HistoryStore::prune(qint64 before)
{
    if (const Result<> opened = open(); !opened)
        return opened;
    if (!m_db.transaction())
        return fail(QStringLiteral("Unable to write to"), m_db.lastError().text());
    for (const char *table : {"events", "counts"}) {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE time < ?").arg(QLatin1String(table)));
        query.addBindValue(before);
        if (!query.exec()) {
            const QString why = query.lastError().text();
            m_db.rollback();
            return fail(QStringLiteral("Unable to write to"), why);
        }
    }
    QSqlQuery sessions(m_db);
    sessions.prepare(QStringLiteral("DELETE FROM sessions WHERE last < ?"));
    sessions.addBindValue(before);
    if (!sessions.exec() || !m_db.commit()) {
        const QString why = sessions.lastError().text() + m_db.lastError().text();
        m_db.rollback();
        return fail(QStringLiteral("Unable to write to"), why);
    }
    return {};
}

Result<> HistoryStore::clear()
{
    if (const Result<> opened = open(); !opened)
        return opened;
    if (!m_db.transaction())
        return fail(QStringLiteral("Unable to write to"), m_db.lastError().text());
    for (const char *table : {"events", "counts", "sessions"}) {
        if (const Result<> done =
                execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            !done) {
            m_db.rollback();
            return fail(QStringLiteral("Unable to write to"), done.error());
        }
    }
    if (!m_db.commit()) {
        const QString why = m_db.lastError().text();
        m_db.rollback();
        return fail(QStringLiteral("Unable to write to"), why);
    }
    // What is recorded next starts afresh, as after a gap.
    m_sessions.clear();
    return {};
}

Result<QList<LogEntry>> HistoryStore::log(const QString &basestation, const QString &filter,
                                          int limit)
{
    using Answer = Result<QList<LogEntry>>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString where =
        filter.isEmpty() ? QString() : QStringLiteral(" AND callsign LIKE ? ESCAPE '\\'");
    query.prepare(QStringLiteral("SELECT time, kind, callsign, channel, previous FROM events "
                                 "WHERE basestation = ? AND %1%2 ORDER BY time DESC, id DESC "
                                 "LIMIT ?")
                      .arg(LoggedKinds, where));
    query.addBindValue(basestation);
    if (!filter.isEmpty())
        query.addBindValue(likePattern(filter));
    query.addBindValue(limit);
    if (!query.exec())
        return Answer::failure(
            fail(QStringLiteral("Unable to read"), query.lastError().text()).error());
    QList<LogEntry> entries;
    while (query.next()) {
        entries.append({query.value(0).toLongLong(),
                        {PresenceKind(query.value(1).toInt()), query.value(2).toString(),
                         query.value(3).toString(), query.value(4).toString()}});
    }
    return entries;
}

Result<QList<CountPoint>> HistoryStore::counts(const QString &basestation, qint64 from, qint64 to)
{
    using Answer = Result<QList<CountPoint>>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT time, members FROM counts WHERE basestation = ? AND "
                                 "time BETWEEN ? AND ? ORDER BY time"));
    query.addBindValue(basestation);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        return Answer::failure(
            fail(QStringLiteral("Unable to read"), query.lastError().text()).error());
    QList<CountPoint> points;
    while (query.next())
        points.append({query.value(0).toLongLong(), query.value(1).toInt()});
    return points;
}

Result<LastSeen> HistoryStore::lastSeen(const QString &basestation, const QString &callsign)
{
    using Answer = Result<LastSeen>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT e.time, e.kind, e.channel, s.last, "
        "s.id = (SELECT MAX(id) FROM sessions WHERE basestation = e.basestation) "
        "FROM events e JOIN sessions s ON s.id = e.session "
        "WHERE e.basestation = ? AND e.callsign = ? ORDER BY e.time DESC, e.id DESC LIMIT 1"));
    query.addBindValue(basestation);
    query.addBindValue(callsign);
    if (!query.exec())
        return Answer::failure(
            fail(QStringLiteral("Unable to read"), query.lastError().text()).error());
    LastSeen seen;
    if (!query.next())
        return seen;
    seen.known = true;
    seen.channel = query.value(2).toString();
    if (PresenceKind(query.value(1).toInt()) == PresenceKind::Left) {
        seen.time = query.value(0).toLongLong();
    } else {
        // Still there when the stretch of recording last heard of the basestation.
        seen.time = query.value(3).toLongLong();
        seen.onNow = query.value(4).toBool();
    }
    return seen;
}

Result<WeekStrip> HistoryStore::weekStrip(const QString &basestation, const QString &callsign,
                                          qint64 from, qint64 to)
{
    using Answer = Result<WeekStrip>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Whole stretches that reach into the period, so that a stay begun before it is known.
    query.prepare(QStringLiteral(
        "SELECT e.session, e.time, e.kind, s.last FROM events e JOIN sessions s ON s.id = "
        "e.session WHERE e.basestation = ? AND e.callsign = ? AND s.last >= ? AND "
        "s.started <= ? ORDER BY e.session, e.time, e.id"));
    query.addBindValue(basestation);
    query.addBindValue(callsign);
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec())
        return Answer::failure(
            fail(QStringLiteral("Unable to read"), query.lastError().text()).error());

    QSet<qint64> hours;
    qint64 session = -1;
    qint64 sessionEnd = 0;
    bool staying = false;
    qint64 since = 0;
    auto closeStay = [&](qint64 at) {
        if (staying)
            markHours(hours, {since, at}, from, to);
        staying = false;
    };
    while (query.next()) {
        const qint64 rowSession = query.value(0).toLongLong();
        const qint64 time = query.value(1).toLongLong();
        const auto kind = PresenceKind(query.value(2).toInt());
        if (rowSession != session) {
            closeStay(sessionEnd);
            session = rowSession;
            sessionEnd = query.value(3).toLongLong();
        }
        if (kind == PresenceKind::Left)
            closeStay(time);
        else if (!staying) {
            staying = true;
            since = time;
        }
    }
    closeStay(sessionEnd);

    WeekStrip strip{};
    std::array<int, 7> days{};
    const QDate first = QDateTime::fromMSecsSinceEpoch(from).date();
    const QDate last = QDateTime::fromMSecsSinceEpoch(to).date();
    for (QDate date = first; date <= last; date = date.addDays(1))
        ++days[date.dayOfWeek() - 1];
    for (const qint64 key : std::as_const(hours)) {
        const QDate date = QDate::fromJulianDay(key / 24);
        strip[date.dayOfWeek() - 1][key % 24] += 1.0;
    }
    for (int day = 0; day < 7; ++day) {
        for (double &cell : strip[day])
            cell = days[day] > 0 ? std::min(1.0, cell / days[day]) : 0.0;
    }
    return strip;
}
