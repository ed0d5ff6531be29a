// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

// One channel of a status report or of the tree, as the basestation sent its texts.
struct ChannelEntry
{
    QByteArray name;
    QList<QByteArray> members;
};
using ChannelList = QList<ChannelEntry>;

// A node of the merged tree. Previous is the node's position in the previous tree (a channel
// among the channels, a member among its channel's members), or -1 for a node that is new.
struct MergedMember
{
    QByteArray callsign;
    qsizetype previous = -1;
};
struct MergedChannel
{
    QByteArray name;
    qsizetype previous = -1;
    QList<MergedMember> members;
};

// A member that came onto the basestation (Channel is where), left it (Channel is where it was),
// or changed channel (from PreviousChannel to Channel).
struct MemberChange
{
    QByteArray callsign;
    QByteArray channel;
    QByteArray previousChannel;
};

struct TreeMerge
{
    // The report could not be had: the tree is the previous one, nothing changed.
    bool stale = false;
    // Kept nodes in their previous order, then new ones in report order.
    QList<MergedChannel> channels;
    QList<MemberChange> came;
    QList<MemberChange> left;
    QList<MemberChange> moved;

    ChannelList tree() const;
};

// Merges a new status report into the previous tree. Channels and members are matched by their
// text; a text that occurs more than once matches occurrence by occurrence, in order. A member
// whose callsign leaves one channel and comes to another is moved, not gone and come. reportOk
// false (the fetch or the parse failed) keeps the previous tree as it was.
TreeMerge mergeReport(const ChannelList &previous, const ChannelList &report, bool reportOk);
