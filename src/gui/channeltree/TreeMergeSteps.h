// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QSet>

#include "core/basestation/TreeMerge.h"
#include "gui/channeltree/ChannelTreeModel.h"

class EventLoopSlice;

// An automatic update's merge applied to the model as row changes, a turn's share at a time:
// new channels, then members who changed channel (moved rows, so a selected member stays
// selected), then the members and channels that went, then the members who came. Persistent
// indexes follow every change; a node that goes takes its indexes with it.
class TreeMergeSteps final
{
public:
    // The model must show the tree the merge was made from (see fits()).
    TreeMergeSteps(ChannelTreeModel &model, const TreeMerge &merge);

    // Whether the merge was made from the tree the model shows now.
    static bool fits(const ChannelTreeModel &model, const TreeMerge &merge);

    // Whether this node of the model (a source index) goes with the merge. A member who changes
    // channel does not go. Asked before the first step.
    bool removes(const QModelIndex &index) const;
    bool isDone() const { return m_next >= m_operations.size(); }
    // One turn's share; true when the merge is whole. Batched: told as one layout change of the
    // model rather than a row change each (see ChannelTreeModel::beginChanges()).
    bool step(const EventLoopSlice &slice, bool batched = false);

private:
    enum class Kind
    {
        AddChannel,
        Move,
        RemoveMember,
        RemoveChannel,
        AddMember,
    };
    struct Operation
    {
        Kind kind;
        // The channel concerned: where a member is, or goes to; for AddChannel, the merged
        // channel's place in the merge.
        ChannelTreeModel::Channel *channel = nullptr;
        ChannelTreeModel::Channel *to = nullptr;
        qsizetype merged = -1;
        QByteArray wire;
        // For AddChannel: the members who came with it.
        QList<QByteArray> members;
    };

    void apply(const Operation &operation);

    ChannelTreeModel &m_model;
    std::vector<Operation> m_operations;
    std::size_t m_next = 0;
    QSet<const ChannelTreeModel::Channel *> m_droppedChannels;
    // Members that go, by channel and row as the model stood when the merge began.
    QSet<std::pair<const ChannelTreeModel::Channel *, int>> m_droppedMembers;
};
