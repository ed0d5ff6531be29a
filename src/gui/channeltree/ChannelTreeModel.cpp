// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/ChannelTreeModel.h"

#include <algorithm>

#include <QCollator>
#include <QFont>
#include <QHash>

#include "core/basestation/WireText.h"
#include "gui/channeltree/TreeIcons.h"

// Presents channels and their members to Qt views as a two-level tree, reading from heap-allocated
// channel nodes whose addresses stay fixed while their rows change. A channel's index has a null
// internal pointer and is resolved by row, while a member's index carries its channel's address,
// so each node's stored row must match its place in the vector. Single edits find their sorted
// place, announce the row change, alter the data and report the end, in that order. Between
// beginChanges and endChanges the row announcements are silent; the nodes behind persistent
// indexes are followed through chains kept per channel and remapped once at the end. Newcomers are
// members stamped with the current update number, so raising that number makes them ordinary
// without touching a node.
ChannelTreeModel::ChannelTreeModel(QObject *parent) : QAbstractItemModel(parent)
{}

ChannelTreeModel::~ChannelTreeModel() = default;

const QCollator &ChannelTreeModel::collator()
{
    // Built on the first call and kept for the rest of the run, so a default locale set later does
    // not change the order.
    static const QCollator collator = [] {
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

QString ChannelTreeModel::textFromWire(const QByteArray &wire)
{
    return ::textFromWire(wire);
}

// A strict order: texts that collate as equal come before each other in neither direction.
// Searches for an exact text must therefore look through a whole run of equals.
bool ChannelTreeModel::before(const QByteArray &a, const QByteArray &b)
{
    return collator().compare(textFromWire(a), textFromWire(b)) < 0;
}

int ChannelTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

int ChannelTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_channels.size());
    // A non-null internal pointer marks a member, and members are leaves.
    if (parent.column() != 0 || parent.internalPointer())
        return 0;
    return int(m_channels.at(std::size_t(parent.row()))->members.size());
}

bool ChannelTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

// A channel's index carries no pointer; a member's carries its channel's, which stays the same
// while the channel moves among the others.
QModelIndex ChannelTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // The sign is checked here because the comparison with the member count below would let a
    // negative row through.
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return std::size_t(row) < m_channels.size() ? createIndex(row, 0) : QModelIndex();
    Channel *channel = channelOf(parent);
    if (!channel || parent.internalPointer() || row >= channel->members.size())
        return {};
    return createIndex(row, 0, channel);
}

QModelIndex ChannelTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    // The parent's row is read from the node, not searched for. After channels shift, renumberFrom
    // has to run before listeners are told, or members would report the wrong parent.
    const auto *channel = static_cast<const Channel *>(child.internalPointer());
    return createIndex(channel->row, 0);
}

ChannelTreeModel::Channel *ChannelTreeModel::channelOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalPointer())
        return static_cast<Channel *>(index.internalPointer());
    return m_channels.at(std::size_t(index.row())).get();
}

// Gives a pointer into the channel's own list, to be used before that list is next changed.
const QByteArray *ChannelTreeModel::memberWire(const QModelIndex &index) const
{
    if (!index.isValid() || !index.internalPointer())
        return nullptr;
    return &static_cast<const Channel *>(index.internalPointer())->members.at(index.row());
}

// Members without a stamp read as update 0, and the current number starts at 1, so members loaded
// without stamps are not newcomers.
bool ChannelTreeModel::isNewcomer(const QModelIndex &index) const
{
    return index.isValid() && index.internalPointer() &&
           static_cast<const Channel *>(index.internalPointer())->cameWith(index.row()) == m_update;
}

QString ChannelTreeModel::text(const QModelIndex &index) const
{
    return textFromWire(wireText(index));
}

QByteArray ChannelTreeModel::wireText(const QModelIndex &index) const
{
    if (const QByteArray *member = memberWire(index))
        return *member;
    const Channel *channel = channelOf(index);
    return channel ? channel->wire : QByteArray();
}

