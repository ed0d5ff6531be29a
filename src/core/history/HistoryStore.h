// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/Result.h"
#include "core/history/HistoryTypes.h"

struct sqlite3;

// The history's SQLite file: one connection of its own, used on one thread only. It keeps stays
// (a callsign in a channel from one time to another) inside spans of recording, so that an hour
// outside every span is not known rather than empty. WAL mode and a busy timeout let two copies
// share the file; a lease decides which of them records a basestation, the other reads. Every
// failure comes back as a message and leaves the file as it was.
class HistoryStore final
{
public:
    static constexpr int KeepDays = 90;
    static constexpr int BusyTimeoutMs = 3000;
    // The file's layout; a file of a later one is left alone.
    static constexpr int SchemaVersion = 2;
    // A copy that has not recorded a basestation for this long hands its recording over.
    static constexpr qint64 LeaseMs = 3 * 60 * 1000;
    // A recording last heard of longer ago than this is not under way: no one is "on now".
    static constexpr qint64 LiveMs = 15 * 60 * 1000;

    // ~/.local/share/tarnbytool/history.sqlite, or where XDG_DATA_HOME says.
    static QString defaultPath();

    // holder names this copy in the lease; stores with the same holder are the same copy.
    explicit HistoryStore(const QString &path, const QString &holder = QString());
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Makes the folder and the tables when missing, and converts a file of the first layout.
    Result<> open();
    // Set once open() has converted a file of the first layout: what the user is told.
    QString upgradeNote() const { return m_upgradeNote; }

    enum class Written
    {
        Recorded,
        // Another copy holds the lease on this basestation: it records, this one reads.
        LeftToAnotherCopy,
    };
    Result<Written> write(const HistoryBatch &batch);
    // Gives up this copy's leases, so another copy can record at once.
    void releaseLeases();

    // Deletes up to rows stays that ended before the time given (with what only they used);
    // true while more is left to delete. Once nothing is, returns the freed pages to the file
    // system and empties the write-ahead log.
    Result<bool> pruneSlice(qint64 before, int rows = 200);
    // Deletes all that ended before the time given at once.
    Result<> prune(qint64 before);
    Result<> clear();

    // Arrivals, departures and moves, newest first; filter keeps the callsigns that contain it,
    // in any letter case.
    Result<QList<LogEntry>> log(const QString &basestation, const QString &filter, int limit);
    Result<QList<CountPoint>> counts(const QString &basestation, qint64 from, qint64 to);
    // At time now: on now, or where and when the member was last seen.
    Result<LastSeen> lastSeen(const QString &basestation, const QString &callsign, qint64 now);
    // In local time, over the dates within [from, to]: per hour of the week, the dates on which
    // something was recorded in that hour and those on which at least atLeast of the callsigns
    // were on at the same time (all of them when atLeast is 0).
    Result<WeekStrip> weekStrip(const QString &basestation, const QStringList &callsigns,
                                qint64 from, qint64 to, int atLeast = 0);
    Result<WeekStrip> weekStrip(const QString &basestation, const QString &callsign, qint64 from,
                                qint64 to)
    {
        return weekStrip(basestation, QStringList{callsign}, from, to);
    }

private:
    class Connection;
    struct Session;

    Result<> fail(const QString &what, const QString &why) const;
    Result<> upgradeFirstLayout();
    void forgetEverything();

    QString m_path;
    QString m_holder;
    std::unique_ptr<Connection> m_db;
    QString m_upgradeNote;
    // Which clearing of the file this copy's sessions and names belong to.
    qint64 m_generation = -1;
    // This copy's recording per basestation, and the ids of names it has already stored.
    QHash<QString, std::shared_ptr<Session>> m_sessions;
    QHash<QString, qint64> m_callsignIds;
    QHash<QString, qint64> m_channelIds;
    QHash<QString, qint64> m_basestationIds;
    qint64 m_namesGeneration = -1;
    // Where a prune has got to among the callsigns' ids; -1 once past them.
    qint64 m_nameCursor = 0;
};
