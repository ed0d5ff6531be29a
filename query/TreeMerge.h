#pragma once

#include <QByteArray>
#include <QList>

// One channel of a status report or of the tree, as the basestation sent its texts.
struct TChannelEntry
{
    QByteArray Name;
    QList<QByteArray> Members;
};
using TChannelList = QList<TChannelEntry>;

// A node of the merged tree. Previous is the node's position in the previous tree (a channel
// among the channels, a member among its channel's members), or -1 for a node that is new.
struct TMergedMember
{
    QByteArray Callsign;
    qsizetype Previous = -1;
};
struct TMergedChannel
{
    QByteArray Name;
    qsizetype Previous = -1;
    QList<TMergedMember> Members;
};

// A member that came onto the basestation (Channel is where), left it (Channel is where it was),
// or changed channel (from PreviousChannel to Channel).
struct TMemberChange
{
    QByteArray Callsign;
    QByteArray Channel;
    QByteArray PreviousChannel;
};

struct TTreeMerge
{
    // The report could not be had: the tree is the previous one, nothing changed.
    bool Stale = false;
    // Kept nodes in their previous order, then new ones in report order.
    QList<TMergedChannel> Channels;
    QList<TMemberChange> Came;
    QList<TMemberChange> Left;
    QList<TMemberChange> Moved;

    TChannelList tree() const;
};

// Merges a new status report into the previous tree. Channels and members are matched by their
// text; a text that occurs more than once matches occurrence by occurrence, in order. A member
// whose callsign leaves one channel and comes to another is moved, not gone and come. reportOk
// false (the fetch or the parse failed) keeps the previous tree as it was.
TTreeMerge MergeReport(const TChannelList &previous, const TChannelList &report, bool reportOk);
