#include "gui/channeltree/ChannelTree.h"

#include <algorithm>
#include <functional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtConcurrent>

#include "gui/EventLoopSlice.h"
#include "gui/TreeIcons.h"

namespace {

// The raw bytes of a node's text as the basestation sent them, for queries back to it.
constexpr int WireTextRole = Qt::UserRole;

const QString TreeHint = QStringLiteral("Double-Click Callsign to retrieve User "
                                        "Information\r\nRight-Click Channel name to join Channel");

// Members built between two looks at the clock.
constexpr qsizetype MembersPerStep = 128;

QByteArray wireText(const QTreeWidgetItem *node)
{
    return node->data(0, WireTextRole).toByteArray();
}

const QCollator &treeCollator()
{
    static const QCollator collator = [] {
        // Qt collates the C locale by code point; a word sort needs a real language.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

// Tree nodes sort by the locale's word order, case-sensitive. Each keeps its text apart from
// its data for that: the sort at the end of a refresh makes about five comparisons per node.
class TreeNode final : public QTreeWidgetItem
{
public:
    TreeNode(const QByteArray &wire, const QIcon &icon)
        : TreeNode(wire, ChannelTree::textFromWire(wire), icon)
    {}

    bool operator<(const QTreeWidgetItem &other) const override
    {
        if (other.type() == Type) {
            const auto &node = static_cast<const TreeNode &>(other);
            if (m_rank != NoRank && node.m_rank != NoRank)
                return m_rank < node.m_rank;
            return treeCollator().compare(m_text, node.m_text) < 0;
        }
        return treeCollator().compare(text(0), other.text(0)) < 0;
    }

    // A place in an order worked out apart, which a sort then follows instead of the texts.
    void setRank(int rank) { m_rank = rank; }
    static constexpr int NoRank = -1;

    static constexpr int Type = QTreeWidgetItem::UserType;

private:
    TreeNode(const QByteArray &wire, const QString &text, const QIcon &icon)
        : QTreeWidgetItem(QStringList{text}, Type), m_text(text)
    {
        setData(0, WireTextRole, wire);
        setIcon(0, icon);
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    QString m_text;
    int m_rank = NoRank;
};

// A node whose text the tree's width cuts short shows its whole text as its tooltip; the others
// leave the tooltip to the tree, which shows its hint.
class NodeTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid() || !isCut(view, option, index))
            return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        QToolTip::showText(event->globalPos(),
                           Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text, view,
                           view->visualRect(index), view->toolTipDuration());
        event->accept();
        return true;
    }

private:
    // Measured as the style lays out and elides the text when it draws the node.
    bool isCut(const QAbstractItemView *view, const QStyleOptionViewItem &option,
               const QModelIndex &index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    }
};

// Where a node goes among sorted siblings: after those that are not greater.
template <typename At> int sortedPosition(const QTreeWidgetItem &node, int count, At at)
{
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (node < *at(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace

ChannelTree::ChannelTree(QTreeWidget &view, QObject *parent) : QObject(parent), m_view(view)
{
    m_view.setAccessibleName(tr("Channels"));
    // The selection shows only while the tree has the focus.
    QPalette palette = m_view.palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Inactive, QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Inactive, QPalette::Text));
    m_view.setPalette(palette);
    m_view.setToolTip(TreeHint);
    m_view.setToolTipDuration(5000);
    m_view.setStatusTip(QString(TreeHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_view.setItemDelegate(new NodeTextDelegate(&m_view));
    // Double-clicks and Enter are taken from the events: the tree's own activation follows the
    // desktop, which may activate on a single click, and ignores empty space.
    m_view.installEventFilter(this);
    m_view.viewport()->installEventFilter(this);
    connect(&m_view, &QTreeWidget::currentItemChanged, this, &ChannelTree::currentNodeChanged);
    connect(&m_view, &QWidget::customContextMenuRequested, this, &ChannelTree::showMenu);

    // Deleting the previous nodes takes a core only while nothing else wants it.
    m_discardPool.setMaxThreadCount(1);
    m_discardPool.setThreadPriority(QThread::IdlePriority);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &ChannelTree::fillStep);
    m_mergeTimer.setInterval(0);
    connect(&m_mergeTimer, &QTimer::timeout, this, &ChannelTree::mergeStep);
}

ChannelTree::~ChannelTree()
{
    m_discardedBefore.waitForFinished();
    m_discarding.waitForFinished();
}

QString ChannelTree::textFromWire(const QByteArray &wireText)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(wireText);
    return decoder.hasError() ? QString::fromLatin1(wireText) : text;
}

bool ChannelTree::eventFilter(QObject *watched, QEvent *event)
{
    const bool atView = watched == &m_view;
    const bool atViewport = watched == m_view.viewport();
    if (!atView && !atViewport)
        return QObject::eventFilter(watched, event);
    // While a merge runs, the tree takes no input.
    if (m_merging && event->type() >= QEvent::MouseButtonPress &&
        event->type() <= QEvent::KeyRelease)
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_lastClick.start();
        break;
    case QEvent::MouseButtonDblClick:
        m_lastClick.start();
        // A double-click anywhere in the tree, on a node or on empty space, is for the selected
        // member; the press before it has already selected the node under the pointer.
        if (atViewport && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Q_EMIT memberChosen();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // The copy key copies the current node's text. It claims the key before any shortcut
        // of the window sees it, and only while the tree has the focus: the member fields keep
        // their own copy.
        if (atView && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                copyCurrentName();
            return true;
        }
        // Enter on a member looks it up as a double-click does.
        if (atView && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                Q_EMIT memberChosen();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ChannelTree::beginFill()
{
    abandonFill();
    m_boldNodes.clear();
    // Taken out of the tree at once, the old nodes are plain memory: another thread deletes them,
    // which took a frame on this one. A tree may wait its turn behind the one being deleted;
    // only a third makes this thread wait, or delete the oldest itself, as the discard thread
    // runs only when no other wants the core.
    m_discardedBefore.waitForFinished();
    QList<QTreeWidgetItem *> old = m_view.invisibleRootItem()->takeChildren();
    if (!old.isEmpty())
        m_discardedBefore = std::exchange(
            m_discarding,
            QtConcurrent::run(&m_discardPool, [old = std::move(old)] { qDeleteAll(old); }));
}

void ChannelTree::addBlock(const ChannelBlock &block)
{
    m_arrived.append(block);
    m_fillTimer.start();
}

void ChannelTree::endFill()
{
    m_fillEnding = true;
    m_fillTimer.start();
}

void ChannelTree::abandonFill()
{
    m_fillTimer.stop();
    m_arrived.clear();
    m_nextArrived = 0;
    m_filling = nullptr;
    m_fillEnding = false;
    m_sorting = false;
    m_nextSorted = 0;
    m_memberSort.clear();
}

// One turn's share of the fill: the channels that arrived, in report order, a few milliseconds'
// worth at a time. The turns after the last of them sort the members and then the channels,
// and end the fill; the view has shown the tree in report order before.
void ChannelTree::fillStep()
{
    if (m_nextArrived < m_arrived.size()) {
        insertSlice();
        if (m_nextArrived == m_arrived.size()) {
            m_arrived.clear();
            m_nextArrived = 0;
        }
        return;
    }
    Q_EMIT blocksInserted();
    if (!m_fillEnding) {
        m_fillTimer.stop();
        return;
    }
    if (!m_sorting) {
        m_sorting = true;
        Q_EMIT sortingStarted();
    }
    // Each channel's members, a slice at a time, then the channels in one go in a turn of
    // their own: with the last members' slice it took a frame.
    if (m_nextSorted < m_view.topLevelItemCount()) {
        const EventLoopSlice slice;
        while (m_nextSorted < m_view.topLevelItemCount() && slice.hasTimeLeft()) {
            if (sortMembersStep(m_view.topLevelItem(m_nextSorted)))
                ++m_nextSorted;
            // Putting a large channel's members in place is a long step: it starts a turn.
            else if (m_memberSort.isSorted())
                break;
        }
        return;
    }
    finishFill();
}

void ChannelTree::insertSlice()
{
    const EventLoopSlice slice;
    const QIcon channelIcon = TreeIcons().channel();
    const QIcon memberIcon = TreeIcons().member();
    // Channels are built apart from the tree and added together: each addition makes the view
    // lay out its rows again.
    QList<QTreeWidgetItem *> channels;
    while (m_nextArrived < m_arrived.size() && slice.hasTimeLeft()) {
        const ChannelBlock &block = m_arrived.at(m_nextArrived);
        if (!m_filling) {
            m_filling = new TreeNode(block.name, channelIcon);
            m_nextMember = 0;
            channels.append(m_filling);
        }
        const qsizetype end = std::min(block.members.size(), m_nextMember + MembersPerStep);
        QList<QTreeWidgetItem *> members;
        members.reserve(end - m_nextMember);
        for (qsizetype m = m_nextMember; m < end; ++m)
            members.append(new TreeNode(block.members.at(m), memberIcon));
        m_filling->addChildren(members);
        m_nextMember = end;
        if (end == block.members.size()) {
            m_filling = nullptr;
            ++m_nextArrived;
        }
    }
    m_view.addTopLevelItems(channels);
}

// A step of sorting a channel's members; true when they are sorted. A channel of a few hundred
// members is one step. A larger one is sorted as a list apart, in runs and then merges of
// runs, each a step, and its members are put in that order at the end.
bool ChannelTree::sortMembersStep(QTreeWidgetItem *channel)
{
    if (!m_memberSort.isActive()) {
        if (channel->childCount() <= SteppedSort::RunLength) {
            channel->sortChildren(0, Qt::AscendingOrder);
            return true;
        }
        QList<QTreeWidgetItem *> members;
        members.reserve(channel->childCount());
        for (int m = 0; m < channel->childCount(); ++m)
            members.append(channel->child(m));
        m_memberSort.start(std::move(members));
    }
    if (!m_memberSort.isSorted()) {
        m_memberSort.step();
        return false;
    }
    // The members take their places by the tree's own sort, which then compares their places
    // in the merged list alone: taking 20,000 members out to put them back took most of a frame.
    const QList<QTreeWidgetItem *> &sorted = m_memberSort.nodes();
    for (qsizetype i = 0; i < sorted.size(); ++i)
        static_cast<TreeNode *>(sorted[i])->setRank(int(i));
    channel->sortChildren(0, Qt::AscendingOrder);
    for (QTreeWidgetItem *member : sorted)
        static_cast<TreeNode *>(member)->setRank(TreeNode::NoRank);
    m_memberSort.clear();
    return true;
}

void ChannelTree::finishFill()
{
    abandonFill();
    m_view.setUpdatesEnabled(false);
    // The members are sorted by now.
    m_view.invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
    if (!m_watched.isEmpty())
        markWatchedNodes();
    m_view.setCurrentItem(m_view.topLevelItem(0));
    m_view.setUpdatesEnabled(true);
#ifdef __GLIBC__
    // Two trees lived side by side during the refresh, and the allocator keeps what the old one
    // freed for reuse. Given back to the system once the old tree is deleted, which this task
    // follows on the one discard thread. No refresh waits for it.
    m_discardPool.start([] { malloc_trim(0); });
#endif
    Q_EMIT fillFinished();
}

std::optional<TreeNodeValue> ChannelTree::currentNode() const
{
    const QTreeWidgetItem *node = m_view.currentItem();
    if (!node)
        return std::nullopt;
    if (const QTreeWidgetItem *channel = node->parent())
        return TreeNodeValue{wireText(channel), wireText(node), node->text(0), true};
    return TreeNodeValue{wireText(node), {}, node->text(0), false};
}

ChannelList ChannelTree::channels() const
{
    ChannelList result;
    result.reserve(m_view.topLevelItemCount());
    for (int c = 0; c < m_view.topLevelItemCount(); ++c) {
        const QTreeWidgetItem *channel = m_view.topLevelItem(c);
        ChannelEntry entry{wireText(channel), {}};
        entry.members.reserve(channel->childCount());
        for (int m = 0; m < channel->childCount(); ++m)
            entry.members.append(wireText(channel->child(m)));
        result.append(std::move(entry));
    }
    return result;
}

qsizetype ChannelTree::channelCount() const
{
    return m_view.topLevelItemCount();
}

QTreeWidgetItem *ChannelTree::findMember(const QByteArray &channel,
                                         const QByteArray &callsign) const
{
    for (int c = 0; c < m_view.topLevelItemCount(); ++c) {
        QTreeWidgetItem *node = m_view.topLevelItem(c);
        if (wireText(node) != channel)
            continue;
        for (int m = 0; m < node->childCount(); ++m)
            if (wireText(node->child(m)) == callsign)
                return node->child(m);
    }
    return nullptr;
}

bool ChannelTree::selectMember(const QByteArray &channel, const QByteArray &callsign)
{
    QTreeWidgetItem *member = findMember(channel, callsign);
    if (!member)
        return false;
    m_view.setCurrentItem(member);
    m_view.scrollToItem(member);
    return true;
}

std::optional<QString> ChannelTree::selectCurrentChannel()
{
    QTreeWidgetItem *node = m_view.currentItem();
    if (!node)
        return std::nullopt;
    if (node->parent()) {
        node = node->parent();
        m_view.setCurrentItem(node);
    }
    return node->text(0);
}

void ChannelTree::copyCurrentName() const
{
    if (const QTreeWidgetItem *node = m_view.currentItem())
        QGuiApplication::clipboard()->setText(node->text(0));
}

void ChannelTree::expandAll()
{
    expandOrCollapseAll(true);
}

void ChannelTree::collapseAll()
{
    expandOrCollapseAll(false);
}

void ChannelTree::expandOrCollapseAll(bool expand)
{
    m_view.setUpdatesEnabled(false);
    if (expand)
        m_view.expandAll();
    else
        m_view.collapseAll();
    if (QTreeWidgetItem *node = m_view.currentItem()) {
        // A member hidden by the collapse hands the selection to its channel, which stays in
        // sight, instead of reopening it.
        if (!expand && node->parent()) {
            node = node->parent();
            m_view.setCurrentItem(node);
        }
        m_view.scrollToItem(node, QAbstractItemView::PositionAtTop);
    }
    m_view.setUpdatesEnabled(true);
}

void ChannelTree::showMenu(const QPoint &position)
{
    if (QTreeWidgetItem *node = m_view.itemAt(position))
        m_view.setCurrentItem(node);
    Q_EMIT menuRequested(m_view.viewport()->mapToGlobal(position));
}

void ChannelTree::selectNode(QTreeWidgetItem *node)
{
    if (QTreeWidgetItem *parent = node->parent())
        parent->setExpanded(true);
    m_view.setCurrentItem(node);
    m_view.scrollToItem(node);
}

qsizetype ChannelTree::selectMatches(const TreeSearch &search)
{
    qsizetype count = 0;
    for (QTreeWidgetItemIterator it(&m_view); *it; ++it) {
        if (search.matches((*it)->text(0))) {
            ++count;
            selectNode(*it);
        }
    }
    return count;
}

qsizetype ChannelTree::countMatches(const TreeSearch &search) const
{
    return search.matchingNodes(&m_view).size();
}

void ChannelTree::selectNextMatch(const TreeSearch &search, bool forward)
{
    if (QTreeWidgetItem *node = search.nextMatch(&m_view, m_view.currentItem(), forward))
        selectNode(node);
}

void ChannelTree::setWatched(const QStringList &callsigns)
{
    m_watched = callsigns;
    markWatchedNodes();
}

bool ChannelTree::isWatched(const QString &text) const
{
    return m_watched.contains(text);
}

void ChannelTree::markWatchedNodes()
{
    for (int c = 0; c < m_view.topLevelItemCount(); ++c) {
        QTreeWidgetItem *channel = m_view.topLevelItem(c);
        for (int m = 0; m < channel->childCount(); ++m) {
            QTreeWidgetItem *member = channel->child(m);
            member->setIcon(0, isWatched(member->text(0)) ? TreeIcons().memberMarked()
                                                          : TreeIcons().member());
        }
    }
}

bool ChannelTree::isUserAtTree() const
{
    if (QApplication::activePopupWidget())
        return true;
    if (m_lastClick.isValid() && m_lastClick.elapsed() <= QApplication::doubleClickInterval())
        return true;
    if (m_view.window()->isMinimized() || !m_view.isVisible())
        return false;
    return m_view.viewport()->underMouse() ||
           m_view.rect().contains(m_view.mapFromGlobal(QCursor::pos()));
}

void ChannelTree::setStale(bool stale)
{
    if (stale == m_stale)
        return;
    m_stale = stale;
    if (!stale) {
        m_view.setPalette(m_freshPalette);
        return;
    }
    // Greyed like a disabled tree, but the user can still select, look up and join.
    m_freshPalette = m_view.palette();
    QPalette old = m_freshPalette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        old.setColor(group, QPalette::Text, old.color(QPalette::Disabled, QPalette::Text));
    m_view.setPalette(old);
}

// The merge changes the tree over a few turns of the event loop, a slice of work in each:
// first what goes, then what comes, then the view is put back where it was.
void ChannelTree::startMerge(const TreeMerge &merge)
{
    endMerge();
    Merging merging;
    merging.merged = merge.channels;
    merging.channels.reserve(m_view.topLevelItemCount());
    for (int c = 0; c < m_view.topLevelItemCount(); ++c)
        merging.channels.append(m_view.topLevelItem(c));

    // The nodes that go: channels not kept, and members not kept in the channels that are.
    QSet<QTreeWidgetItem *> going;
    QList<bool> channelKept(merging.channels.size(), false);
    for (const MergedChannel &merged : merge.channels) {
        if (merged.previous < 0)
            continue;
        channelKept[merged.previous] = true;
        QTreeWidgetItem *channel = merging.channels.at(merged.previous);
        QList<bool> memberKept(channel->childCount(), false);
        for (const MergedMember &member : merged.members)
            if (member.previous >= 0)
                memberKept[member.previous] = true;
        for (int m = 0; m < channel->childCount(); ++m)
            if (!memberKept.at(m))
                going.insert(channel->child(m));
    }
    for (int c = 0; c < merging.channels.size(); ++c)
        if (!channelKept.at(c))
            going.insert(merging.channels.at(c));
    const auto goes = [&going](const QTreeWidgetItem *node) {
        return going.contains(const_cast<QTreeWidgetItem *>(node)) ||
               (node->parent() && going.contains(node->parent()));
    };

    // The row at the top of the view stays there, or the first one below it that stays.
    merging.anchor = m_view.itemAt(0, 0);
    while (merging.anchor && goes(merging.anchor))
        merging.anchor = m_view.itemBelow(merging.anchor);
    merging.anchorTop = merging.anchor ? m_view.visualItemRect(merging.anchor).top() : 0;

    // A selected node that goes hands the selection on before it goes, so the tree does not
    // pick one of its own. A member that changed channel is selected where it is now.
    QTreeWidgetItem *current = m_view.currentItem();
    if (current && goes(current)) {
        QTreeWidgetItem *parent = current->parent();
        if (parent) {
            const QByteArray callsign = wireText(current);
            const QByteArray from = wireText(parent);
            for (const MemberChange &moved : merge.moved)
                if (moved.callsign == callsign && moved.previousChannel == from)
                    merging.follow = std::make_pair(moved.channel, callsign);
        }
        if (!merging.follow && parent && !goes(parent))
            m_view.setCurrentItem(parent);
        else
            m_view.setCurrentItem(nullptr);
    }

    merging.updates = m_view.updatesEnabled();
    m_view.setUpdatesEnabled(false);
    for (QTreeWidgetItem *node : std::as_const(m_boldNodes))
        node->setData(0, Qt::FontRole, QVariant());
    m_boldNodes.clear();

    for (QTreeWidgetItem *node : std::as_const(going))
        if (!node->parent() || !going.contains(node->parent()))
            merging.going.append(node);
    merging.bold = m_view.font();
    merging.bold.setBold(true);
    m_merging = std::move(merging);
    m_mergeTimer.start();
}

void ChannelTree::mergeStep()
{
    Merging &merging = *m_merging;
    const EventLoopSlice slice;
    while (merging.nextGoing < merging.going.size() && slice.hasTimeLeft())
        delete merging.going.at(merging.nextGoing++);

    const QList<MergedChannel> &channels = merging.merged;
    while (merging.nextGoing == merging.going.size() && merging.nextChannel < channels.size() &&
           slice.hasTimeLeft()) {
        const MergedChannel &merged = channels.at(merging.nextChannel++);
        QTreeWidgetItem *channel = nullptr;
        if (merged.previous < 0) {
            channel = new TreeNode(merged.name, TreeIcons().channel());
            const int at = sortedPosition(*channel, m_view.topLevelItemCount(),
                                          [this](int i) { return m_view.topLevelItem(i); });
            m_view.insertTopLevelItem(at, channel);
        } else {
            channel = merging.channels.at(merged.previous);
        }
        for (const MergedMember &member : merged.members) {
            if (member.previous >= 0)
                continue;
            auto *node = new TreeNode(member.callsign, TreeIcons().member());
            if (isWatched(node->text(0)))
                node->setIcon(0, TreeIcons().memberMarked());
            node->setFont(0, merging.bold);
            m_boldNodes.insert(node);
            const int at = sortedPosition(*node, channel->childCount(),
                                          [channel](int i) { return channel->child(i); });
            channel->insertChild(at, node);
        }
    }
    if (merging.nextChannel < channels.size() || !slice.hasTimeLeft())
        return;

    m_mergeTimer.stop();
    if (merging.follow)
        m_view.setCurrentItem(findMember(merging.follow->first, merging.follow->second));
    if (merging.anchor) {
        const QRect rect = m_view.visualItemRect(merging.anchor);
        const int shift = rect.top() - merging.anchorTop;
        QScrollBar *bar = m_view.verticalScrollBar();
        if (m_view.verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
            bar->setValue(bar->value() + shift);
        else if (rect.height() > 0)
            bar->setValue(bar->value() + shift / rect.height());
    }
    endMerge();
    Q_EMIT mergeFinished();
}

void ChannelTree::abandonMerge()
{
    endMerge();
}

void ChannelTree::endMerge()
{
    if (!m_merging)
        return;
    m_mergeTimer.stop();
    m_view.setUpdatesEnabled(m_merging->updates);
    m_merging.reset();
}
