// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>

#include "core/basestation/ReportDiff.h"

// A node of the merged tree. Previous is the node's position in the previous tree (a channel
// among the channels, a member among its channel's members), or -1 for a node that is new.
struct MergedMember
{
    QByteArray callsign;
    qsizetype previous = -1;
    // A new node of a member who changed channel: where it stood in the previous tree.
    qsizetype fromChannel = -1;
    qsizetype fromMember = -1;
};
struct MergedChannel
{
    QByteArray name;
    qsizetype previous = -1;
    QList<MergedMember> members;
    // The previous channel as it was, every member in its place: nothing to do for it.
    bool unchanged = false;
};

// The previous tree and a new report made one: what changed (the report's diff against the
// tree), and the nodes to keep, add and move to get there.
struct TreeMerge : ReportDiff
{
    // The report could not be had: the tree is the previous one, nothing changed.
    bool stale = false;
    // Kept nodes in their previous order, then new ones in report order.
    QList<MergedChannel> channels;

    ChannelList tree() const;
};

// Merges a new status report into the previous tree. Channels and members are matched by their
// text; a text that occurs more than once matches occurrence by occurrence, in order. Who came,
// left and moved is diffReports(previous, report): a member who moved is a new node whose
// previous place is told. reportOk false (the fetch or the parse failed) keeps the previous tree
// as it was, and nothing changed.
// With diff given (the report against the last whole report, which the tree may not be after
// a refresh that stopped), that is what changed; moves it tells that the tree cannot make are
// made as a departure and an arrival.
TreeMerge mergeReport(const ChannelList &previous, const ChannelList &report, bool reportOk,
                      std::optional<ReportDiff> diff = std::nullopt);
