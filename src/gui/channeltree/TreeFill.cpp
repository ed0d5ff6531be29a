// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/TreeFill.h"

#include <QCollator>

#include "gui/channeltree/EventLoopSlice.h"

namespace {

// Members built between two looks at the clock.
constexpr qsizetype MembersPerStep = 128;
// Channels added to the model together at the least, unless the fill has caught up.
constexpr std::size_t ChannelsPerAddition = 64;
// Members laid out in their order between two looks at the clock.
constexpr qsizetype MembersPerLayOut = 256;

QCollatorSortKey sortKey(const QByteArray &wire)
{
    return ChannelTreeModel::collator().sortKey(ChannelTreeModel::textFromWire(wire));
}

// Places 0..count-1, to be put in order.
std::vector<quint32> places(std::size_t count)
{
    std::vector<quint32> result(count);
    for (std::size_t i = 0; i < count; ++i)
        result[i] = quint32(i);
    return result;
}

} // namespace

struct TreeFill::Leftovers
{
    std::vector<QCollatorSortKey> keys;
    std::vector<std::vector<quint32>> orders;
    std::vector<QList<QByteArray>> lists;
};

TreeFill::TreeFill(ChannelTreeModel &model) : m_model(model)
{}

std::shared_ptr<void> TreeFill::takeLeftovers()
{
    return std::exchange(m_leftovers, nullptr);
}

void TreeFill::add(ChannelBlock block)
{
    m_arrived.append(std::move(block));
}

void TreeFill::clear()
{
    m_arrived.clear();
    m_nextArrived = 0;
    m_filling.reset();
    m_nextMember = 0;
    m_memberKeys.clear();
    m_sortingMembers = false;
    m_memberSort.clear();
    m_built.clear();
    if (!m_leftovers)
        m_leftovers = std::make_shared<Leftovers>();
    if (!m_channelKeys.empty())
        m_leftovers->keys = std::move(m_channelKeys);
    if (!m_memberOrders.empty())
        m_leftovers->orders = std::move(m_memberOrders);
    if (!m_sortedMembers.empty())
        m_leftovers->lists = std::move(m_sortedMembers);
    m_channelKeys.clear();
    m_memberOrders.clear();
    m_complete = false;
    m_sortingChannels = false;
    m_channelSort.clear();
    m_order.clear();
    m_sortedMembers.clear();
    m_nextLaidOut = 0;
}

bool TreeFill::step(const EventLoopSlice &slice)
{
    const bool filling = m_nextArrived < m_arrived.size();
    while (m_nextArrived < m_arrived.size() && slice.hasTimeLeft()) {
        if (!buildStep())
            continue;
        m_channelKeys.push_back(sortKey(m_filling->wire));
        m_built.push_back(std::move(m_filling));
        if (++m_nextArrived == m_arrived.size()) {
            m_arrived.clear();
            m_nextArrived = 0;
        }
    }
    // Each addition makes the view lay out all its rows again: while the fill catches up, the
    // channels go in in batches at least as large as what the model holds, so that the layouts
    // of a whole fill cost a few times its rows, not its rows times its turns.
    if (m_nextArrived == m_arrived.size() ||
        m_built.size() >= std::max(ChannelsPerAddition, std::size_t(m_model.rowCount())))
        addBuilt();
    // The sort starts in a turn of its own: the tree shows the report's order first.
    if (filling || m_nextArrived < m_arrived.size() || !m_complete)
        return false;

    if (!m_sortingChannels) {
        m_channelSort = SlicedSort<quint32, Less>([this](quint32 a, quint32 b) {
            return m_channelKeys[a].compare(m_channelKeys[b]) < 0;
        });
        m_channelSort.start(places(m_channelKeys.size()));
        m_sortingChannels = true;
    }
    while (!m_channelSort.isSorted() && slice.hasTimeLeft())
        m_channelSort.step();
    if (!m_channelSort.isSorted())
        return false;
    if (m_order.empty() && m_model.rowCount() > 0) {
        m_order.reserve(m_channelKeys.size());
        for (quint32 row : m_channelSort.take())
            m_order.push_back(const_cast<ChannelTreeModel::Channel *>(m_model.channelAt(int(row))));
        m_memberOrders.resize(m_order.size());
        m_sortedMembers.resize(m_order.size());
        return false;
    }
    if (!layOutMembers(slice))
        return false;
    std::vector<QList<QByteArray>> old =
        m_model.setOrder(m_order, m_memberOrders, std::move(m_sortedMembers));
    clear();
    m_leftovers->lists = std::move(old);
    return true;
}

bool TreeFill::layOutMembers(const EventLoopSlice &slice)
{
    qsizetype done = 0;
    while (m_nextLaidOut < m_order.size()) {
        if (done >= MembersPerLayOut) {
            if (!slice.hasTimeLeft())
                return false;
            done = 0;
        }
        const std::size_t c = m_nextLaidOut++;
        std::vector<quint32> &order = m_memberOrders[c];
        bool inOrder = true;
        for (std::size_t i = 0; inOrder && i < order.size(); ++i)
            inOrder = order[i] == quint32(i);
        if (inOrder) {
            order.clear();
            continue;
        }
        const QList<QByteArray> &members = m_model.channelAt(int(c))->members;
        QList<QByteArray> &sorted = m_sortedMembers[c];
        sorted.reserve(members.size());
        for (quint32 place : order)
            sorted.append(members.at(qsizetype(place)));
        done += members.size();
    }
    return true;
}

void TreeFill::addBuilt()
{
    m_model.appendChannels(std::move(m_built));
    m_built.clear();
}

bool TreeFill::buildStep()
{
    const ChannelBlock &block = m_arrived.at(m_nextArrived);
    if (!m_filling) {
        // The members' list is the block's own, shared.
        m_filling = std::make_unique<ChannelTreeModel::Channel>(
            ChannelTreeModel::Channel{block.name, block.members, {}, 0});
        m_memberKeys.clear();
        m_memberKeys.reserve(std::size_t(block.members.size()));
        m_nextMember = 0;
    }
    auto &members = m_filling->members;
    if (m_nextMember < members.size()) {
        const qsizetype end = std::min(members.size(), m_nextMember + MembersPerStep);
        for (qsizetype m = m_nextMember; m < end; ++m)
            m_memberKeys.push_back(sortKey(members.at(m)));
        m_nextMember = end;
        return false;
    }
    if (!m_sortingMembers) {
        m_memberSort = SlicedSort<quint32, Less>(
            [this](quint32 a, quint32 b) { return m_memberKeys[a].compare(m_memberKeys[b]) < 0; });
        m_memberSort.start(places(std::size_t(members.size())));
        m_sortingMembers = true;
    }
    // A channel of a few hundred members is sorted in one step, a larger one in several.
    m_memberSort.step();
    if (!m_memberSort.isSorted())
        return false;
    m_memberOrders.push_back(m_memberSort.take());
    m_memberKeys.clear();
    m_sortingMembers = false;
    return true;
}
