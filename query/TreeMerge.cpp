/*
 * Works out how a newly read channel list changes a tree that is already filled, as plain data.
 * Channels are paired by name first, then the members of each paired channel by callsign, and what
 * finds no partner collects in two lists, gone and added. A last pass over those lists tells
 * members that changed channel from those that came or left, so it must wait until the old
 * channels and the new ones have been walked.
 */
#include "query/TreeMerge.h"

#include <QHash>

namespace {

// Positions of each text in a list, to be taken in order.
class Occurrences
{
public:
    // Files the positions under their text in rising order: for A, B, A it holds 0 and 2 for A, so
    // take() on A gives 0, then 2, then -1.
    template <typename Texts> explicit Occurrences(const Texts &texts)
    {
        m_positions.reserve(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            m_positions[texts.at(i)].append(i);
    }

    // The next unused position of text, or -1.
    qsizetype take(const QByteArray &text)
    {
        // find() adds no entry for an unknown text. A text whose positions are used up stays in
        // the hash with an empty list, hence the second test.
        const auto it = m_positions.find(text);
        if (it == m_positions.end() || it->isEmpty())
            return -1;
        return it->takeFirst();
    }

private:
    QHash<QByteArray, QList<qsizetype>> m_positions;
};

QList<QByteArray> channelNames(const TChannelList &channels)
{
    QList<QByteArray> names;
    names.reserve(channels.size());
    for (const TChannelEntry &channel : channels)
        names.append(channel.Name);
    return names;
}

// Points each node at its own old position, so none of them counts as new.
TMergedChannel unchanged(const TChannelEntry &channel, qsizetype position)
{
    TMergedChannel merged{channel.Name, position, {}};
    merged.Members.reserve(channel.Members.size());
    for (qsizetype m = 0; m < channel.Members.size(); ++m)
        merged.Members.append({channel.Members.at(m), m});
    return merged;
}

} // namespace

// Drops the positions, which leaves the form MergeReport takes as its previous tree.
TChannelList TTreeMerge::tree() const
{
    TChannelList result;
    result.reserve(Channels.size());
    for (const TMergedChannel &channel : Channels) {
        TChannelEntry entry{channel.Name, {}};
        entry.Members.reserve(channel.Members.size());
        for (const TMergedMember &member : channel.Members)
            entry.Members.append(member.Callsign);
        result.append(entry);
    }
    return result;
}

TTreeMerge MergeReport(const TChannelList &previous, const TChannelList &report, bool reportOk)
{
    TTreeMerge merge;
    merge.Channels.reserve(previous.size());
    // This has to come before the matching: a failed report can be empty or cut short, and its
    // missing members would be listed as having left.
    if (!reportOk) {
        merge.Stale = true;
        for (qsizetype c = 0; c < previous.size(); ++c)
            merge.Channels.append(unchanged(previous.at(c), c));
        return merge;
    }

    // Which report channel each previous channel became, if any.
    QList<qsizetype> reportOf(previous.size(), -1);
    QList<qsizetype> newChannels;
    Occurrences previousChannels(channelNames(previous));
    // take() uses a position up, so two report channels of the same name can't claim the same p.
    for (qsizetype r = 0; r < report.size(); ++r) {
        const qsizetype p = previousChannels.take(report.at(r).Name);
        if (p < 0)
            newChannels.append(r);
        else
            reportOf[p] = r;
    }

    // Members gone from their node and members with a node of their own now, in tree order.
    QList<TMemberChange> gone;
    QList<TMemberChange> added;
    for (qsizetype p = 0; p < previous.size(); ++p) {
        const TChannelEntry &old = previous.at(p);
        const qsizetype r = reportOf.at(p);
        // The channel gets no node in the merged tree, but its members may still turn out to have
        // moved: if A with member x gives way to B with member x, x ends in Moved from A to B.
        if (r < 0) {
            for (const QByteArray &callsign : old.Members)
                gone.append({callsign, old.Name, {}});
            continue;
        }
        const TChannelEntry &now = report.at(r);
        TMergedChannel merged{now.Name, p, {}};
        merged.Members.reserve(now.Members.size());
        QList<bool> kept(old.Members.size(), false);
        QList<QByteArray> arrived;
        Occurrences oldMembers(old.Members);
        // Only marks what stayed; the nodes are written afterwards in their old order. Old a, b, c
        // against a report of c, d, a gives a (0), c (2), d (-1), and b goes to gone.
        for (const QByteArray &callsign : now.Members) {
            const qsizetype m = oldMembers.take(callsign);
            if (m < 0)
                arrived.append(callsign);
            else
                kept[m] = true;
        }
        for (qsizetype m = 0; m < old.Members.size(); ++m) {
            if (kept.at(m))
                merged.Members.append({old.Members.at(m), m});
            else
                gone.append({old.Members.at(m), old.Name, {}});
        }
        for (const QByteArray &callsign : arrived) {
            merged.Members.append({callsign, -1});
            added.append({callsign, now.Name, {}});
        }
        merge.Channels.append(merged);
    }
    // Members here get -1 even when they moved from another channel, since Previous counts only
    // within the same channel.
    for (qsizetype r : newChannels) {
        const TChannelEntry &now = report.at(r);
        TMergedChannel merged{now.Name, -1, {}};
        for (const QByteArray &callsign : now.Members) {
            merged.Members.append({callsign, -1});
            added.append({callsign, now.Name, {}});
        }
        merge.Channels.append(merged);
    }

    // A callsign gone from one node and added at another changed channel; the rest came or left.
    QHash<QByteArray, QList<qsizetype>> goneByCallsign;
    for (qsizetype g = 0; g < gone.size(); ++g)
        goneByCallsign[gone.at(g).Callsign].append(g);
    QList<bool> paired(gone.size(), false);
    for (const TMemberChange &change : added) {
        // Each departure pairs with one arrival, the earliest in tree order first: x gone from A
        // and B but added at C is moved from A and has left B.
        auto it = goneByCallsign.find(change.Callsign);
        if (it == goneByCallsign.end() || it->isEmpty()) {
            merge.Came.append(change);
            continue;
        }
        const qsizetype g = it->takeFirst();
        paired[g] = true;
        merge.Moved.append({change.Callsign, change.Channel, gone.at(g).Channel});
    }
    for (qsizetype g = 0; g < gone.size(); ++g)
        if (!paired.at(g))
            merge.Left.append(gone.at(g));
    return merge;
}
