// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include <QList>
#include <QString>

#include "core/basestation/TreeMerge.h"

// What the history keeps and what its queries answer. Times are milliseconds since the epoch;
// the file keeps whole seconds.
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

    friend bool operator==(const PresenceEvent &, const PresenceEvent &) = default;
};

// What one whole report of one basestation adds to the history.
struct HistoryBatch
{
    QString basestation;
    qint64 time = 0;
    qsizetype members = 0;
    // The report begins a new stretch of recording: nothing is known of the time before it.
    bool startsSession = false;
    // Who came, left or moved since the previous report; everyone there when it starts a
    // session.
    QList<PresenceEvent> events;
    // The whole report, for a store that has to start afresh although the recorder did not (its
    // previous write failed, another copy cleared the file or handed its recording over).
    ChannelList report;
};

struct LogEntry
{
    qint64 time = 0;
    PresenceEvent event;

    friend bool operator==(const LogEntry &, const LogEntry &) = default;
};

struct CountPoint
{
    qint64 time = 0;
    int members = 0;
};

// One hour of the week over a period: on how many of the dates with that weekday something was
// recorded during the hour, and on how many of those the callsigns asked about were on.
struct WeekCell
{
    int recorded = 0;
    int on = 0;
    // For several callsigns: on how many recorded dates each was on during the hour, in the
    // order asked.
    QList<int> byCallsign;

    bool known() const { return recorded > 0; }
};

// [day][hour], Monday first, in local time.
using WeekStrip = std::array<std::array<WeekCell, 24>, 7>;

// When a member was last on the basestation.
struct LastSeen
{
    bool known = false;
    // In the latest report of a recording still under way.
    bool onNow = false;
    qint64 time = 0;
    QString channel;
};
