// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include <QList>
#include <QString>

// What the history keeps and what its queries answer. Times are milliseconds since the epoch.
enum class PresenceKind
{
    Came = 0,
    Left = 1,
    Moved = 2,
    // On the basestation when recording began (or began again after a gap): opens a stay without
    // being an arrival, and is not shown in the log.
    Present = 3
};

struct PresenceEvent
{
    PresenceKind kind = PresenceKind::Came;
    QString callsign;
    // Where the member came to, left from, or moved to.
    QString channel;
    // Where a moved member was before.
    QString previousChannel;
};

// What one whole report of one basestation adds to the history.
struct HistoryBatch
{
    QString basestation;
    qint64 time = 0;
    qsizetype members = 0;
    // The report begins a new stretch of recording: nothing is known of the time before it.
    bool startsSession = false;
    QList<PresenceEvent> events;
};

struct LogEntry
{
    qint64 time = 0;
    PresenceEvent event;
};

struct CountPoint
{
    qint64 time = 0;
    int members = 0;
};

// How often a member was on in each hour of the week: [day][hour], Monday first, from 0 (never)
// to 1 (on every such day of the period).
using WeekStrip = std::array<std::array<double, 24>, 7>;

// When a member was last on the basestation.
struct LastSeen
{
    bool known = false;
    // On the basestation in the latest report recorded.
    bool onNow = false;
    qint64 time = 0;
    QString channel;
};
