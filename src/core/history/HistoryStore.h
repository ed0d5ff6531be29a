// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include "core/Result.h"
#include "core/history/HistoryTypes.h"

// The history's SQLite file: one connection of its own, used on one thread only. WAL mode and a
// busy timeout let two copies of the program record at once; each report is one transaction.
// Every failure comes back as a message and leaves the file as it was.
class HistoryStore final
{
public:
    static constexpr int KeepDays = 90;
    static constexpr int BusyTimeoutMs = 3000;

    // ~/.local/share/tarnbytool/history.sqlite, or where XDG_DATA_HOME says.
    static QString defaultPath();

    HistoryStore(const QString &path, const QString &connectionName);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Makes the folder and the tables when missing.
    Result<> open();

    Result<> write(const HistoryBatch &batch);
    // Deletes what happened before the time given.
    Result<> prune(qint64 before);
    Result<> clear();

    // Arrivals, departures and moves, newest first; filter keeps the callsigns that contain it,
    // in any letter case.
    Result<QList<LogEntry>> log(const QString &basestation, const QString &filter, int limit);
    Result<QList<CountPoint>> counts(const QString &basestation, qint64 from, qint64 to);
    Result<LastSeen> lastSeen(const QString &basestation, const QString &callsign);
    // In local time: the share of each weekday's dates within [from, to] on which the member was
    // on during that hour.
    Result<WeekStrip> weekStrip(const QString &basestation, const QString &callsign, qint64 from,
                                qint64 to);

private:
    Result<> fail(const QString &what, const QString &why) const;
    Result<> execute(const QString &statement) const;

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    bool m_open = false;
    // This copy's stretch of recording per basestation.
    QHash<QString, qint64> m_sessions;
};
