// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/TreeMerge.h"

#include <utility>

#include <QHash>

namespace {

// Positions of each text in a list, to be taken in order.
class Occurrences
{
public:
    // Indices go in ascending, so equal texts are handed out first to last. For A, B, A the list
    // of A is 0, 2: take(A) gives 0, then 2, then -1.
    template <typename Texts> explicit Occurrences(const Texts &texts)
    {
        m_positions.reserve(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_positions[texts.at(i)].append(i);
    }

    // The next unused position of text, or -1.
    qsizetype take(const QByteArray &text)
    {
        // find() rather than operator[], which would insert an entry for each unknown text asked
        // for.
        const auto it = m_positions.find(text);
        // A used-up text keeps its empty list in the hash, so it needs its own test: takeFirst()
        // must not run on an empty list.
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

// Each member's previous is its own index, and fromChannel and fromMember keep their -1, since
// nobody here is a new node.
MergedChannel unchanged(const ChannelEntry &channel, qsizetype position)
{
    MergedChannel merged{channel.name, position, {}, true};
    merged.members.reserve(channel.members.size());
    for (qsizetype m = 0; m < channel.members.size(); ++m)
        merged.members.append({channel.members.at(m), m});
    return merged;
}

} // namespace

// Gives the merged order, not the report's: previous channels A, B and a report of B, C, A come
// out as A, B, C. The positions are dropped.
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

TreeMerge mergeReport(const ChannelList &previous, const ChannelList &report, bool reportOk,
                      std::optional<ReportDiff> diff)
{
    TreeMerge merge;
    merge.channels.reserve(previous.size());
    // Decided before report and diff are looked at, so a failed fetch cannot pass for a departure
    // of everyone. An empty report with reportOk true does remove every channel.
    if (!reportOk) {
        merge.stale = true;
        for (qsizetype c = 0; c < previous.size(); ++c)
            merge.channels.append(unchanged(previous.at(c), c));
        return merge;
    }
    // Assigns the base part only, which leaves stale and channels as they are. diffReports runs
    // only when no diff was given.
    static_cast<ReportDiff &>(merge) = diff ? std::move(*diff) : diffReports(previous, report);

    // Which report channel each previous channel became, if any.
    QList<qsizetype> reportOf(previous.size(), -1);
    QList<qsizetype> newChannels;
    // Taken in report order, so the second of two channels with the same name pairs with the
    // second such channel in the previous tree.
    Occurrences previousChannels(channelNames(previous));
    for (qsizetype r = 0; r < report.size(); ++r) {
        const qsizetype p = previousChannels.take(report.at(r).name);
        if (p < 0)
            newChannels.append(r);
        else
            reportOf[p] = r;
    }

    // The places of members gone from their node, by callsign and channel, in tree order.
    using Place = std::pair<qsizetype, qsizetype>;
    QHash<std::pair<QByteArray, QByteArray>, QList<Place>> gonePlaces;
    // Where each member who moved comes from, by callsign and the channel it goes to.
    QHash<std::pair<QByteArray, QByteArray>, QList<QByteArray>> movedFrom;
    for (const MemberChange &move : std::as_const(merge.moved))
        movedFrom[{move.callsign, move.channel}].append(move.previousChannel);
    // Both lookups use up what they find, so one vacated place is the origin of one arrival at
    // most. If X moved from A, where it stood at channel 0, member 2, to B, its node in B gets
    // fromChannel 0 and fromMember 2.
    const auto arrive = [&](MergedChannel &merged, const QByteArray &callsign) {
        MergedMember member{callsign, -1, -1, -1};
        auto from = movedFrom.find({callsign, merged.name});
        if (from != movedFrom.end() && !from->isEmpty()) {
            // A given diff may name a channel this member did not leave in the tree. The node then
            // keeps -1 in both fields and is a plain arrival.
            auto places = gonePlaces.find({callsign, from->takeFirst()});
            if (places != gonePlaces.end() && !places->isEmpty()) {
                const Place place = places->takeFirst();
                member.fromChannel = place.first;
                member.fromMember = place.second;
            }
        }
        merged.members.append(member);
    };

    // Kept nodes first, so that every place a member leaves is known before any arrival.
    QList<std::pair<qsizetype, QByteArray>> arrivals;
    for (qsizetype p = 0; p < previous.size(); ++p) {
        const ChannelEntry &old = previous.at(p);
        const qsizetype r = reportOf.at(p);
        // A channel missing from the report gets no merged node, but its members' places are still
        // noted, as some may have moved elsewhere.
        if (r < 0) {
            for (qsizetype m = 0; m < old.members.size(); ++m)
                gonePlaces[{old.members.at(m), old.name}].append({p, m});
            continue;
        }
        const ChannelEntry &now = report.at(r);
        // The comparison includes order, so a mere reordering goes on to the matching below.
        if (now.members == old.members) {
            merge.channels.append(unchanged(old, p));
            continue;
        }
        MergedChannel merged{now.name, p, {}};
        merged.members.reserve(now.members.size());
        QList<bool> kept(old.members.size(), false);
        Occurrences oldMembers(old.members);
        // arrivals is shared by all kept channels; its size here shows later whether this one
        // added to it.
        const qsizetype arrivalsBefore = arrivals.size();
        // This channel is appended only after the loop, so merge.channels.size() is the index it
        // will have. That can be less than p once an earlier channel has gone.
        for (const QByteArray &callsign : now.members) {
            const qsizetype m = oldMembers.take(callsign);
            if (m >= 0)
                kept[m] = true;
            else
                arrivals.append({merge.channels.size(), callsign});
        }
        // Old A, B, C against new C, D, A keeps A and C with positions 0 and 2, notes B's place as
        // gone, and leaves D to be added behind them.
        for (qsizetype m = 0; m < old.members.size(); ++m) {
            if (kept.at(m))
                merged.members.append({old.members.at(m), m});
            else
                gonePlaces[{old.members.at(m), old.name}].append({p, m});
        }
        // The same members in another order (the tree keeps its own): nothing changed here.
        merged.unchanged =
            merged.members.size() == old.members.size() && arrivals.size() == arrivalsBefore;
        merge.channels.append(merged);
    }
    // Then what came to the kept channels, and the new channels.
    for (const auto &[channel, callsign] : std::as_const(arrivals))
        arrive(merge.channels[channel], callsign);
    // Every member of a new channel goes through arrive, so those who moved in still carry their
    // old place.
    for (qsizetype r : newChannels) {
        const ChannelEntry &now = report.at(r);
        MergedChannel merged{now.name, -1, {}};
        for (const QByteArray &callsign : now.members)
            arrive(merged, callsign);
        merge.channels.append(merged);
    }
    return merge;
}
