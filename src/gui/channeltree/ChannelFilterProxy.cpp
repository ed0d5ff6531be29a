// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/ChannelFilterProxy.h"

#include <algorithm>

#include "gui/channeltree/ChannelTreeModel.h"
#include "gui/channeltree/EventLoopSlice.h"

namespace {

// Nodes looked at between two looks at the clock.
constexpr int NodesPerLook = 256;
// Channels added at the end with at least this many members are looked at over the next turns
// rather than at once.
constexpr qsizetype NodesPerAppending = 4096;

// Folds A to Z alone and leaves other bytes as they are, whatever the locale.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// m_ascii stays empty when the text has a character beyond ASCII, and operator() takes that as the
// sign to compare strings instead of bytes.
FilterMatch::FilterMatch(const QString &text) : m_text(text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        for (char c : text.toLatin1())
            m_ascii.append(asciiLower(c));
}

bool FilterMatch::operator()(const QByteArray &wire) const
{
    if (m_text.isEmpty())
        return true;
    // With ASCII on both sides the bytes are searched where they lie, without building a QString
    // for each node.
    if (!m_ascii.isEmpty()) {
        const qsizetype size = wire.size();
        const char *bytes = wire.constData();
        bool ascii = true;
        for (qsizetype i = 0; ascii && i < size; ++i)
            ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
        // Case folding maps some letters beyond ASCII to ASCII ones: those texts are compared
        // as strings.
        if (ascii) {
            const qsizetype length = m_ascii.size();
            const char *needle = m_ascii.constData();
            // A needle longer than the text never enters this loop and so does not match. Looking
            // for "ab" in "xAB", position 0 fails on the x and position 1 matches after folding.
            for (qsizetype at = 0; at + length <= size; ++at) {
                qsizetype i = 0;
                while (i < length && asciiLower(bytes[at + i]) == needle[i])
                    ++i;
                if (i == length)
                    return true;
            }
            return false;
        }
    }
    return ChannelTreeModel::textFromWire(wire).contains(m_text, Qt::CaseInsensitive);
}

ChannelFilterProxy::ChannelFilterProxy(QObject *parent) : QAbstractProxyModel(parent)
{
    // A zero interval fires whenever the event loop comes round, so long work goes on in shares
    // between other events. The timers repeat until they are stopped.
    m_passTimer.setInterval(0);
    connect(&m_passTimer, &QTimer::timeout, this, &ChannelFilterProxy::passStep);
    m_appendTimer.setInterval(0);
    connect(&m_appendTimer, &QTimer::timeout, this, &ChannelFilterProxy::appendStep);
}

ChannelFilterProxy::~ChannelFilterProxy() = default;

// Drops all that was derived from the old source inside one reset: connections, both passes and
// the rows shown. With m_ready false the proxy has no rows until a first pass is applied. A model
// that is not a ChannelTreeModel counts as none.
void ChannelFilterProxy::setSourceModel(QAbstractItemModel *model)
{
    beginResetModel();
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_passTimer.stop();
    m_pass.reset();
    m_appendTimer.stop();
    m_appending.reset();
    m_shown = {};
    m_rowOf.clear();
    m_ready = false;
    m_tree = qobject_cast<const ChannelTreeModel *>(model);
    // Connected before the base class connects its own: when it tells of the rows' change,
    // this proxy has followed it already.
    if (m_tree) {
        const auto *tree = m_tree;
        m_connections << connect(tree, &QAbstractItemModel::rowsInserted, this,
                                 [this](const QModelIndex &parent, int first, int last) {
                                     if (parent.isValid())
                                         membersInserted(parent.row(), first, last);
                                     else
                                         channelsInserted(first, last);
                                 })
                      << connect(tree, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                 &ChannelFilterProxy::aboutToRemove)
                      << connect(tree, &QAbstractItemModel::rowsRemoved, this,
                                 &ChannelFilterProxy::removed)
                      << connect(tree, &QAbstractItemModel::rowsAboutToBeMoved, this,
                                 &ChannelFilterProxy::aboutToMove)
                      << connect(tree, &QAbstractItemModel::rowsMoved, this,
                                 &ChannelFilterProxy::moved)
                      << connect(tree, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                 &ChannelFilterProxy::aboutToChangeLayout)
                      << connect(tree, &QAbstractItemModel::layoutChanged, this,
                                 [this] { layoutChangedInModel(true); })
                      << connect(tree, &QAbstractItemModel::modelAboutToBeReset, this,
                                 &ChannelFilterProxy::aboutToChangeLayout)
                      << connect(tree, &QAbstractItemModel::modelReset, this,
                                 [this] { layoutChangedInModel(false); })
                      << connect(tree, &QAbstractItemModel::dataChanged, this,
                                 &ChannelFilterProxy::dataChangedInModel);
    }
    QAbstractProxyModel::setSourceModel(m_tree ? model : nullptr);
    endResetModel();
    // Started after the reset has ended, because a small tree's pass finishes inside this call and
    // emits layout signals, which must not fall within a reset.
    if (m_tree)
        startPass();
}

void ChannelFilterProxy::setFilterText(const QString &text)
{
    if (text == m_text)
        return;
    // Until the new pass is whole, the rows shown remain those of m_applied, so the two filters
    // can differ for a while.
    m_text = text;
    if (m_tree)
        startPass();
}

// The first share of the pass at once: a small tree is filtered before the call returns.
void ChannelFilterProxy::startPass()
{
    // Replacing the pass drops one under way for an earlier text, along with what it had found.
    m_pass = Pass{FilterMatch(m_text), 0, {}, 0};
    passStep();
}

void ChannelFilterProxy::passStep()
{
    if (!m_pass) {
        m_passTimer.stop();
        return;
    }
    const EventLoopSlice slice;
    // Out of time: the timer calls again, and the pass goes on from the channel it had come to.
    if (!runPass(*m_pass, &slice)) {
        m_passTimer.start();
        return;
    }
    m_passTimer.stop();
    // The result is taken out and m_pass reset before apply() emits signals. A receiver may set
    // another text and start a new pass, which a reset afterwards would throw away.
    Shown shown = std::move(m_pass->shown);
    m_applied = m_pass->match;
    m_pass.reset();
    apply(std::move(shown));
}

// Looks at channels from pass.next on, and returns true once it has reached the end of the tree.
// Without a slice it runs to the end in one go. The row count is read anew on each call, so
// channels added at the end meanwhile are taken in.
bool ChannelFilterProxy::runPass(Pass &pass, const EventLoopSlice *slice) const
{
    const int count = m_tree->rowCount();
    int looked = 0;
    while (pass.next < count) {
        // lookAt() returns the nodes it saw, so one channel with 300 members brings on a look at
        // the clock, while 255 empty channels do not. A channel is not split between turns.
        looked += lookAt(pass.match, pass.next++, pass.shown);
        if (slice && looked >= NodesPerLook) {
            looked = 0;
            // When time runs out just after the last channel, the pass still counts as whole and
            // needs no further turn.
            if (!slice->hasTimeLeft())
                return pass.next >= count;
        }
    }
    return true;
}

// The rows a pass has gathered are tree row numbers, which a change in the tree can shift, so it
// starts again from row 0 with the same filter. The timer that passStep() left running carries it
// on.
void ChannelFilterProxy::restartPass()
{
    if (m_pass)
        m_pass = Pass{m_pass->match, 0, {}, 0};
}

void ChannelFilterProxy::appendStep()
{
    if (!m_appending) {
        m_appendTimer.stop();
        return;
    }
    const EventLoopSlice slice;
    if (runPass(*m_appending, &slice))
        showAppended();
}

// Finishes the look at the appended channels without a time limit, for callers that cannot wait
// for the timer.
void ChannelFilterProxy::flushAppending()
{
    if (!m_appending)
        return;
    runPass(*m_appending, nullptr);
    showAppended();
}

void ChannelFilterProxy::showAppended()
{
    m_appendTimer.stop();
    Shown added = std::move(m_appending->shown);
    m_appending.reset();
    // The appended channels have higher rows than those shown, so putting them last keeps
    // m_shown.channels ascending.
    insertShown(int(m_shown.channels.size()), std::move(added));
}

// A channel is shown when one of its members matches or its own text does; its own match does not
// bring in members that don't match. With three members of which only member 1 matches, the entry
// is {1} and the return value 4: the channel and its three members.
int ChannelFilterProxy::lookAt(const FilterMatch &match, int row, Shown &shown) const
{
    const ChannelTreeModel::Channel &channel = *m_tree->channelAt(row);
    std::vector<int> members;
    for (qsizetype m = 0; m < channel.members.size(); ++m)
        if (match(channel.members.at(m)))
            members.push_back(int(m));
    if (!members.empty() || match(channel.wire)) {
        shown.channels.push_back(row);
        shown.members.push_back(std::move(members));
    }
    return 1 + int(channel.members.size());
}

// place is a position among the channels shown, not a tree row. m_rowOf must already have entries
// for the added channels, since the renumbering writes to them.
void ChannelFilterProxy::insertShown(int place, Shown added)
{
    if (added.channels.empty())
        return;
    beginInsertRows({}, place, place + int(added.channels.size()) - 1);
    m_shown.channels.insert(m_shown.channels.begin() + place, added.channels.begin(),
                            added.channels.end());
    m_shown.members.insert(m_shown.members.begin() + place,
                           std::make_move_iterator(added.members.begin()),
                           std::make_move_iterator(added.members.end()));
    renumberFrom(std::size_t(place));
    endInsertRows();
}

void ChannelFilterProxy::apply(Shown shown)
{
    // The pass looked at every channel, those added at the end too.
    m_appendTimer.stop();
    m_appending.reset();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    // The persistent indexes are turned into tree indexes while m_shown still holds the old rows,
    // and back again once the new rows stand. This is how the view's current and open nodes
    // survive a new text; nodes now hidden become invalid.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList sources;
    sources.reserve(from.size());
    for (const QModelIndex &index : from)
        sources.append(mapToSource(index));
    m_shown = std::move(shown);
    // One entry for each channel of the tree, -1 if hidden. With five channels of which 1 and 4
    // are shown, it becomes {-1, 0, -1, -1, 1}.
    m_rowOf.assign(std::size_t(m_tree->rowCount()), -1);
    renumberFrom(0);
    m_ready = true;
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &source : std::as_const(sources))
        to.append(mapFromSource(source));
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    // Emitted last, when the new rows can be asked for: showFiltered() maps indexes and counts
    // rows at once.
    Q_EMIT filterApplied();
}

