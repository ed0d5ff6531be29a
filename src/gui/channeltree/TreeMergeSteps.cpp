// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/TreeMergeSteps.h"

#include <algorithm>

#include "gui/channeltree/EventLoopSlice.h"

using Channel = ChannelTreeModel::Channel;

// Compares places and member counts, not names. The constructor uses these places as indexes
// without testing them again, so this must have returned true first. With 3 channels in the model,
// a previous of 3 is refused.
bool TreeMergeSteps::fits(const ChannelTreeModel &model, const TreeMerge &merge)
{
    const int channels = model.rowCount();
    for (const MergedChannel &merged : merge.channels) {
        // A negative previous marks a new channel, which has no place in the model to test.
        if (merged.previous < 0)
            continue;
        if (merged.previous >= channels)
            return false;
        const qsizetype members = qsizetype(model.channelAt(int(merged.previous))->members.size());
        if (merged.unchanged) {
            if (merged.members.size() != members)
                return false;
            continue;
        }
        for (const MergedMember &member : merged.members)
            if (member.previous >= members)
                return false;
    }
    for (const MergedChannel &merged : merge.channels) {
        if (merged.unchanged)
            continue;
        for (const MergedMember &member : merged.members)
            if (member.fromChannel >= channels ||
                (member.fromChannel >= 0 &&
                 member.fromMember >=
                     qsizetype(model.channelAt(int(member.fromChannel))->members.size())))
                return false;
    }
    return true;
}

// Only plans the work; the model is not touched until step(). Operations keep Channel pointers
// rather than rows, because rows shift with each change applied; the row is read from the channel
// when its operation runs.
TreeMergeSteps::TreeMergeSteps(ChannelTreeModel &model, const TreeMerge &merge) : m_model(model)
{
    const int channelCount = model.rowCount();
    std::vector<Channel *> channels(static_cast<std::size_t>(channelCount));
    for (int c = 0; c < channelCount; ++c)
        channels[std::size_t(c)] = const_cast<Channel *>(model.channelAt(c));

    // Which merged channel each channel of the model became, and which of its members stay.
    std::vector<qsizetype> mergedAs(channels.size(), -1);
    // Turns the merge's previous places around. A channel still at -1 afterwards is in no merged
    // channel, so it goes.
    for (qsizetype i = 0; i < merge.channels.size(); ++i)
        if (merge.channels.at(i).previous >= 0)
            mergedAs[std::size_t(merge.channels.at(i).previous)] = i;

    // Members gone from their place, in tree order; those who changed channel, as the merge
    // tells them, are moved instead.
    // Only channels that change are looked at: an update's cost grows with what changed, not
    // with the tree. Empty: every member stays.
    std::vector<std::vector<bool>> stays(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (mergedAs[c] >= 0 && merge.channels.at(mergedAs[c]).unchanged)
            continue;
        // Every member starts as gone; those the merge keeps here are marked now, those who moved
        // elsewhere in the loop over the merged channels below. What is still false after both is
        // removed.
        stays[c].assign(std::size_t(channels[c]->members.size()), false);
        if (mergedAs[c] >= 0) {
            for (const MergedMember &member : merge.channels.at(mergedAs[c]).members)
                if (member.previous >= 0)
                    stays[c][std::size_t(member.previous)] = true;
        } else {
            m_droppedChannels.insert(channels[c]);
        }
    }

    std::vector<Operation> moves;
    std::vector<Operation> arrivals;
    for (qsizetype i = 0; i < merge.channels.size(); ++i) {
        const MergedChannel &merged = merge.channels.at(i);
        Channel *target = merged.previous >= 0 ? channels[std::size_t(merged.previous)] : nullptr;
        if (merged.unchanged)
            continue;
        // The place AddChannel takes if the channel is new, so that the members who came with it
        // can be appended to that operation below.
        const std::size_t added = m_operations.size();
        if (!target)
            m_operations.push_back({Kind::AddChannel, nullptr, nullptr, i, merged.name, {}});
        for (const MergedMember &member : merged.members) {
            if (member.previous >= 0)
                continue;
            if (member.fromChannel >= 0) {
                // Marked as staying although it leaves this channel: that keeps it out of the
                // removals, as the move already takes it away. For a new channel target is still
                // null here, and apply() fills it in when the channel is made.
                stays[std::size_t(member.fromChannel)][std::size_t(member.fromMember)] = true;
                moves.push_back({Kind::Move,
                                 channels[std::size_t(member.fromChannel)],
                                 target,
                                 i,
                                 member.callsign,
                                 {}});
            } else if (target) {
                arrivals.push_back({Kind::AddMember, target, nullptr, i, member.callsign, {}});
            } else {
                m_operations[added].members.append(member.callsign);
            }
        }
    }
    // Moves must follow every AddChannel, which gives them their target, and come before
    // RemoveChannel, so that members leaving a dropped channel are out of it before it goes.
    m_operations.insert(m_operations.end(), moves.begin(), moves.end());
    for (std::size_t c = 0; c < channels.size(); ++c) {
        Channel *channel = channels[c];
        for (std::size_t m = 0; m < stays[c].size(); ++m) {
            if (stays[c][m])
                continue;
            // Recorded for dropped channels too, since removes() asks about their members one by
            // one. They get no operation of their own: RemoveChannel takes them along.
            m_droppedMembers.insert({channel, int(m)});
            if (!m_droppedChannels.contains(channel))
                m_operations.push_back({Kind::RemoveMember,
                                        channel,
                                        nullptr,
                                        -1,
                                        channel->members.at(qsizetype(m)),
                                        {}});
        }
    }
    // Walks the list rather than the set, whose order is not defined, so channels go in tree
    // order.
    for (Channel *channel : channels)
        if (m_droppedChannels.contains(channel))
            m_operations.push_back({Kind::RemoveChannel, channel, nullptr, -1, {}, {}});
    m_operations.insert(m_operations.end(), arrivals.begin(), arrivals.end());
}

