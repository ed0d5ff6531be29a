// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// When each favourite is due for its next check: once per interval after its last one, later
// after failures (the interval doubled for each failure in a row, up to 10 minutes, never less
// than the interval), and checks started at least a gap apart, so that they spread out rather
// than all going at once. Times are milliseconds on the radar's clock.
class CheckSchedule final
{
public:
    static constexpr qint64 MaxBackOffMs = 10 * 60 * 1000;

    static qint64 delayAfter(qint64 intervalMs, int failures);

    void setIntervalMs(qint64 ms) { m_intervalMs = ms; }
    qint64 intervalMs() const { return m_intervalMs; }
    void setStartGapMs(qint64 ms) { m_startGapMs = ms; }

    // The favourites, in order; one new to the schedule is due at once.
    void setAddresses(const QStringList &addresses, qint64 nowMs);
    // The favourite to start now, the one due longest first; none while the gap since the last
    // start lasts.
    std::optional<QString> next(qint64 nowMs) const;
    void started(const QString &address, qint64 nowMs);
    // A check ended (answered or not), or another way of knowing (the window's own report) did.
    void finished(const QString &address, bool answered, qint64 nowMs);
    // Due now, whenever it was due (the user asked for it); not while under way.
    void makeDue(const QString &address, qint64 nowMs);
    // The check under way was given up: the favourite is due at once again.
    void abandoned(const QString &address);

    qint64 dueMs(const QString &address) const;
    int failures(const QString &address) const;

private:
    struct Entry
    {
        QString address;
        qint64 dueMs = 0;
        int failures = 0;
        bool running = false;
    };
    Entry *find(const QString &address);
    const Entry *find(const QString &address) const;

    QList<Entry> m_entries;
    qint64 m_intervalMs = 60 * 1000;
    qint64 m_startGapMs = 0;
    std::optional<qint64> m_lastStartMs;
};