QModelIndex ChannelFilterProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0 || row >= rowCount(parent))
        return {};
    // A channel's index carries no pointer, a member's carries its Channel. parent(), rowCount()
    // and mapToSource() tell the two levels apart by this.
    if (!parent.isValid())
        return createIndex(row, 0);
    return createIndex(row, 0,
                       const_cast<ChannelTreeModel::Channel *>(
                           m_tree->channelAt(m_shown.channels.at(std::size_t(parent.row())))));
}

QModelIndex ChannelFilterProxy::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    const auto *channel = static_cast<const ChannelTreeModel::Channel *>(child.internalPointer());
    // The row is looked up afresh through channel->row, so a member's index need not change when
    // its channel moves. For a hidden channel the row is -1, which makes the index invalid.
    return createIndex(shownRow(channel->row), 0);
}

int ChannelFilterProxy::rowCount(const QModelIndex &parent) const
{
    if (!m_ready)
        return 0;
    if (!parent.isValid())
        return int(m_shown.channels.size());
    // Members have no children, and no channel has any before the first pass is applied.
    if (parent.column() != 0 || parent.internalPointer())
        return 0;
    return int(m_shown.members.at(std::size_t(parent.row())).size());
}

int ChannelFilterProxy::columnCount(const QModelIndex &) const
{
    return 1;
}