bool TreeMergeSteps::removes(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != &m_model)
        return false;
    // A member's index has its channel as parent; a channel's index has none and stands for
    // itself.
    const QModelIndex channelIndex = index.parent().isValid() ? index.parent() : index;
    const Channel *channel = m_model.channelAt(channelIndex.row());
    if (m_droppedChannels.contains(channel)) {
        // A member who changes channel leaves a dropped channel without going.
        if (!index.parent().isValid())
            return true;
        return m_droppedMembers.contains({channel, index.row()});
    }
    // The channel itself stays, so only a member of it can go.
    return index.parent().isValid() && m_droppedMembers.contains({channel, index.row()});
}

bool TreeMergeSteps::step(const EventLoopSlice &slice, bool batched)
{
    // The loop below applies an operation before it tests for the end, so an empty or finished
    // list must not reach it.
    if (isDone())
        return true;
    if (batched)
        m_model.beginChanges();
    // At least one change a turn, however short the turn.
    do {
        // m_next is advanced before apply() runs, so there it already names the operation after
        // the current one.
        apply(m_operations[m_next++]);
    } while (!isDone() && slice.hasTimeLeft());
    if (batched)
        m_model.endChanges();
    return isDone();
}

void TreeMergeSteps::apply(const Operation &operation)
{
    switch (operation.kind) {
    case Kind::AddChannel: {
        // With the members who came to it; those who moved to it come by their own moves.
        auto channel = std::make_unique<Channel>(Channel{operation.wire, operation.members, {}, 0});
        // Taken before ownership passes to the model; the channel's address stays the same, so the
        // moves can keep it.
        Channel *created = channel.get();
        // Moves into this channel carry the same merged place and have waited with a null target.
        // The search can start at m_next because all moves come after the additions.
        for (qsizetype o = qsizetype(m_next); o < qsizetype(m_operations.size()); ++o) {
            Operation &later = m_operations[std::size_t(o)];
            if (later.merged == operation.merged && later.kind == Kind::Move)
                later.to = created;
        }
        // The members were gathered in the merge's order, so they are put in the tree's order
        // before the model gets the channel.
        std::stable_sort(channel->members.begin(), channel->members.end(),
                         [](const QByteArray &a, const QByteArray &b) {
                             return ChannelTreeModel::before(a, b);
                         });
        m_model.insertChannel(std::move(channel));
        break;
    }
    case Kind::Move:
        // The row is looked up by name now, as earlier operations may have shifted it. A member no
        // longer found gives a negative row and is skipped.
        if (const int row = m_model.memberRow(operation.channel->row, operation.wire); row >= 0)
            m_model.moveMember(operation.channel->row, row, operation.to->row);
        break;
    case Kind::RemoveMember:
        if (const int row = m_model.memberRow(operation.channel->row, operation.wire); row >= 0)
            m_model.removeMember(operation.channel->row, row);
        break;
    case Kind::RemoveChannel:
        // Members who changed channel have left by now; those still in it go with it.
        m_model.removeChannel(operation.channel->row);
        break;
    case Kind::AddMember:
        m_model.insertMember(operation.channel->row, operation.wire);
        break;
    }
}
