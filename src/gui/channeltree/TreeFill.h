// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QCollatorSortKey>
#include <QList>

#include "core/basestation/StatusReportParser.h"
#include "gui/channeltree/ChannelTreeModel.h"
#include "gui/channeltree/SlicedSort.h"

class EventLoopSlice;

// A refresh's channels put into the model a turn's share at a time, in report order as they
// come, each channel built whole apart from the model and added with others; the members stay
// in report order too. Once the last has come, the channels are sorted in steps, each channel's
// members are laid out in their order apart from the model, a few channels a step, and
// channels and members take their places in one change that costs a step per channel. Each
// name's sort key is made once, for its sort: a channel's members are sorted as it is built,
// and only their order is kept.
class TreeFill final
{
public:
    explicit TreeFill(ChannelTreeModel &model);

    void add(ChannelBlock block);
    // No more channels will come.
    void setComplete() { m_complete = true; }
    // Channels that came and are not in the model yet.
    bool hasBlocksWaiting() const { return m_nextArrived < m_arrived.size() || !m_built.empty(); }
    // One turn's share of the work; true when the model is whole and in order.
    bool step(const EventLoopSlice &slice);
    // Drops what has not been put in yet.
    void clear();
    // What the fill no longer needs (sort keys, orders, the members' lists as they came): much
    // of it on a large tree, for the caller to free off the UI thread.
    std::shared_ptr<void> takeLeftovers();

private:
    using Less = std::function<bool(quint32, quint32)>;

    // True when the channel being built is whole and in order.
    bool buildStep();
    // True when every channel's members are laid out in their order.
    bool layOutMembers(const EventLoopSlice &slice);
    void addBuilt();

    ChannelTreeModel &m_model;
    QList<ChannelBlock> m_arrived;
    qsizetype m_nextArrived = 0;
    std::unique_ptr<ChannelTreeModel::Channel> m_filling;
    qsizetype m_nextMember = 0;
    std::vector<QCollatorSortKey> m_memberKeys;
    bool m_sortingMembers = false;
    SlicedSort<quint32, Less> m_memberSort;
    // Channels built and not yet in the model; the keys of every channel built and the order
    // of its members, by row.
    ChannelTreeModel::Channels m_built;
    std::vector<QCollatorSortKey> m_channelKeys;
    std::vector<std::vector<quint32>> m_memberOrders;
    bool m_complete = false;
    bool m_sortingChannels = false;
    SlicedSort<quint32, Less> m_channelSort;
    // The channels in their order, once sorted, and each channel's members in their order, by
    // the channel's row, laid out up to m_nextLaidOut.
    std::vector<ChannelTreeModel::Channel *> m_order;
    std::vector<QList<QByteArray>> m_sortedMembers;
    std::size_t m_nextLaidOut = 0;
    struct Leftovers;
    std::shared_ptr<Leftovers> m_leftovers;
};