// A channel shown for its own text alone has no children here, even when it has members in the
// tree.
bool ChannelFilterProxy::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QModelIndex ChannelFilterProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !m_ready)
        return {};
    if (!proxyIndex.internalPointer()) {
        // An index from before a change may point past the rows shown now; it maps to nothing.
        if (std::size_t(proxyIndex.row()) >= m_shown.channels.size())
            return {};
        return m_tree->index(m_shown.channels[std::size_t(proxyIndex.row())], 0);
    }
    const auto *channel =
        static_cast<const ChannelTreeModel::Channel *>(proxyIndex.internalPointer());
    const int row = shownRow(channel->row);
    if (row < 0)
        return {};
    const std::vector<int> &members = m_shown.members[std::size_t(row)];
    if (std::size_t(proxyIndex.row()) >= members.size())
        return {};
    return m_tree->index(members[std::size_t(proxyIndex.row())], 0, m_tree->index(channel->row, 0));
}

QModelIndex ChannelFilterProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || !m_ready || sourceIndex.model() != m_tree)
        return {};
    const QModelIndex sourceParent = sourceIndex.parent();
    if (!sourceParent.isValid()) {
        const int row = shownRow(sourceIndex.row());
        return row < 0 ? QModelIndex() : createIndex(row, 0);
    }
    const int channelRow = shownRow(sourceParent.row());
    if (channelRow < 0)
        return {};
    const std::vector<int> &members = m_shown.members[std::size_t(channelRow)];
    // placeOf() gives the next greater entry, or the end, when the row is hidden, so both are
    // checked. With members {2, 5} and row 3 it gives place 1, which holds 5, so the member is
    // hidden.
    const int place = placeOf(members, sourceIndex.row());
    if (std::size_t(place) >= members.size() || members[std::size_t(place)] != sourceIndex.row())
        return {};
    // Relies on the tree's member indexes carrying the same Channel pointer that index() uses;
    // otherwise two indexes of one node would not be equal.
    return createIndex(place, 0, sourceIndex.internalPointer());
}

