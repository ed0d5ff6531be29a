// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history/HistoryRecorder.h"

#include "core/basestation/ReportDiff.h"
#include "core/basestation/WireText.h"

QString historyText(const QByteArray &wireText)
{
    return textFromWire(wireText);
}

namespace {

void addChanges(QList<PresenceEvent> &events, PresenceKind kind, const QList<MemberChange> &changes)
{
    for (const MemberChange &change : changes)
        events.append({kind, historyText(change.callsign), historyText(change.channel),
                       historyText(change.previousChannel)});
}

} // namespace

QList<PresenceEvent> presenceChanges(const ChannelList &previous, const ChannelList &report)
{
    // The program's one decision of who came, left and moved, as the tree and the watch list
    // take it.
    const ReportDiff diff = diffReports(previous, report);
    QList<PresenceEvent> events;
    events.reserve(diff.came.size() + diff.left.size() + diff.moved.size());
    addChanges(events, PresenceKind::Came, diff.came);
    addChanges(events, PresenceKind::Left, diff.left);
    addChanges(events, PresenceKind::Moved, diff.moved);
    return events;
}

QList<PresenceEvent> presentMembers(const ChannelList &report)
{
    QList<PresenceEvent> events;
    for (const ChannelEntry &channel : report) {
        const QString channelText = historyText(channel.name);
        for (const QByteArray &member : channel.members)
            events.append({PresenceKind::Present, historyText(member), channelText, {}});
    }
    return events;
}

HistoryBatch HistoryRecorder::record(const QString &basestation, const ChannelList &report,
                                     qint64 time)
{
    HistoryBatch batch;
    batch.basestation = basestation;
    batch.time = time;
    batch.report = report;
    for (const ChannelEntry &channel : report)
        batch.members += channel.members.size();

    const auto previous = m_previous.constFind(basestation);
    // A clock set back counts as a gap too: the stretch cannot run backwards. What changed in a
    // gap happened at a time not known, so it is not recorded as arrivals and departures.
    batch.startsSession =
        previous == m_previous.cend() || time - previous->time > m_gapMs || time < previous->time;
    batch.events =
        batch.startsSession ? presentMembers(report) : presenceChanges(previous->report, report);
    m_previous.insert(basestation, {report, time});
    return batch;
}