QVariant ChannelTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QByteArray *member = memberWire(index);
    switch (role) {
    case Qt::DisplayRole:
        return text(index);
    case WireTextRole:
        return wireText(index);
    case Qt::DecorationRole:
        // Invalid indexes have left already, so no member text here means a channel.
        if (!member)
            return TreeIcons().channel();
        return isWatched(textFromWire(*member)) ? TreeIcons().memberMarked() : TreeIcons().member();
    case WatchedRole:
        return member && isWatched(textFromWire(*member));
    case NewcomerRole:
        return isNewcomer(index);
    case Qt::FontRole:
        if (isNewcomer(index)) {
            // Resolved against the view's own font: only the weight changes.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ChannelTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Worked out at each request, so a channel loses the flag as soon as it gets its first member.
    if (!index.internalPointer() && channelOf(index)->members.empty())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QModelIndex ChannelTreeModel::findMember(const QByteArray &channel,
                                         const QByteArray &callsign) const
{
    // Goes on past a channel of the right name that lacks the member, since two nodes may bear the
    // same text.
    for (const auto &node : m_channels) {
        if (node->wire != channel)
            continue;
        const int row = memberRow(node->row, callsign);
        if (row >= 0)
            return createIndex(row, 0, node.get());
    }
    return {};
}

ChannelList ChannelTreeModel::content() const
{
    ChannelList result;
    result.reserve(qsizetype(m_channels.size()));
    // The members' lists are shared, not copied: a step per channel.
    for (const auto &channel : m_channels)
        result.append(ChannelEntry{channel->wire, channel->members});
    return result;
}

// Announces the removal itself instead of through removingRows, so it does not belong inside a
// batch. The update number rises even when the tree is empty, and stamps in the nodes handed back
// no longer match it.
ChannelTreeModel::Channels ChannelTreeModel::takeAll()
{
    m_hasNewcomers = false;
    ++m_update;
    if (m_channels.empty())
        return {};
    // Rows removed rather than a reset: the selection's current node is told that it went.
    beginRemoveRows({}, 0, int(m_channels.size()) - 1);
    Channels old = std::move(m_channels);
    m_channels.clear();
    endRemoveRows();
    return old;
}

// Adds the nodes in the order given, without sorting or stamping them. With 3 channels present and
// 2 added, rows 3 to 4 are announced and the nodes are numbered 3 and 4.
void ChannelTreeModel::appendChannels(Channels channels)
{
    if (channels.empty())
        return;
    const int first = int(m_channels.size());
    beginInsertRows({}, first, first + int(channels.size()) - 1);
    for (auto &channel : channels) {
        channel->row = int(m_channels.size());
        m_channels.push_back(std::move(channel));
    }
    endInsertRows();
}

std::vector<QList<QByteArray>>
ChannelTreeModel::setOrder(const std::vector<Channel *> &channels,
                           const std::vector<std::vector<quint32>> &memberOrders,
                           std::vector<QList<QByteArray>> sortedMembers)
{
    Q_ASSERT(channels.size() == m_channels.size());
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Members' indexes name their channel, not its row: a channel's index follows the channel,
    // a member's its member's new row.
    const QModelIndexList from = persistentIndexList();
    // Channel indexes hold just a row, so their nodes are looked up now, while rows still mean the
    // old order. Members get a null here, as their index already names the node.
    std::vector<const Channel *> followed;
    followed.reserve(std::size_t(from.size()));
    for (const QModelIndex &index : from)
        followed.push_back(index.internalPointer() ? nullptr
                                                   : m_channels.at(std::size_t(index.row())).get());
    // Turns old member rows into new ones, made just for channels that a persistent member index
    // points into. An order of {2, 0, 1} says that old row 2 comes first, so the inverse is {1, 2,
    // 0}: old row 0 is now row 1.
    QHash<const Channel *, std::vector<quint32>> newRows;
    for (const QModelIndex &index : from) {
        const auto *channel = static_cast<const Channel *>(index.internalPointer());
        if (!channel || newRows.contains(channel))
            continue;
        // The node's row is still the old one here, which is how memberOrders is indexed;
        // renumbering comes later.
        const std::vector<quint32> &order = memberOrders.at(std::size_t(channel->row));
        std::vector<quint32> rows(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            rows[order[i]] = quint32(i);
        newRows.insert(channel, std::move(rows));
    }

    std::vector<QList<QByteArray>> old;
    old.reserve(m_channels.size());
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        Channel &channel = *m_channels[c];
        const std::vector<quint32> &order = memberOrders.at(c);
        // An empty order leaves the members and their stamps alone and adds nothing to the
        // returned lists, so those do not line up with channel rows.
        if (order.empty())
            continue;
        Q_ASSERT(sortedMembers.at(c).size() == channel.members.size());
        old.push_back(std::exchange(channel.members, std::move(sortedMembers[c])));
        // Stamps go by row and must be permuted along with the members, or the bold would land on
        // other names. The edits in this class keep the stamps either empty or as long as the
        // member list, which the checked access relies on.
        if (!channel.cameIn.empty()) {
            std::vector<quint32> cameIn;
            cameIn.reserve(order.size());
            for (quint32 place : order)
                cameIn.push_back(channel.cameIn.at(place));
            channel.cameIn = std::move(cameIn);
        }
    }
    // Ownership is dropped without deleting, then taken up again from the raw pointers in the new
    // order. The caller's list must name each present node exactly once: a missing one would leak
    // and a repeated one would be deleted twice. The assertion compares only the counts.
    for (auto &channel : m_channels)
        (void)channel.release();
    m_channels.clear();
    for (Channel *channel : channels)
        m_channels.emplace_back(channel);
    renumberFrom(0);

    QModelIndexList to;
    to.reserve(from.size());
    for (qsizetype i = 0; i < from.size(); ++i) {
        const QModelIndex &index = from.at(i);
        if (const Channel *channel = followed[std::size_t(i)]) {
            to.append(createIndex(channel->row, 0));
            continue;
        }
        const auto *channel = static_cast<Channel *>(index.internalPointer());
        const std::vector<quint32> &rows = newRows.value(channel);
        // No inverse order means that this channel's members kept their rows.
        const int row = rows.empty() ? index.row() : int(rows.at(std::size_t(index.row())));
        to.append(createIndex(row, 0, index.internalPointer()));
    }
    // Indexes are remapped before layoutChanged goes out, so that listeners find their persistent
    // indexes already pointing to the new rows.
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return old;
}

QModelIndex ChannelTreeModel::insertChannel(std::unique_ptr<Channel> channel)
{
    // The upper bound puts a channel after those that collate as equal to it, so equals stay in
    // order of arrival.
    const auto at =
        std::upper_bound(m_channels.begin(), m_channels.end(), channel,
                         [](const auto &a, const auto &b) { return before(a->wire, b->wire); });
    const int row = int(at - m_channels.begin());
    // Members arriving with a new channel count as newcomers of the current update, so beginUpdate
    // has to come before the inserts of that update.
    channel->cameIn.assign(std::size_t(channel->members.size()), m_update);
    m_hasNewcomers = m_hasNewcomers || !channel->members.empty();
    insertingRows({}, row);
    m_channels.insert(at, std::move(channel));
    // Rows are put right before the end of the insertion is announced, because listeners may then
    // ask for parents, which read the stored row.
    renumberFrom(std::size_t(row));
    rowsDone(true);
    return createIndex(row, 0);
}

void ChannelTreeModel::removeChannel(int row)
{
    removingRows({}, row);
    const auto at = m_channels.begin() + row;
    // Done before the erase, which destroys the node: entries followed in a batch still point to
    // it.
    channelGoes(at->get());
    m_channels.erase(at);
    renumberFrom(std::size_t(row));
    rowsDone(false);
}

void ChannelTreeModel::insertMember(int channelRow, const QByteArray &wire)
{
    Channel *channel = m_channels.at(std::size_t(channelRow)).get();
    auto &members = channel->members;
    const auto at =
        std::upper_bound(members.cbegin(), members.cend(), wire,
                         [](const QByteArray &a, const QByteArray &b) { return before(a, b); });
    const int row = int(at - members.cbegin());
    m_hasNewcomers = true;
    insertingRows(createIndex(channelRow, 0), row);
    members.insert(row, wire);
    // Fills in missing stamps with 0 up to the old member count, then inserts the new one. With 3
    // unstamped members and a newcomer at row 1 in update 5, the stamps become {0, 5, 0, 0}.
    channel->cameIn.resize(std::size_t(members.size()) - 1, 0);
    channel->cameIn.insert(channel->cameIn.begin() + row, m_update);
    memberInserted(channel, row);
    rowsDone(true);
}

void ChannelTreeModel::removeMember(int channelRow, int row)
{
    Channel &channel = *m_channels.at(std::size_t(channelRow));
    removingRows(createIndex(channelRow, 0), row);
    channel.members.removeAt(row);
    // A channel without stamps has nothing to erase.
    if (std::size_t(row) < channel.cameIn.size())
        channel.cameIn.erase(channel.cameIn.begin() + row);
    memberRemoved(&channel, row);
    rowsDone(false);
}

void ChannelTreeModel::moveMember(int fromChannel, int row, int toChannel)
{
    Channel *from = m_channels.at(std::size_t(fromChannel)).get();
    Channel *to = m_channels.at(std::size_t(toChannel)).get();
    Q_ASSERT(from != to);
    // A copy, since the element it comes from is removed before the text is inserted in the other
    // channel.
    const QByteArray moving = from->members.at(row);
    const auto at =
        std::upper_bound(to->members.cbegin(), to->members.cend(), moving,
                         [](const QByteArray &a, const QByteArray &b) { return before(a, b); });
    // The two channels differ, so taking the member out of the old one does not shift this row.
    const int toRow = int(at - to->members.cbegin());
    if (!m_batching)
        beginMoveRows(createIndex(fromChannel, 0), row, row, createIndex(toChannel, 0), toRow);
    // Read before the stamps are erased and carried along, so a newcomer who changes channel in
    // the same update stays one.
    const quint32 cameIn = from->cameWith(row);
    from->members.removeAt(row);
    if (std::size_t(row) < from->cameIn.size())
        from->cameIn.erase(from->cameIn.begin() + row);
    to->members.insert(toRow, moving);
    // An unstamped member moving into an unstamped channel leaves the stamps empty. Otherwise they
    // are filled up with 0 so that they match the member list row by row.
    if (cameIn != 0 || !to->cameIn.empty()) {
        to->cameIn.resize(std::size_t(to->members.size()) - 1, 0);
        to->cameIn.insert(to->cameIn.begin() + toRow, cameIn);
    }
    memberMoved(from, row, to, toRow);
    if (!m_batching)
        endMoveRows();
}

int ChannelTreeModel::memberRow(int channelRow, const QByteArray &wire) const
{
    const QList<QByteArray> &members = m_channels.at(std::size_t(channelRow))->members;
    auto at =
        std::lower_bound(members.cbegin(), members.cend(), wire,
                         [](const QByteArray &a, const QByteArray &b) { return before(a, b); });
    // Several different texts may collate as equal, so the run is walked for the exact bytes.
    for (; at != members.cend() && !before(wire, *at); ++at)
        if (*at == wire)
            return int(at - members.cbegin());
    // Reached when the sorted search finds nothing. It covers unsorted lists, at the price of a
    // full scan for each text that is absent; the result is then -1.
    return int(members.indexOf(wire));
}

void ChannelTreeModel::beginChanges()
{
    Q_ASSERT(!m_batching);
    m_batching = true;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    // Taken after the signal, so persistent indexes that listeners make in answer to it are
    // followed too.
    m_batchFrom = persistentIndexList();
    m_followed.clear();
    m_followed.reserve(std::size_t(m_batchFrom.size()));
    m_firstFollowedIn.clear();
    for (const QModelIndex &index : std::as_const(m_batchFrom)) {
        const Channel *channel = channelOf(index);
        std::size_t &first = followedIn(channel);
        // Puts the entry at the front of its channel's chain: the old head becomes its next, then
        // it becomes the head. If entries 0, 2 and 5 belong to one channel, the chain runs 5, 2,
        // 0, NoNext. The channel's own index joins the same chain, with member -1.
        m_followed.push_back({channel, index.internalPointer() ? index.row() : -1, first});
        first = m_followed.size() - 1;
    }
}

void ChannelTreeModel::endChanges()
{
    Q_ASSERT(m_batching);
    // Only the indexes whose node stands elsewhere now are handed on: most stay as they were.
    QModelIndexList from;
    QModelIndexList to;
    for (std::size_t i = 0; i < m_followed.size(); ++i) {
        const Followed &node = m_followed[i];
        // Stays invalid for a node that went, which makes its persistent index invalid as well.
        QModelIndex now;
        if (node.channel && node.member < 0)
            now = createIndex(node.channel->row, 0);
        else if (node.channel)
            now = createIndex(node.member, 0, const_cast<Channel *>(node.channel));
        const QModelIndex &before = m_batchFrom.at(qsizetype(i));
        // A member whose channel merely moved compares equal, since its index holds the channel's
        // address and its own row, neither of which changed.
        if (now == before)
            continue;
        from.append(before);
        to.append(now);
    }
    changePersistentIndexList(from, to);
    m_batchFrom.clear();
    m_followed.clear();
    m_firstFollowedIn.clear();
    // Cleared before the signal, so that edits a listener makes in reply are announced row by row
    // again.
    m_batching = false;
    Q_EMIT layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void ChannelTreeModel::insertingRows(const QModelIndex &parent, int row)
{
    if (!m_batching)
        beginInsertRows(parent, row, row);
}

void ChannelTreeModel::removingRows(const QModelIndex &parent, int row)
{
    if (!m_batching)
        beginRemoveRows(parent, row, row);
}

// The argument must match the begin call made earlier, because Qt pairs each begin with its own
// end.
void ChannelTreeModel::rowsDone(bool inserted)
{
    if (m_batching)
        return;
    if (inserted)
        endInsertRows();
    else
        endRemoveRows();
}

// The reference points into the hash, and a later insertion may move its contents, so it must not
// be held across another call.
std::size_t &ChannelTreeModel::followedIn(const Channel *channel)
{
    auto it = m_firstFollowedIn.find(channel);
    if (it == m_firstFollowedIn.end())
        it = m_firstFollowedIn.insert(channel, NoNext);
    return it.value();
}

void ChannelTreeModel::channelGoes(const Channel *channel)
{
    if (!m_batching)
        return;
    const auto it = m_firstFollowedIn.find(channel);
    if (it == m_firstFollowedIn.end())
        return;
    // Marks the channel's own entry and those of its members as gone in one walk.
    for (std::size_t i = it.value(); i != NoNext; i = m_followed[i].next)
        m_followed[i].channel = nullptr;
    // The key is an address, and a channel created later in the batch could be given the same one;
    // it must not inherit this chain.
    m_firstFollowedIn.erase(it);
}

void ChannelTreeModel::memberInserted(const Channel *channel, int row)
{
    if (!m_batching)
        return;
    // An insertion at row 1 turns followed rows 1 and 3 into 2 and 4 and leaves 0 alone. The
    // channel's own entry, at -1, is below any row and stays.
    if (const auto it = m_firstFollowedIn.constFind(channel); it != m_firstFollowedIn.cend())
        for (std::size_t i = it.value(); i != NoNext; i = m_followed[i].next)
            if (m_followed[i].member >= row)
                ++m_followed[i].member;
}

void ChannelTreeModel::memberRemoved(const Channel *channel, int row)
{
    memberMoved(channel, row, nullptr, -1);
}

// To no channel: the member went.
void ChannelTreeModel::memberMoved(const Channel *from, int row, const Channel *to, int toRow)
{
    if (!m_batching)
        return;
    // Made room for in its new channel first, then taken along.
    if (to)
        memberInserted(to, toRow);
    const auto it = m_firstFollowedIn.find(from);
    if (it == m_firstFollowedIn.end())
        return;
    // Entries are unlinked first and attached to the new channel after the walk, because
    // followedIn may insert into the hash, where link may still be pointing.
    std::vector<std::size_t> taken;
    // Points to whichever slot names the current entry, the chain's head or the previous entry's
    // next, so taking one out is a single assignment. When row 4 leaves a channel with followed
    // rows 1, 4 and 5, 1 stays, 4 is taken and 5 becomes 4.
    std::size_t *link = &it.value();
    while (*link != NoNext) {
        const std::size_t i = *link;
        Followed &node = m_followed[i];
        if (node.member != row) {
            if (node.member > row)
                --node.member;
            link = &node.next;
            continue;
        }
        *link = node.next;
        taken.push_back(i);
    }
    for (std::size_t i : taken) {
        Followed &node = m_followed[i];
        node.channel = to;
        node.member = toRow;
        node.next = NoNext;
        // With no new channel the entry stays off any chain and its null channel tells endChanges
        // that the node is gone.
        if (to) {
            std::size_t &first = followedIn(to);
            node.next = first;
            first = i;
        }
    }
}

void ChannelTreeModel::beginUpdate()
{
    forgetNewcomers();
}

void ChannelTreeModel::forgetNewcomers()
{
    // A member is a newcomer while its update is the current one: a new number fades them all.
    ++m_update;
    // The number has already risen here, so a repaint set off by the signal finds no newcomers.
    if (std::exchange(m_hasNewcomers, false))
        Q_EMIT newcomersFaded();
}

void ChannelTreeModel::setWatched(const QStringList &callsigns)
{
    // A set drops duplicates and order, so the same callsigns listed differently count as no
    // change.
    QSet<QString> watched(callsigns.cbegin(), callsigns.cend());
    if (watched == m_watched)
        return;
    // Only the members whose mark changes are announced: a watch list of any size costs a look
    // at each member, not a repaint of the tree per callsign.
    const QSet<QString> changed = (watched - m_watched) + (m_watched - watched);
    // Replaced after the difference is taken and before the announcements, as views answer those
    // by reading the marks. Going from {A, B} to {B, C} announces A and C.
    m_watched = std::move(watched);
    const QList<int> roles{Qt::DecorationRole, WatchedRole};
    for (const auto &channel : m_channels) {
        const QModelIndex parent = createIndex(channel->row, 0);
        for (qsizetype m = 0; m < channel->members.size(); ++m) {
            // Compared by displayed text, as data() does for the mark, not by the bytes received.
            if (!changed.contains(textFromWire(channel->members.at(m))))
                continue;
            const QModelIndex member = index(int(m), 0, parent);
            Q_EMIT dataChanged(member, member, roles);
        }
    }
}

// Restores the rule that a node's row equals its place in the vector. Rows before the given one
// are taken to be right already, so callers pass the first place that shifted.
void ChannelTreeModel::renumberFrom(std::size_t row)
{
    for (; row < m_channels.size(); ++row)
        m_channels[row]->row = int(row);
}