int ChannelFilterProxy::shownRow(int channel) const
{
    return channel >= 0 && std::size_t(channel) < m_rowOf.size() ? m_rowOf[std::size_t(channel)]
                                                                 : -1;
}

// The first place whose entry is not below row; rows must be ascending. In {2, 5, 9}, 5 gives 1, 6
// gives 2 and 10 gives 3. The places of first and last + 1 thus enclose the shown part of a tree
// range.
int ChannelFilterProxy::placeOf(const std::vector<int> &rows, int row)
{
    return int(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
}

// Writes entries of shown channels only. A channel taken out of m_shown must have its entry set to
// -1, or removed, by the caller.
void ChannelFilterProxy::renumberFrom(std::size_t place)
{
    for (; place < m_shown.channels.size(); ++place)
        m_rowOf[std::size_t(m_shown.channels[place])] = int(place);
}

// Uses m_applied and not m_text, as the rows shown belong to the last filter applied, even while a
// pass for a newer text is under way.
bool ChannelFilterProxy::channelMatches(int channel) const
{
    return m_applied(m_tree->channelAt(channel)->wire);
}

// last is included; a last below first, as for a channel without members, gives an empty list.
std::vector<int> ChannelFilterProxy::matchingMembers(int channel, int first, int last) const
{
    const QList<QByteArray> &members = m_tree->channelAt(channel)->members;
    std::vector<int> rows;
    for (int m = first; m <= last; ++m)
        if (m_applied(members.at(m)))
            rows.push_back(m);
    return rows;
}

// The channel must not be shown yet, or it would be listed twice. An empty list is allowed:
// aboutToMove() makes room for arriving members this way.
void ChannelFilterProxy::showChannel(int channel, std::vector<int> members)
{
    Shown added;
    added.channels.push_back(channel);
    added.members.push_back(std::move(members));
    insertShown(placeOf(m_shown.channels, channel), std::move(added));
}

// A channel left without members stays if its own text matches. This emits a removal of its own,
// so callers must have ended theirs first.
void ChannelFilterProxy::hideIfEmpty(int channel)
{
    const int row = shownRow(channel);
    if (row < 0 || !m_shown.members[std::size_t(row)].empty() || channelMatches(channel))
        return;
    beginRemoveRows({}, row, row);
    m_shown.channels.erase(m_shown.channels.begin() + row);
    m_shown.members.erase(m_shown.members.begin() + row);
    m_rowOf[std::size_t(channel)] = -1;
    renumberFrom(std::size_t(row));
    endRemoveRows();
}

void ChannelFilterProxy::channelsInserted(int first, int last)
{
    // Channels added past the point a pass has come to are still ahead of it.
    if (m_pass && first < m_pass->next)
        restartPass();
    if (!m_ready)
        return;
    const int count = last - first + 1;
    // m_rowOf still has the size from before the insertion, so first equals it just when the
    // channels come at the end: with 10 channels, a batch 10 to 12 does. Once a batch is being
    // looked at over several turns, later ones join it even if small, which keeps the order.
    if (std::size_t(first) == m_rowOf.size() && (m_appending || manyNodes(first, last))) {
        m_rowOf.resize(m_rowOf.size() + std::size_t(count), -1);
        // A pass already there needs no change, as runPass() reads the new row count by itself.
        // Until it is done, the added channels have -1 and stay hidden.
        if (!m_appending)
            m_appending = Pass{m_applied, first, {}, first};
        m_appendTimer.start();
        return;
    }
    flushAppending();
    const int place = placeOf(m_shown.channels, first);
    // Shown channels behind the new ones move up first. With {1, 4} shown and two channels
    // inserted at 3, this gives {1, 6}, and any new matches go in between at place 1.
    for (std::size_t i = std::size_t(place); i < m_shown.channels.size(); ++i)
        m_shown.channels[i] += count;
    // The entries behind first move along with their channels and keep their values, so nothing
    // needs renumbering when no new channel matches.
    m_rowOf.insert(m_rowOf.begin() + first, std::size_t(count), -1);
    Shown added;
    for (int channel = first; channel <= last; ++channel)
        lookAt(m_applied, channel, added);
    insertShown(place, std::move(added));
}

// Stops counting at the limit, so a huge batch costs no more than a middling one. A single channel
// with 4095 members already reaches it, as the channel counts too.
bool ChannelFilterProxy::manyNodes(int first, int last) const
{
    qsizetype nodes = 0;
    for (int channel = first; channel <= last && nodes < NodesPerAppending; ++channel)
        nodes += 1 + m_tree->channelAt(channel)->members.size();
    return nodes >= NodesPerAppending;
}

void ChannelFilterProxy::membersInserted(int channel, int first, int last)
{
    restartPass();
    if (!m_ready)
        return;
    flushAppending();
    const int count = last - first + 1;
    std::vector<int> added = matchingMembers(channel, first, last);
    const int row = shownRow(channel);
    // A hidden channel had no matching member before, so the matches among the new ones are its
    // whole list.
    if (row < 0) {
        if (!added.empty())
            showChannel(channel, std::move(added));
        return;
    }
    std::vector<int> &members = m_shown.members[std::size_t(row)];
    const int place = placeOf(members, first);
    // The tree rows behind the insertion change even when no new member matches, so this comes
    // before the early return. The proxy's own rows stay put and need no signal for it.
    for (std::size_t i = std::size_t(place); i < members.size(); ++i)
        members[i] += count;
    if (added.empty())
        return;
    beginInsertRows(createIndex(row, 0), place, place + int(added.size()) - 1);
    members.insert(members.begin() + place, added.begin(), added.end());
    endInsertRows();
}

void ChannelFilterProxy::aboutToRemove(const QModelIndex &parent, int first, int last)
{
    m_removing = false;
    if (!m_ready)
        return;
    // Channels added at the end and going all together (a refresh takes the tree away) need
    // no look.
    if (m_appending && !parent.isValid() && first <= m_appending->start &&
        last == m_tree->rowCount() - 1) {
        // These channels were not yet announced as rows of the proxy, so dropping their pass takes
        // nothing from the view.
        m_appendTimer.stop();
        m_appending.reset();
    }
    // Other appended channels are finished now, while the tree still holds the rows that their
    // numbers mean.
    flushAppending();
    const int row = parent.isValid() ? shownRow(parent.row()) : -1;
    if (parent.isValid() && row < 0)
        return;
    const std::vector<int> &rows =
        parent.isValid() ? m_shown.members[std::size_t(row)] : m_shown.channels;
    // The tree's range becomes a range of shown rows: with {2, 5, 9} shown and 4 to 9 going,
    // places 1 and 2 go.
    const int begin = placeOf(rows, first);
    const int end = placeOf(rows, last + 1);
    if (begin == end)
        return;
    beginRemoveRows(parent.isValid() ? createIndex(row, 0) : QModelIndex(), begin, end - 1);
    // Tells removed() that a removal was begun and has to be ended. The lists themselves change
    // there, after the tree's have.
    m_removing = true;
}

void ChannelFilterProxy::removed(const QModelIndex &parent, int first, int last)
{
    restartPass();
    if (!m_ready)
        return;
    const int count = last - first + 1;
    if (!parent.isValid()) {
        const int begin = placeOf(m_shown.channels, first);
        const int end = placeOf(m_shown.channels, last + 1);
        m_shown.channels.erase(m_shown.channels.begin() + begin, m_shown.channels.begin() + end);
        m_shown.members.erase(m_shown.members.begin() + begin, m_shown.members.begin() + end);
        // What stood behind the removed rows moves down. With {2, 5, 9} shown and 4 to 6 removed,
        // 5 is erased and 9 becomes 6. This is needed even when no removed channel was shown.
        for (std::size_t i = std::size_t(begin); i < m_shown.channels.size(); ++i)
            m_shown.channels[i] -= count;
        m_rowOf.erase(m_rowOf.begin() + first, m_rowOf.begin() + last + 1);
        renumberFrom(std::size_t(begin));
        if (std::exchange(m_removing, false))
            endRemoveRows();
        return;
    }
    const int row = shownRow(parent.row());
    if (row < 0)
        return;
    std::vector<int> &members = m_shown.members[std::size_t(row)];
    const int begin = placeOf(members, first);
    const int end = placeOf(members, last + 1);
    members.erase(members.begin() + begin, members.begin() + end);
    for (std::size_t i = std::size_t(begin); i < members.size(); ++i)
        members[i] -= count;
    if (std::exchange(m_removing, false))
        endRemoveRows();
    // Comes after endRemoveRows(), since hiding the channel is a second removal and the two must
    // not nest.
    hideIfEmpty(parent.row());
}

// The model moves members from one channel to another; a member shown stays shown, in a
// channel shown for it if it was not.
void ChannelFilterProxy::aboutToMove(const QModelIndex &from, int first, int last,
                                     const QModelIndex &to, int row)
{
    m_moving = false;
    // A move of whole channels is treated as a change of layout; moved() tests the same condition,
    // so that the two halves pair up.
    if (!from.isValid() || !to.isValid()) {
        aboutToChangeLayout();
        return;
    }
    if (!m_ready)
        return;
    flushAppending();
    if (shownRow(from.row()) < 0)
        return;
    const std::vector<int> *fromRows = &m_shown.members[std::size_t(shownRow(from.row()))];
    const int begin = placeOf(*fromRows, first);
    const int end = placeOf(*fromRows, last + 1);
    if (begin == end)
        return;
    // beginMoveRows() needs a parent to move to, so a hidden destination is shown first, with no
    // members. That insertion has to be over before the move begins.
    if (shownRow(to.row()) < 0)
        showChannel(to.row(), {});
    // Looked up again, because showing the destination may have pushed the source channel down a
    // row. begin and end are places within its members and still hold.
    const int fromRow = shownRow(from.row());
    const int toRow = shownRow(to.row());
    const int place = placeOf(m_shown.members[std::size_t(toRow)], row);
    // beginMoveRows() returns false for a move Qt does not allow, and then moved() must not call
    // endMoveRows().
    m_moving = beginMoveRows(createIndex(fromRow, 0), begin, end - 1, createIndex(toRow, 0), place);
}

void ChannelFilterProxy::moved(const QModelIndex &from, int first, int last, const QModelIndex &to,
                               int row)
{
    if (!from.isValid() || !to.isValid()) {
        layoutChangedInModel(true);
        return;
    }
    restartPass();
    if (!m_ready)
        return;
    const int count = last - first + 1;
    std::vector<int> movedRows;
    if (const int fromRow = shownRow(from.row()); fromRow >= 0) {
        std::vector<int> &members = m_shown.members[std::size_t(fromRow)];
        const int begin = placeOf(members, first);
        const int end = placeOf(members, last + 1);
        // Each member keeps its distance from the start of the moved range: with 3 to 6 moved to
        // row 10, shown members 3 and 5 become 10 and 12.
        for (int i = begin; i < end; ++i)
            movedRows.push_back(members[std::size_t(i)] - first + row);
        members.erase(members.begin() + begin, members.begin() + end);
        for (std::size_t i = std::size_t(begin); i < members.size(); ++i)
            members[i] -= count;
    }
    if (const int toRow = shownRow(to.row()); toRow >= 0) {
        std::vector<int> &members = m_shown.members[std::size_t(toRow)];
        const int place = placeOf(members, row);
        // The destination's members from row on make way for all the moved rows, hidden ones
        // included, before the shown ones go in.
        for (std::size_t i = std::size_t(place); i < members.size(); ++i)
            members[i] += count;
        members.insert(members.begin() + place, movedRows.begin(), movedRows.end());
    }
    if (std::exchange(m_moving, false))
        endMoveRows();
    // The source channel may have lost its last match. It is hidden only after the move has ended.
    hideIfEmpty(from.row());
}

// The model's rows change order (the refresh's sort), and the persistent indexes follow their
// nodes. Channels and members keep their texts: only the channels shown are looked at again.
void ChannelFilterProxy::aboutToChangeLayout()
{
    // Done while the tree is still in its old order, so that the lists taken below cover the
    // appended channels too.
    if (m_ready)
        flushAppending();
    Q_EMIT layoutAboutToBeChanged();
    m_layoutFrom = persistentIndexList();
    m_layoutSources.clear();
    // Kept as persistent indexes of the tree, which the tree itself moves to the new rows;
    // layoutChangedInModel() maps them back.
    for (const QModelIndex &index : std::as_const(m_layoutFrom))
        m_layoutSources.append(QPersistentModelIndex(mapToSource(index)));
    m_channelsBefore.clear();
    m_membersBefore.clear();
    if (!m_ready)
        return;
    m_channelsBefore.reserve(m_shown.channels.size());
    for (std::size_t i = 0; i < m_shown.channels.size(); ++i) {
        const ChannelTreeModel::Channel *channel = m_tree->channelAt(m_shown.channels[i]);
        // The channel's address identifies it across the change, while its row field will tell the
        // new place.
        m_channelsBefore.push_back(channel);
        const std::size_t from = m_membersBefore.size();
        for (int row : m_shown.members[i])
            m_membersBefore.push_back(channel->members.at(row).constData());
        // Sorted within each channel's own stretch, so that placeMembers() can search it by
        // halves. The order of rows is lost, but only membership matters there.
        std::sort(m_membersBefore.begin() + qptrdiff(from), m_membersBefore.end());
    }
}

void ChannelFilterProxy::layoutChangedInModel(bool sameNodes)
{
    restartPass();
    if (m_ready) {
        // After a reset the remembered channels may no longer exist, so they are not touched and
        // the whole tree is filtered again at once with m_applied.
        if (sameNodes) {
            // Each channel shown keeps its list of members shown, which keeps its length.
            std::vector<int> byRow(std::size_t(m_tree->rowCount()), -1);
            // Turns the order round: byRow gives, for each new tree row, the old place among the
            // shown channels, or -1.
            for (std::size_t i = 0; i < m_channelsBefore.size(); ++i)
                byRow[std::size_t(m_channelsBefore[i]->row)] = int(i);
            // Marks where each channel's stretch begins in m_membersBefore. Lists of 2, 0 and 3
            // members give 0, 2, 2, 5, so the third channel has 2 up to 5. It must be worked out
            // before the loop below moves the lists away.
            std::vector<std::size_t> offsets(m_channelsBefore.size() + 1, 0);
            for (std::size_t i = 0; i < m_channelsBefore.size(); ++i)
                offsets[i + 1] = offsets[i] + m_shown.members[i].size();
            Shown shown;
            shown.channels.reserve(m_channelsBefore.size());
            shown.members.reserve(m_channelsBefore.size());
            // Going through the rows upwards yields the channels in ascending order, without a
            // sort, as placeOf() requires.
            for (std::size_t row = 0; row < byRow.size(); ++row) {
                const int i = byRow[row];
                if (i < 0)
                    continue;
                std::vector<int> members = std::move(m_shown.members[std::size_t(i)]);
                const auto texts = m_membersBefore.cbegin();
                placeMembers(int(row), texts + qptrdiff(offsets[std::size_t(i)]),
                             texts + qptrdiff(offsets[std::size_t(i) + 1]), members);
                shown.channels.push_back(int(row));
                shown.members.push_back(std::move(members));
            }
            m_shown = std::move(shown);
        } else {
            Pass whole{m_applied, 0, {}, 0};
            runPass(whole, nullptr);
            m_shown = std::move(whole.shown);
        }
        m_rowOf.assign(std::size_t(m_tree->rowCount()), -1);
        renumberFrom(0);
    }
    m_channelsBefore.clear();
    m_membersBefore.clear();
    QModelIndexList to;
    to.reserve(m_layoutSources.size());
    // By now the tree has updated its persistent indexes, and m_shown and m_rowOf hold the new
    // rows, so both sides of the mapping agree. After a reset the sources are invalid, and so are
    // the results.
    for (const QPersistentModelIndex &source : std::as_const(m_layoutSources))
        to.append(mapFromSource(source));
    changePersistentIndexList(m_layoutFrom, to);
    m_layoutFrom.clear();
    m_layoutSources.clear();
    Q_EMIT layoutChanged();
}

// The members of a channel shown before its rows changed order, where they stand now: found by
// their texts' bytes, without comparing texts (the same number of members match as before);
// looked for by the filter when not all are found.
void ChannelFilterProxy::placeMembers(int channel, std::vector<const char *>::const_iterator begin,
                                      std::vector<const char *>::const_iterator end,
                                      std::vector<int> &rows) const
{
    const QList<QByteArray> &members = m_tree->channelAt(channel)->members;
    std::size_t found = 0;
    // rows comes in with its old length, which is the number of matches to find, and is
    // overwritten in ascending order. If two remembered texts now stand at rows 1 and 4, it
    // becomes {1, 4} and the loop ends there.
    for (qsizetype m = 0; m < members.size() && found < rows.size(); ++m)
        if (std::binary_search(begin, end, members.at(m).constData()))
            rows[found++] = int(m);
    // A text whose bytes now lie at another address is not found above, so a short count leads to
    // matching all members again.
    if (found != rows.size())
        rows = matchingMembers(channel, 0, int(members.size()) - 1);
}

void ChannelFilterProxy::dataChangedInModel(const QModelIndex &topLeft,
                                            const QModelIndex &bottomRight, const QList<int> &roles)
{
    // Passes the change on for shown rows; which rows are shown is not decided here.
    if (!m_ready || !topLeft.isValid())
        return;
    const QModelIndex parent = topLeft.parent();
    const int row = parent.isValid() ? shownRow(parent.row()) : -1;
    if (parent.isValid() && row < 0)
        return;
    const std::vector<int> &rows =
        parent.isValid() ? m_shown.members[std::size_t(row)] : m_shown.channels;
    // The range is cut down to what is shown: for tree rows 3 to 6 with {2, 5, 9} shown, only
    // proxy row 1 is reported. Hidden rows in between leave no gap, as shown rows are consecutive
    // in the proxy.
    const int begin = placeOf(rows, topLeft.row());
    const int end = placeOf(rows, bottomRight.row() + 1);
    if (begin == end)
        return;
    const QModelIndex shownParent = parent.isValid() ? createIndex(row, 0) : QModelIndex();
    Q_EMIT dataChanged(index(begin, 0, shownParent), index(end - 1, 0, shownParent), roles);
}
