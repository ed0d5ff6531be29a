// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>

#include "core/basestation/TreeMerge.h"
#include "core/history/HistoryTypes.h"

// Who came, left and moved between two whole reports, in that order: the history's one place for
// that decision. Callsigns are the same person only when their bytes are equal.
QList<PresenceEvent> presenceChanges(const ChannelList &previous, const ChannelList &report);

// Everyone in a report, as present when recording starts.
QList<PresenceEvent> presentMembers(const ChannelList &report);

// Turns a sequence of whole reports into what the history records: per basestation, who came,
// left or moved since its previous report, and how many members it has. The first report of a
// basestation, and the first after a long gap, records who was there instead.
class HistoryRecorder final
{
public:
    // Reports further apart than this are not taken as one stretch: who stayed on between them
    // is not known.
    static constexpr qint64 DefaultGapMs = 15 * 60 * 1000;

    explicit HistoryRecorder(qint64 gapMs = DefaultGapMs) : m_gapMs(gapMs) {}

    HistoryBatch record(const QString &basestation, const ChannelList &report, qint64 time);
    // Forgets what was seen: the next report of every basestation starts afresh.
    void reset() { m_previous.clear(); }
    void forget(const QString &basestation) { m_previous.remove(basestation); }

private:
    struct Previous
    {
        ChannelList report;
        qint64 time = 0;
    };

    qint64 m_gapMs;
    QHash<QString, Previous> m_previous;
};

// A basestation's text as the user reads it: UTF-8 when it is, else byte for byte.
QString historyText(const QByteArray &wireText);
