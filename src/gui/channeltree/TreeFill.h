#pragma once

#include <functional>

#include <QList>

#include "core/basestation/StatusReportParser.h"
#include "gui/channeltree/ChannelTreeModel.h"
#include "gui/channeltree/SlicedSort.h"

class EventLoopSlice;

// A refresh's channels put into the model a turn's share at a time, in report order as they
// come: each channel built whole apart from the model, its members sorted, then the slice's
// channels added together. Once the last has come, the channels are sorted in steps and take
// their places in one change.
class TreeFill final
{
public:
    explicit TreeFill(ChannelTreeModel &model);

    void add(ChannelBlock block);
    // No more channels will come.
    void setComplete() { m_complete = true; }
    bool hasWork() const;
    // True while the channels are being sorted: every one has come and is in the model.
    bool isSorting() const { return m_sortingChannels; }
    // One turn's share of the work; true when the model is whole and in order.
    bool step(const EventLoopSlice &slice);
    // Drops what has not been put in yet.
    void clear();

private:
    using Less = std::function<bool(quint32, quint32)>;
    using ChannelLess = bool (*)(ChannelTreeModel::Channel *, ChannelTreeModel::Channel *);

    // True when the channel being built is whole and in order.
    bool buildStep();

    ChannelTreeModel &m_model;
    QList<ChannelBlock> m_arrived;
    qsizetype m_nextArrived = 0;
    std::unique_ptr<ChannelTreeModel::Channel> m_filling;
    qsizetype m_nextMember = 0;
    bool m_sortingMembers = false;
    SlicedSort<quint32, Less> m_memberSort;
    bool m_complete = false;
    bool m_sortingChannels = false;
    SlicedSort<ChannelTreeModel::Channel *, ChannelLess> m_channelSort;
};
