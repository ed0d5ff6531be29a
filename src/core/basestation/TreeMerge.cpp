// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/TreeMerge.h"

#include <QHash>

namespace {

// Positions of each text in a list, to be taken in order.
class Occurrences
{
public:
    template <typename Texts> explicit Occurrences(const Texts &texts)
    {
        m_positions.reserve(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_positions[texts.at(i)].append(i);
    }

    // The next unused position of text, or -1.
    qsizetype take(const QByteArray &text)
    {
        const auto it = m_positions.find(text);
        if (it == m_positions.end() || it->isEmpty())
            return -1;
        return it->takeFirst();
    }

private:
    QHash<QByteArray, QList<qsizetype>> m_positions;
};

QList<QByteArray> channelNames(const ChannelList &channels)
{
    QList<QByteArray> names;
    names.reserve(channels.size());
    for (const ChannelEntry &channel : channels)
        names.append(channel.name);
    return names;
}

MergedChannel unchanged(const ChannelEntry &channel, qsizetype position)
{
    MergedChannel merged{channel.name, position, {}};
    merged.members.reserve(channel.members.size());
    for (qsizetype m = 0; m < channel.members.size(); ++m)
        merged.members.append({channel.members.at(m), m});
    return merged;
}

} // namespace

ChannelList TreeMerge::tree() const
{
    ChannelList result;
    result.reserve(channels.size());
    for (const MergedChannel &channel : channels) {
        ChannelEntry entry{channel.name, {}};
        entry.members.reserve(channel.members.size());
        for (const MergedMember &member : channel.members)
            entry.members.append(member.callsign);
        result.append(entry);
    }
    return result;
}

TreeMerge mergeReport(const ChannelList &previous, const ChannelList &report, bool reportOk)
{
    TreeMerge merge;
    merge.channels.reserve(previous.size());
    if (!reportOk) {
        merge.stale = true;
        for (qsizetype c = 0; c < previous.size(); ++c)
            merge.channels.append(unchanged(previous.at(c), c));
        return merge;
    }

    // Which report channel each previous channel became, if any.
    QList<qsizetype> reportOf(previous.size(), -1);
    QList<qsizetype> newChannels;
    Occurrences previousChannels(channelNames(previous));
    for (qsizetype r = 0; r < report.size(); ++r) {
        const qsizetype p = previousChannels.take(report.at(r).name);
        if (p < 0)
            newChannels.append(r);
        else
            reportOf[p] = r;
    }

    // Members gone from their node and members with a node of their own now, in tree order.
    QList<MemberChange> gone;
    QList<MemberChange> added;
    for (qsizetype p = 0; p < previous.size(); ++p) {
        const ChannelEntry &old = previous.at(p);
        const qsizetype r = reportOf.at(p);
        if (r < 0) {
            for (const QByteArray &callsign : old.members)
                gone.append({callsign, old.name, {}});
            continue;
        }
        const ChannelEntry &now = report.at(r);
        MergedChannel merged{now.name, p, {}};
        merged.members.reserve(now.members.size());
        QList<bool> kept(old.members.size(), false);
        QList<QByteArray> arrived;
        Occurrences oldMembers(old.members);
        for (const QByteArray &callsign : now.members) {
            const qsizetype m = oldMembers.take(callsign);
            if (m < 0)
                arrived.append(callsign);
            else
                kept[m] = true;
        }
        for (qsizetype m = 0; m < old.members.size(); ++m) {
            if (kept.at(m))
                merged.members.append({old.members.at(m), m});
            else
                gone.append({old.members.at(m), old.name, {}});
        }
        for (const QByteArray &callsign : arrived) {
            merged.members.append({callsign, -1});
            added.append({callsign, now.name, {}});
        }
        merge.channels.append(merged);
    }
    for (qsizetype r : newChannels) {
        const ChannelEntry &now = report.at(r);
        MergedChannel merged{now.name, -1, {}};
        for (const QByteArray &callsign : now.members) {
            merged.members.append({callsign, -1});
            added.append({callsign, now.name, {}});
        }
        merge.channels.append(merged);
    }

    // A callsign gone from one node and added at another changed channel; the rest came or left.
    QHash<QByteArray, QList<qsizetype>> goneByCallsign;
    for (qsizetype g = 0; g < gone.size(); ++g)
        goneByCallsign[gone.at(g).callsign].append(g);
    QList<bool> paired(gone.size(), false);
    for (const MemberChange &change : added) {
        auto it = goneByCallsign.find(change.callsign);
        if (it == goneByCallsign.end() || it->isEmpty()) {
            merge.came.append(change);
            continue;
        }
        const qsizetype g = it->takeFirst();
        paired[g] = true;
        merge.moved.append({change.callsign, change.channel, gone.at(g).channel});
    }
    for (qsizetype g = 0; g < gone.size(); ++g)
        if (!paired.at(g))
            merge.left.append(gone.at(g));
    return merge;
}
