#include "gui/channeltree/TreeFill.h"

#include "gui/EventLoopSlice.h"

namespace {

// Members built between two looks at the clock.
constexpr qsizetype MembersPerStep = 128;

bool channelBefore(ChannelTreeModel::Channel *a, ChannelTreeModel::Channel *b)
{
    return ChannelTreeModel::before(*a, *b);
}

} // namespace

TreeFill::TreeFill(ChannelTreeModel &model) : m_model(model), m_channelSort(&channelBefore)
{}

void TreeFill::add(ChannelBlock block)
{
    m_arrived.append(std::move(block));
}

bool TreeFill::hasWork() const
{
    return m_nextArrived < m_arrived.size() || m_sortingChannels;
}

void TreeFill::clear()
{
    m_arrived.clear();
    m_nextArrived = 0;
    m_filling.reset();
    m_nextMember = 0;
    m_sortingMembers = false;
    m_memberSort.clear();
    m_complete = false;
    m_sortingChannels = false;
    m_channelSort.clear();
}

bool TreeFill::step(const EventLoopSlice &slice)
{
    // Channels are added together: each addition makes the view lay out its rows again.
    ChannelTreeModel::Channels built;
    while (m_nextArrived < m_arrived.size() && slice.hasTimeLeft()) {
        if (!buildStep())
            continue;
        built.push_back(std::move(m_filling));
        if (++m_nextArrived == m_arrived.size()) {
            m_arrived.clear();
            m_nextArrived = 0;
        }
    }
    m_model.appendChannels(std::move(built));
    if (m_nextArrived < m_arrived.size() || !m_complete)
        return false;

    if (!m_sortingChannels) {
        std::vector<ChannelTreeModel::Channel *> channels;
        channels.reserve(std::size_t(m_model.rowCount()));
        for (int c = 0; c < m_model.rowCount(); ++c)
            channels.push_back(const_cast<ChannelTreeModel::Channel *>(m_model.channelAt(c)));
        m_channelSort.start(std::move(channels));
        m_sortingChannels = true;
    }
    while (!m_channelSort.isSorted() && slice.hasTimeLeft())
        m_channelSort.step();
    if (!m_channelSort.isSorted())
        return false;
    m_model.setChannelOrder(m_channelSort.take());
    clear();
    return true;
}

bool TreeFill::buildStep()
{
    const ChannelBlock &block = m_arrived.at(m_nextArrived);
    if (!m_filling) {
        m_filling = ChannelTreeModel::makeChannel(block.name);
        m_filling->members.reserve(std::size_t(block.members.size()));
        m_nextMember = 0;
    }
    auto &members = m_filling->members;
    if (m_nextMember < block.members.size()) {
        const qsizetype end = std::min(block.members.size(), m_nextMember + MembersPerStep);
        for (qsizetype m = m_nextMember; m < end; ++m)
            members.push_back(ChannelTreeModel::makeMember(block.members.at(m)));
        m_nextMember = end;
        return false;
    }
    if (members.size() <= decltype(m_memberSort)::RunLength) {
        std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) {
            return ChannelTreeModel::before(a, b);
        });
        return true;
    }
    // A large channel is sorted by the places of its members, a step at a time.
    if (!m_sortingMembers) {
        std::vector<quint32> places(members.size());
        for (std::size_t i = 0; i < places.size(); ++i)
            places[i] = quint32(i);
        m_memberSort = SlicedSort<quint32, Less>([&members](quint32 a, quint32 b) {
            return ChannelTreeModel::before(members[a], members[b]);
        });
        m_memberSort.start(std::move(places));
        m_sortingMembers = true;
    }
    if (!m_memberSort.isSorted()) {
        m_memberSort.step();
        return false;
    }
    std::vector<ChannelTreeModel::Member> sorted;
    sorted.reserve(members.size());
    for (quint32 place : m_memberSort.take())
        sorted.push_back(std::move(members[place]));
    members = std::move(sorted);
    m_sortingMembers = false;
    return true;
}
