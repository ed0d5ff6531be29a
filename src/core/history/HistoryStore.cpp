// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history/HistoryStore.h"

#include <algorithm>
#include <map>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include "core/history/HistoryRecorder.h"
#include "core/history/PrivateFiles.h"

namespace {

// How a stay began and ended, as bits: a stay that began with neither was there when its span
// began; one that ended with neither was still there when its span ended. An open stay lasts
// (or lasted) to its span's end; its until holds its since meanwhile, so that ending it does
// not make its row longer, which would split the table's pages.
enum StayHow : int
{
    BeganByComing = 1,
    BeganByMoving = 2,
    EndedByLeaving = 4,
    EndedByMoving = 8,
    Open = 16,
};

const char *const Schema[] = {
    "CREATE TABLE basestations(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    // Text compared byte for byte: "Mira" and "mira" are two people.
    "CREATE TABLE callsigns(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    "CREATE TABLE channels(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
    // A stretch of recording by one copy: what is outside every span is not known.
    "CREATE TABLE spans(id INTEGER PRIMARY KEY, basestation INTEGER NOT NULL, "
    "started INTEGER NOT NULL, last INTEGER NOT NULL)",
    // Times in seconds.
    "CREATE TABLE stays(id INTEGER PRIMARY KEY, span INTEGER NOT NULL, callsign INTEGER NOT "
    "NULL, channel INTEGER NOT NULL, since INTEGER NOT NULL, until INTEGER NOT NULL, "
    "how INTEGER NOT NULL)",
    // "Last seen", the week strip, a move's previous channel and the log's filter; within a
    // callsign the entries are in the table's order, which is the order of time.
    "CREATE INDEX stays_by_callsign ON stays(callsign)",
    // The log's departures; arrivals come in the table's own order.
    "CREATE INDEX stays_by_departure ON stays(span, until) WHERE how & 4",
    "CREATE TABLE counts(span INTEGER NOT NULL, time INTEGER NOT NULL, members INTEGER NOT NULL, "
    "PRIMARY KEY(span, time)) WITHOUT ROWID",
    // Which copy records which basestation, renewed with every report it writes.
    "CREATE TABLE leases(basestation INTEGER PRIMARY KEY, holder TEXT NOT NULL, "
    "renewed INTEGER NOT NULL)",
    // How often the history was cleared, so that another copy notices and starts afresh.
    // names counts the prunes that deleted callsigns no stay uses: a copy forgets the ids it
    // holds of them.
    "CREATE TABLE generation(value INTEGER NOT NULL, names INTEGER NOT NULL)",
    "INSERT INTO generation VALUES(0, 0)",
};

constexpr qint64 toSeconds(qint64 ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
constexpr qint64 toMs(qint64 seconds)
{
    return seconds * 1000;
}

// Makes the text match literally anywhere in a callsign: a_b becomes %a\_b%. The backslash has to
// be doubled first, or the ones put before % and _ would be doubled too. log() names the same
// character in its ESCAPE clause.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

} // namespace

// One SQLite connection and the statements run on it.
class HistoryStore::Connection final
{
public:
    ~Connection()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }

    bool open(const QString &path, bool readOnly)
    {
        const int flags =
            readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                       flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_busy_timeout(m_db, BusyTimeoutMs);
        return rc == SQLITE_OK;
    }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    }
    bool exec(const char *sql)
    {
        return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
};

namespace {

// A prepared statement; the failure it met is read from the connection.
class Statement final
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepared() const { return m_statement; }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Runs a statement that returns no rows, ready to be run again.
    bool run()
    {
        if (!m_statement)
            return false;
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // The next row; false at the end or on a failure (failed() tells).
    bool next()
    {
        if (!m_statement) {
            m_failed = true;
            return false;
        }
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        m_failed = rc != SQLITE_DONE;
        sqlite3_reset(m_statement);
        return false;
    }
    bool failed() const { return m_failed; }
    void reset() { sqlite3_reset(m_statement); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const
    {
        const auto *bytes =
            reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_failed = false;
};

// A callsign in a channel: a member in two channels has two stays at once.
struct StayKey
{
    qint64 callsign = 0;
    qint64 channel = 0;
    friend bool operator==(const StayKey &, const StayKey &) = default;
};
size_t qHash(const StayKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.callsign, key.channel);
}

// The ids of the names in one of the name tables, stored when new.
class NameTable final
{
public:
    NameTable(sqlite3 *db, const char *add, const char *find, QHash<QString, qint64> &cache)
        : m_db(db), m_add(db, add), m_find(db, find), m_cache(cache)
    {}

    // -1 on a failure.
    qint64 id(const QString &name)
    {
        if (const auto found = m_cache.constFind(name); found != m_cache.cend())
            return *found;
        if (!m_add.bind(1, name).run())
            return -1;
        qint64 id = -1;
        if (sqlite3_changes(m_db) > 0) {
            id = sqlite3_last_insert_rowid(m_db);
        } else {
            m_find.bind(1, name);
            if (m_find.next())
                id = m_find.integer(0);
            m_find.reset();
        }
        if (id > 0)
            m_cache.insert(name, id);
        return id;
    }

private:
    sqlite3 *m_db;
    Statement m_add;
    Statement m_find;
    QHash<QString, qint64> &m_cache;
};

} // namespace

// This copy's recording of one basestation: its span and the stays still open in it.
struct HistoryStore::Session
{
    qint64 basestation = 0;
    qint64 span = 0;
    QHash<StayKey, qint64> open;
};

QString HistoryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tarnbytool/history.sqlite");
}

HistoryStore::HistoryStore(const QString &path, const QString &holder)
    : m_path(path), m_holder(holder.isEmpty() ? QUuid::createUuid().toString() : holder)
{}

HistoryStore::~HistoryStore() = default;

Result<> HistoryStore::fail(const QString &what, const QString &why) const
{
    return Result<>::failure(QStringLiteral("%1 %2: %3").arg(what, m_path, why));
}

void HistoryStore::forgetEverything()
{
    m_sessions.clear();
    m_callsignIds.clear();
    m_channelIds.clear();
    m_basestationIds.clear();
}

namespace {

// The layout a file has: 0 for an empty file, 1 for the first (events as text), else its
// user_version; -1 when it cannot be read.
int layoutOf(sqlite3 *db)
{
    Statement version(db, "PRAGMA user_version");
    if (!version.next())
        return -1;
    const int number = int(version.integer(0));
    if (number > 0)
        return number;
    Statement events(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'events'");
    if (events.next())
        return 1;
    if (events.failed())
        return -1;
    Statement any(db, "SELECT count(*) FROM sqlite_master");
    if (!any.next())
        return -1;
    // Tables without a version: not a history this program knows.
    return any.integer(0) == 0 ? 0 : -2;
}

} // namespace

Result<> HistoryStore::open()
{
    if (m_db)
        return {};
    if (QFileInfo(m_path).isDir())
        return fail(QStringLiteral("Unable to open"), QStringLiteral("it is a folder"));
    if (const Result<> made = makeHistoryPrivate(m_path); !made)
        return fail(QStringLiteral("Unable to open"), made.error());

    auto db = std::make_unique<Connection>();
    if (!db->open(m_path, false))
        return fail(QStringLiteral("Unable to open"), db->error());
    // Read before anything is written: a file that is not a database, or is of a later
    // version, fails here and is left as it was.
    const int layout = layoutOf(db->handle());
    if (layout == -1 || layout == -2)
        return fail(QStringLiteral("Unable to open"),
                    layout == -1 ? db->error()
                                 : QStringLiteral("it is not a history of this program"));
    if (layout > SchemaVersion)
        return fail(QStringLiteral("Unable to open"),
                    QStringLiteral("it was written by a later version of the program and is left "
                                   "as it is"));
    if (layout == 1) {
        db.reset();
        if (Result<> upgraded = upgradeFirstLayout(); !upgraded)
            return upgraded;
        // The converted file took the place of the old one: as private as it was.
        if (const Result<> made = makeHistoryPrivate(m_path); !made)
            return fail(QStringLiteral("Unable to open"), made.error());
        db = std::make_unique<Connection>();
        if (!db->open(m_path, false))
            return fail(QStringLiteral("Unable to open"), db->error());
    }
    // With WAL a second copy reads and writes beside this one, and NORMAL keeps the file sound
    // after a crash (at worst the last reports are lost). The log is cut back after a
    // checkpoint so that it stays small.
    // Freed pages can go back to the file system only when this is set before any table, and
    // before the file is switched to WAL.
    if (layout == 0 && !db->exec("PRAGMA auto_vacuum=INCREMENTAL"))
        return fail(QStringLiteral("Unable to open"), db->error());
    if (!db->exec("PRAGMA journal_mode=WAL") || !db->exec("PRAGMA synchronous=NORMAL") ||
        !db->exec("PRAGMA journal_size_limit=4194304") ||
        // Checkpoints small and often: a large one would hold up a write or a prune slice.
        !db->exec("PRAGMA wal_autocheckpoint=256") ||
        // The callsign index is written all over: more of it in memory saves reading it back.
        !db->exec("PRAGMA cache_size=-8192"))
        return fail(QStringLiteral("Unable to open"), db->error());
    if (layout == 0) {
        bool made = db->exec("BEGIN IMMEDIATE");
        // Another copy may have made the tables meanwhile.
        if (made && layoutOf(db->handle()) == 0) {
            for (const char *statement : Schema)
                made = made && db->exec(statement);
            made = made && db->exec(QStringLiteral("PRAGMA user_version=%1")
                                        .arg(SchemaVersion)
                                        .toLatin1()
                                        .constData());
        }
        if (!made || !db->exec("COMMIT")) {
            const QString why = db->error();
            db->exec("ROLLBACK");
            return fail(QStringLiteral("Unable to open"), why);
        }
    }
    m_db = std::move(db);
    return {};
}

Result<> HistoryStore::upgradeFirstLayout()
{
    // Written beside the old file and put in its place in one rename: a conversion that fails
    // leaves the old file byte for byte.
    const QString target = m_path + QStringLiteral(".upgrading");
    for (const QString &stale :
         {target, target + QStringLiteral("-wal"), target + QStringLiteral("-shm"),
          target + QStringLiteral("-journal")})
        QFile::remove(stale);
    auto failed = [&](const QString &why) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        return fail(QStringLiteral("Unable to bring up to date"),
                    why + QStringLiteral("; it is left as it was"));
    };
    qsizetype converted = 0;
    {
        Connection old;
        if (!old.open(m_path, true))
            return failed(old.error());
        Connection fresh;
        if (!fresh.open(target, false) || !fresh.exec("PRAGMA auto_vacuum=INCREMENTAL") ||
            !fresh.exec("BEGIN"))
            return failed(fresh.error());
        for (const char *statement : Schema) {
            if (!fresh.exec(statement))
                return failed(fresh.error());
        }
        sqlite3 *db = fresh.handle();
        QHash<QString, qint64> ids[3];
        NameTable names[3] = {
            {db, "INSERT OR IGNORE INTO basestations(name) VALUES(?)",
             "SELECT id FROM basestations WHERE name = ?", ids[0]},
            {db, "INSERT OR IGNORE INTO callsigns(name) VALUES(?)",
             "SELECT id FROM callsigns WHERE name = ?", ids[1]},
            {db, "INSERT OR IGNORE INTO channels(name) VALUES(?)",
             "SELECT id FROM channels WHERE name = ?", ids[2]},
        };
        auto idOf = [&](int table, const QString &name) {
            return names[table].id(name);
        };

        struct OldSpan
        {
            qint64 basestation, started, last, id;
        };
        std::map<qint64, OldSpan> spans;
        QHash<qint64, QList<OldSpan>> spansOf;
        Statement oldSpans(old.handle(),
                           "SELECT id, basestation, started, last FROM sessions ORDER BY id");
        Statement addSpan(db, "INSERT INTO spans(basestation, started, last) VALUES(?, ?, ?)");
        while (oldSpans.next()) {
            const qint64 basestation = idOf(0, oldSpans.text(1));
            addSpan.bind(1, basestation)
                .bind(2, toSeconds(oldSpans.integer(2)))
                .bind(3, toSeconds(oldSpans.integer(3)));
            if (!addSpan.run())
                return failed(fresh.error());
            const OldSpan span{basestation, oldSpans.integer(2), oldSpans.integer(3),
                               sqlite3_last_insert_rowid(db)};
            spans.emplace(oldSpans.integer(0), span);
            spansOf[basestation].append(span);
        }
        if (oldSpans.failed())
            return failed(old.error());

        Statement events(old.handle(), "SELECT session, time, kind, callsign, channel, previous "
                                       "FROM events ORDER BY session, time, id");
        Statement addStay(db, "INSERT INTO stays(span, callsign, channel, since, until, how) "
                              "VALUES(?1, ?2, ?3, ?4, ?4, ?5)");
        Statement endStay(db, "UPDATE stays SET until = ?, how = (how & ~16) | ? WHERE id = ?");
        qint64 session = -1;
        QHash<StayKey, qint64> open;
        while (events.next()) {
            const auto span = spans.find(events.integer(0));
            if (span == spans.end())
                continue;
            if (events.integer(0) != session) {
                session = events.integer(0);
                open.clear();
            }
            const qint64 time = toSeconds(events.integer(1));
            const auto kind = PresenceKind(events.integer(2));
            const qint64 callsign = idOf(1, events.text(3));
            const StayKey key{callsign, idOf(2, events.text(4))};
            if (kind == PresenceKind::Left || kind == PresenceKind::Moved) {
                const StayKey from =
                    kind == PresenceKind::Left ? key : StayKey{callsign, idOf(2, events.text(5))};
                if (const qint64 stay = open.take(from); stay > 0) {
                    endStay.bind(1, time)
                        .bind(2, kind == PresenceKind::Left ? EndedByLeaving : EndedByMoving)
                        .bind(3, stay);
                    if (!endStay.run())
                        return failed(fresh.error());
                }
                if (kind == PresenceKind::Left) {
                    ++converted;
                    continue;
                }
            }
            const int how = kind == PresenceKind::Came    ? BeganByComing
                            : kind == PresenceKind::Moved ? BeganByMoving
                                                          : 0;
            addStay.bind(1, span->second.id).bind(2, key.callsign).bind(3, key.channel);
            addStay.bind(4, time).bind(5, how | Open);
            if (!addStay.run())
                return failed(fresh.error());
            open.insert(key, sqlite3_last_insert_rowid(db));
            ++converted;
        }
        if (events.failed())
            return failed(old.error());

        // A count belongs to the span of its basestation that holds its time.
        Statement counts(old.handle(), "SELECT basestation, time, members FROM counts");
        Statement addCount(db,
                           "INSERT OR REPLACE INTO counts(span, time, members) VALUES(?, ?, ?)");
        while (counts.next()) {
            const qint64 time = counts.integer(1);
            for (const OldSpan &span : spansOf.value(idOf(0, counts.text(0)))) {
                if (span.started <= time && time <= span.last) {
                    addCount.bind(1, span.id).bind(2, toSeconds(time)).bind(3, counts.integer(2));
                    if (!addCount.run())
                        return failed(fresh.error());
                    break;
                }
            }
        }
        if (counts.failed())
            return failed(old.error());
        if (!fresh.exec(QStringLiteral("PRAGMA user_version=%1")
                            .arg(SchemaVersion)
                            .toLatin1()
                            .constData()) ||
            !fresh.exec("COMMIT"))
            return failed(fresh.error());
    }
    // The old file's own write-ahead log was read into the conversion; it goes with the file.
    if (std::rename(QFile::encodeName(target).constData(), QFile::encodeName(m_path).constData()) !=
        0)
        return failed(QString::fromLocal8Bit(strerror(errno)));
    QFile::remove(m_path + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_upgradeNote = QStringLiteral("The history was brought up to date for this version: %n "
                                   "arrivals, departures and moves kept.")
                        .replace(QStringLiteral("%n"), QString::number(converted));
    return {};
}

Result<HistoryStore::Written> HistoryStore::write(const HistoryBatch &batch)
{
    using Answer = Result<Written>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    sqlite3 *db = m_db->handle();
    // Taken at once, so that the lease and the generation read stay true until the commit.
    if (!m_db->exec("BEGIN IMMEDIATE"))
        return Answer::failure(fail(QStringLiteral("Unable to write to"), m_db->error()).error());
    auto abandon = [&] {
        const QString why = m_db->error();
        m_db->exec("ROLLBACK");
        // What this copy held in memory may not match the file: the next report starts afresh.
        m_sessions.remove(batch.basestation);
        return Answer::failure(fail(QStringLiteral("Unable to write to"), why).error());
    };

    Statement generation(db, "SELECT value, names FROM generation");
    if (!generation.next())
        return abandon();
    if (generation.integer(1) != m_namesGeneration) {
        m_callsignIds.clear();
        m_namesGeneration = generation.integer(1);
    }
    if (generation.integer(0) != m_generation) {
        // Cleared since this copy last wrote (by itself or another copy): its ids are gone.
        forgetEverything();
        m_generation = generation.integer(0);
    }
    generation.reset();

    const qint64 time = toSeconds(batch.time);
    NameTable basestations(db, "INSERT OR IGNORE INTO basestations(name) VALUES(?)",
                           "SELECT id FROM basestations WHERE name = ?", m_basestationIds);
    NameTable callsigns(db, "INSERT OR IGNORE INTO callsigns(name) VALUES(?)",
                        "SELECT id FROM callsigns WHERE name = ?", m_callsignIds);
    NameTable channels(db, "INSERT OR IGNORE INTO channels(name) VALUES(?)",
                       "SELECT id FROM channels WHERE name = ?", m_channelIds);
    const qint64 basestation = basestations.id(batch.basestation);
    if (basestation < 0)
        return abandon();
    Statement lease(db, "SELECT holder, renewed FROM leases WHERE basestation = ?");
    lease.bind(1, basestation);
    bool tookOver = true;
    if (lease.next()) {
        const bool mine = lease.text(0) == m_holder;
        const qint64 renewed = lease.integer(1);
        // A lease renewed "later" than now is another copy's clock: it counts from now.
        if (!mine && std::abs(time - renewed) < toSeconds(LeaseMs)) {
            lease.reset();
            m_db->exec("ROLLBACK");
            m_sessions.remove(batch.basestation);
            return Written::LeftToAnotherCopy;
        }
        tookOver = !mine;
    } else if (lease.failed()) {
        return abandon();
    }
    lease.reset();
    Statement renew(db, "INSERT OR REPLACE INTO leases(basestation, holder, renewed) "
                        "VALUES(?, ?, ?)");
    if (!renew.bind(1, basestation).bind(2, m_holder).bind(3, time).run())
        return abandon();

    std::shared_ptr<Session> session = m_sessions.value(batch.basestation);
    const bool fresh = batch.startsSession || !session || tookOver;
    QList<PresenceEvent> present;
    if (fresh) {
        session = std::make_shared<Session>();
        session->basestation = basestation;
        Statement span(db, "INSERT INTO spans(basestation, started, last) VALUES(?, ?, ?)");
        if (!span.bind(1, basestation).bind(2, time).bind(3, time).run())
            return abandon();
        session->span = sqlite3_last_insert_rowid(db);
        if (!batch.startsSession)
            present = presentMembers(batch.report);
        // Stored in the map only once the commit has succeeded.
        m_sessions.remove(batch.basestation);
    } else {
        Statement span(db, "UPDATE spans SET last = ? WHERE id = ?");
        if (!span.bind(1, time).bind(2, session->span).run())
            return abandon();
    }

    Statement addStay(db, "INSERT INTO stays(span, callsign, channel, since, until, how) "
                          "VALUES(?1, ?2, ?3, ?4, ?4, ?5)");
    Statement endStay(db, "UPDATE stays SET until = ?, how = (how & ~16) | ? WHERE id = ?");
    const QList<PresenceEvent> &events = fresh && !batch.startsSession ? present : batch.events;
    for (const PresenceEvent &event : events) {
        const qint64 callsign = callsigns.id(event.callsign);
        const qint64 channel = channels.id(event.channel);
        if (callsign < 0 || channel < 0)
            return abandon();
        const StayKey key{callsign, channel};
        if (event.kind == PresenceKind::Left || event.kind == PresenceKind::Moved) {
            StayKey from = key;
            if (event.kind == PresenceKind::Moved) {
                from.channel = channels.id(event.previousChannel);
                if (from.channel < 0)
                    return abandon();
            }
            if (const qint64 stay = session->open.take(from); stay > 0) {
                endStay.bind(1, time)
                    .bind(2, event.kind == PresenceKind::Left ? EndedByLeaving : EndedByMoving)
                    .bind(3, stay);
                if (!endStay.run())
                    return abandon();
            }
            if (event.kind == PresenceKind::Left)
                continue;
        }
        const int how = event.kind == PresenceKind::Came    ? BeganByComing
                        : event.kind == PresenceKind::Moved ? BeganByMoving
                                                            : 0;
        addStay.bind(1, session->span).bind(2, callsign).bind(3, channel).bind(4, time);
        if (!addStay.bind(5, how | Open).run())
            return abandon();
        session->open.insert(key, sqlite3_last_insert_rowid(db));
    }

    Statement count(db, "INSERT OR REPLACE INTO counts(span, time, members) VALUES(?, ?, ?)");
    if (!count.bind(1, session->span).bind(2, time).bind(3, qint64(batch.members)).run())
        return abandon();
    if (!m_db->exec("COMMIT"))
        return abandon();
    m_sessions.insert(batch.basestation, session);
    return Written::Recorded;
}

void HistoryStore::releaseLeases()
{
    if (!m_db)
        return;
    Statement release(m_db->handle(), "DELETE FROM leases WHERE holder = ?");
    release.bind(1, m_holder).run();
    m_sessions.clear();
}

Result<bool> HistoryStore::pruneSlice(qint64 before, int rows)
{
    using Answer = Result<bool>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    sqlite3 *db = m_db->handle();
    const qint64 cut = toSeconds(before);
    // The oldest stays come first in the table: a slice reads little more than it deletes.
    Statement stays(db,
                    "DELETE FROM stays WHERE id IN (SELECT s.id FROM stays s JOIN spans p ON "
                    "p.id = s.span WHERE s.since < ?1 AND iif(s.how & 16, p.last, s.until) < ?1 "
                    "ORDER BY s.id LIMIT ?2)");
    if (!stays.bind(1, cut).bind(2, rows).run())
        return Answer::failure(fail(QStringLiteral("Unable to write to"), m_db->error()).error());
    if (sqlite3_changes(db) >= rows)
        return true;
    // Spans are few; their counts are a row a report.
    Statement plainCounts(db, "DELETE FROM counts WHERE (span, time) IN (SELECT span, time FROM "
                              "counts WHERE span IN (SELECT id FROM spans WHERE started < ?1) AND "
                              "time < ?1 LIMIT ?2)");
    if (!plainCounts.bind(1, cut).bind(2, rows).run())
        return Answer::failure(fail(QStringLiteral("Unable to write to"), m_db->error()).error());
    if (sqlite3_changes(db) >= rows)
        return true;
    Statement oldSpans(db, "DELETE FROM spans WHERE last < ?");
    if (!oldSpans.bind(1, cut).run())
        return Answer::failure(fail(QStringLiteral("Unable to write to"), m_db->error()).error());
    // Callsigns no stay uses any more, a range of ids a slice. Every copy is told in the same
    // transaction, so that none writes an id that is gone.
    if (m_nameCursor >= 0) {
        Statement last(db, "SELECT max(id) FROM callsigns");
        if (!last.next())
            return Answer::failure(fail(QStringLiteral("Unable to read"), m_db->error()).error());
        const qint64 end = last.integer(0);
        last.reset();
        if (m_nameCursor < end) {
            const bool done =
                m_db->exec("BEGIN IMMEDIATE") &&
                Statement(db, "DELETE FROM callsigns WHERE id > ?1 AND id <= ?2 AND NOT EXISTS "
                              "(SELECT 1 FROM stays WHERE callsign = callsigns.id)")
                    .bind(1, m_nameCursor)
                    .bind(2, m_nameCursor + rows * 4)
                    .run() &&
                (sqlite3_changes(db) == 0 ||
                 m_db->exec("UPDATE generation SET names = names + 1")) &&
                m_db->exec("COMMIT");
            if (!done) {
                const QString why = m_db->error();
                m_db->exec("ROLLBACK");
                return Answer::failure(fail(QStringLiteral("Unable to write to"), why).error());
            }
            m_nameCursor += rows * 4;
            return true;
        }
        m_nameCursor = -1;
    }
    // Freed pages go back a slice at a time, then the log is emptied.
    Statement vacuum(db, "PRAGMA incremental_vacuum(16)");
    while (vacuum.next()) {
    }
    // Only a file made with incremental vacuum can give its pages back; one made otherwise
    // keeps them for its own later use.
    Statement mode(db, "PRAGMA auto_vacuum");
    Statement freeList(db, "PRAGMA freelist_count");
    if (mode.next() && mode.integer(0) == 2 && freeList.next() && freeList.integer(0) > 0)
        return true;
    mode.reset();
    freeList.reset();
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // The next prune looks at the names again from the start.
    m_nameCursor = 0;
    return false;
}

Result<> HistoryStore::prune(qint64 before)
{
    for (;;) {
        const Result<bool> more = pruneSlice(before);
        if (!more)
            return Result<>::failure(more.error());
        if (!*more)
            return {};
    }
}

Result<> HistoryStore::clear()
{
    if (const Result<> opened = open(); !opened)
        return opened;
    const bool done = m_db->exec("BEGIN IMMEDIATE") && m_db->exec("DELETE FROM stays") &&
                      m_db->exec("DELETE FROM counts") && m_db->exec("DELETE FROM spans") &&
                      m_db->exec("DELETE FROM callsigns") && m_db->exec("DELETE FROM channels") &&
                      m_db->exec("UPDATE generation SET value = value + 1") && m_db->exec("COMMIT");
    if (!done) {
        const QString why = m_db->error();
        m_db->exec("ROLLBACK");
        return fail(QStringLiteral("Unable to write to"), why);
    }
    // What is recorded next starts afresh, as after a gap; the space goes back to the disk.
    forgetEverything();
    m_generation = -1;
    m_db->exec("PRAGMA incremental_vacuum");
    m_db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return {};
}

namespace {

// The spans of a basestation, oldest first.
struct SpanRow
{
    qint64 id = 0;
    qint64 started = 0;
    qint64 last = 0;
};

bool spansOf(sqlite3 *db, const QString &basestation, QList<SpanRow> &spans)
{
    Statement query(db, "SELECT p.id, p.started, p.last FROM spans p JOIN basestations b ON "
                        "b.id = p.basestation WHERE b.name = ? ORDER BY p.id");
    query.bind(1, basestation);
    while (query.next())
        spans.append({query.integer(0), query.integer(1), query.integer(2)});
    return !query.failed();
}

} // namespace

Result<QList<LogEntry>> HistoryStore::log(const QString &basestation, const QString &filter,
                                          int limit)
{
    using Answer = Result<QList<LogEntry>>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    sqlite3 *db = m_db->handle();
    auto failed = [&] {
        return Answer::failure(fail(QStringLiteral("Unable to read"), m_db->error()).error());
    };
    QList<SpanRow> spans;
    if (!spansOf(db, basestation, spans))
        return failed();
    if (spans.isEmpty())
        return QList<LogEntry>();

    // Each entry with the stay's id, so that one report's entries keep their order.
    struct Found
    {
        LogEntry entry;
        qint64 order = 0;
    };
    QList<Found> found;
    const QString pattern = filter.isEmpty() ? QString() : likePattern(filter);
    const char *const filtered = " AND s.callsign IN (SELECT id FROM callsigns WHERE name LIKE ?3 "
                                 "ESCAPE '\\')";
    // Arrivals and moves in the table's order, newest first; a move's previous channel is that of
    // the stay it ended.
    // Unfiltered, the newest stays are read from the table's end, and no further than needed;
    // filtered, through the callsign index.
    const QByteArray arrivals =
        QByteArray("SELECT s.id, s.since, s.how, c.name, ch.name, iif(s.how & 2, (SELECT "
                   "pc.name FROM stays p JOIN channels pc ON pc.id = p.channel WHERE p.callsign = "
                   "s.callsign AND p.span = s.span AND p.id < s.id AND p.until = s.since AND "
                   "p.how & 8 ORDER BY p.id DESC LIMIT 1), NULL) FROM stays s ") +
        (pattern.isEmpty() ? "NOT INDEXED CROSS " : "") +
        "JOIN callsigns c ON c.id = s.callsign JOIN channels ch ON ch.id = s.channel WHERE "
        "s.span BETWEEN ?1 AND ?2 AND s.how & 3 AND s.span IN (SELECT p.id FROM spans p JOIN "
        "basestations b ON b.id = p.basestation WHERE b.name = ?4)" +
        (pattern.isEmpty() ? "" : filtered) + " ORDER BY s.id DESC LIMIT ?5";
    Statement came(db, arrivals.constData());
    came.bind(1, spans.first().id).bind(2, spans.last().id).bind(4, basestation).bind(5, limit);
    if (!pattern.isEmpty())
        came.bind(3, pattern);
    while (came.next()) {
        const bool moved = came.integer(2) & BeganByMoving;
        found.append({{toMs(came.integer(1)),
                       {moved ? PresenceKind::Moved : PresenceKind::Came, came.text(3),
                        came.text(4), moved ? came.text(5) : QString()}},
                      came.integer(0) * 2 + 1});
    }
    if (came.failed())
        return failed();

    // Departures span by span, newest first, until enough are found.
    const QByteArray departures =
        QByteArray("SELECT s.id, s.until, c.name, ch.name FROM stays s JOIN callsigns c ON c.id "
                   "= s.callsign JOIN channels ch ON ch.id = s.channel WHERE s.span = ?1 AND "
                   "s.how & 4") +
        (pattern.isEmpty() ? "" : filtered) + " ORDER BY s.until DESC LIMIT ?2";
    Statement left(db, departures.constData());
    qsizetype leaving = 0;
    for (qsizetype i = spans.size() - 1; i >= 0 && leaving < limit; --i) {
        left.bind(1, spans.at(i).id).bind(2, limit - leaving);
        if (!pattern.isEmpty())
            left.bind(3, pattern);
        while (left.next()) {
            ++leaving;
            found.append({{toMs(left.integer(1)),
                           {PresenceKind::Left, left.text(2), left.text(3), QString()}},
                          left.integer(0) * 2});
        }
        if (left.failed())
            return failed();
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.entry.time != b.entry.time ? a.entry.time > b.entry.time : a.order > b.order;
    });
    QList<LogEntry> entries;
    entries.reserve(std::min<qsizetype>(limit, found.size()));
    for (qsizetype i = 0; i < found.size() && i < limit; ++i)
        entries.append(found.at(i).entry);
    return entries;
}

Result<QList<CountPoint>> HistoryStore::counts(const QString &basestation, qint64 from, qint64 to)
{
    using Answer = Result<QList<CountPoint>>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    Statement query(m_db->handle(),
                    "SELECT c.time, c.members FROM counts c JOIN spans p ON p.id = c.span JOIN "
                    "basestations b ON b.id = p.basestation WHERE b.name = ? AND c.time BETWEEN ? "
                    "AND ? ORDER BY c.time");
    query.bind(1, basestation).bind(2, toSeconds(from)).bind(3, toSeconds(to));
    QList<CountPoint> points;
    while (query.next())
        points.append({toMs(query.integer(0)), int(query.integer(1))});
    if (query.failed())
        return Answer::failure(fail(QStringLiteral("Unable to read"), m_db->error()).error());
    return points;
}

Result<LastSeen> HistoryStore::lastSeen(const QString &basestation, const QString &callsign,
                                        qint64 now)
{
    using Answer = Result<LastSeen>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    Statement query(m_db->handle(),
                    "SELECT iif(s.how & 16, p.last, s.until), ch.name, s.how & 16, p.id = (SELECT "
                    "max(id) FROM spans WHERE basestation = p.basestation) FROM stays s JOIN "
                    "spans p ON p.id = s.span JOIN channels ch ON ch.id = s.channel WHERE "
                    "s.callsign = (SELECT id FROM callsigns WHERE name = ?) AND p.basestation = "
                    "(SELECT id FROM basestations WHERE name = ?) ORDER BY 1 DESC, 3 DESC, s.id "
                    "DESC LIMIT 1");
    query.bind(1, callsign).bind(2, basestation);
    LastSeen seen;
    if (query.next()) {
        seen.known = true;
        seen.channel = query.text(1);
        const bool open = query.integer(2) != 0;
        seen.time = toMs(query.integer(0));
        // In the latest report of a recording that is still heard from.
        seen.onNow = open && query.integer(3) && now - seen.time <= LiveMs && now >= seen.time;
        query.reset();
    }
    if (query.failed())
        return Answer::failure(fail(QStringLiteral("Unable to read"), m_db->error()).error());
    return seen;
}

namespace {

// The local hour a time falls in, as a key: Julian day * 24 + hour.
qint64 hourKey(const QDateTime &time)
{
    return time.date().toJulianDay() * 24 + time.time().hour();
}

// Every local hour that [from, to) touches; an instant touches its own hour.
template <typename Visit> void forEachHour(qint64 fromMs, qint64 toMs, Visit visit)
{
    QDateTime hour = QDateTime::fromMSecsSinceEpoch(fromMs);
    hour.setTime(QTime(hour.time().hour(), 0));
    do {
        visit(hourKey(hour));
        hour = hour.addSecs(3600);
    } while (hour.toMSecsSinceEpoch() < toMs);
}

} // namespace

Result<WeekStrip> HistoryStore::weekStrip(const QString &basestation, const QStringList &callsigns,
                                          qint64 from, qint64 to, int atLeast)
{
    using Answer = Result<WeekStrip>;
    if (const Result<> opened = open(); !opened)
        return Answer::failure(opened.error());
    sqlite3 *db = m_db->handle();
    auto failed = [&] {
        return Answer::failure(fail(QStringLiteral("Unable to read"), m_db->error()).error());
    };
    const qint64 needed =
        atLeast <= 0 ? callsigns.size() : std::min<qint64>(atLeast, callsigns.size());
    QList<SpanRow> all;
    if (!spansOf(db, basestation, all))
        return failed();
    QHash<qint64, SpanRow> spans;
    QSet<qint64> recorded;
    for (const SpanRow &span : std::as_const(all)) {
        const qint64 begin = std::max(toMs(span.started), from);
        const qint64 end = std::min(toMs(span.last), to);
        if (begin > end)
            continue;
        spans.insert(span.id, span);
        forEachHour(begin, end + 1, [&](qint64 key) { recorded.insert(key); });
    }

    // Each callsign's stays within the period as (time, +1 or -1) steps.
    std::vector<std::pair<qint64, int>> steps;
    std::vector<QSet<qint64>> hoursOf(callsigns.size());
    Statement stays(
        db, "SELECT s.span, s.since, s.until, s.how & 16 FROM stays s WHERE s.callsign = (SELECT "
            "id FROM callsigns WHERE name = ?)");
    for (qsizetype i = 0; i < callsigns.size(); ++i) {
        stays.bind(1, callsigns.at(i));
        // A callsign's stays do not overlap in time unless it was in two channels at once.
        std::vector<std::pair<qint64, qint64>> own;
        while (stays.next()) {
            const auto span = spans.constFind(stays.integer(0));
            if (span == spans.cend())
                continue;
            const qint64 begin = std::max(toMs(stays.integer(1)), from);
            const qint64 end = std::min(toMs(stays.integer(3) ? span->last : stays.integer(2)), to);
            // A stay seen in one report only lasted at least that instant.
            if (begin <= end)
                own.emplace_back(begin, std::max(end, begin + 1));
        }
        if (stays.failed())
            return failed();
        std::sort(own.begin(), own.end());
        // Merged, so that two channels at once count as one person.
        for (qsizetype j = 0; j < qsizetype(own.size()); ++j) {
            auto [begin, end] = own[j];
            while (j + 1 < qsizetype(own.size()) && own[j + 1].first <= end)
                end = std::max(end, own[++j].second);
            forEachHour(begin, end, [&](qint64 key) { hoursOf[i].insert(key); });
            steps.emplace_back(begin, 1);
            steps.emplace_back(end, -1);
        }
    }
    // Stays are half-open: a member gone from the report at a time is not on at that time, so
    // departures come first at the same instant.
    std::sort(steps.begin(), steps.end());
    QSet<qint64> together;
    int on = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        on += steps[i].second;
        if (needed > 0 && on >= needed && i + 1 < steps.size() &&
            steps[i + 1].first > steps[i].first)
            forEachHour(steps[i].first, steps[i + 1].first,
                        [&](qint64 key) { together.insert(key); });
    }

    WeekStrip strip{};
    for (auto &day : strip)
        for (WeekCell &cell : day)
            cell.byCallsign.fill(0, callsigns.size());
    for (const qint64 key : std::as_const(recorded)) {
        WeekCell &cell = strip[QDate::fromJulianDay(key / 24).dayOfWeek() - 1][key % 24];
        ++cell.recorded;
        if (together.contains(key))
            ++cell.on;
        for (qsizetype i = 0; i < callsigns.size(); ++i) {
            if (hoursOf[i].contains(key))
                ++cell.byCallsign[i];
        }
    }
    return strip;
}
