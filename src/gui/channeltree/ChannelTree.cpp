// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/ChannelTree.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "gui/channeltree/ChannelFilterField.h"
#include "gui/channeltree/ChannelTreeView.h"
#include "gui/channeltree/EventLoopSlice.h"

namespace {

const QString TreeHint = QStringLiteral("Double-Click Callsign to retrieve User "
                                        "Information\r\nRight-Click Channel name to join Channel");

} // namespace

ChannelTree::ChannelTree(ChannelTreeView &view, QObject *parent)
    : QObject(parent), m_view(view), m_fill(m_model)
{
    m_view.setModel(&m_model);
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
    m_view.installEventFilter(this);
    m_view.viewport()->installEventFilter(this);
    connect(&m_view, &QWidget::customContextMenuRequested, this, &ChannelTree::showMenu);
    connect(&m_view, &ChannelTreeView::lookUpRequested, this, &ChannelTree::memberChosen);
    connect(&m_view, &ChannelTreeView::copyRequested, this, &ChannelTree::copyCurrentName);

    // The filter's field stands above the tree, in the tree's place in the form.
    m_filterField = new ChannelFilterField(m_model, m_view);
    connect(m_filterField, &ChannelFilterField::viewModelChanged, this,
            &ChannelTree::followSelection);
    followSelection();
    if (QWidget *form = m_view.parentWidget(); form && form->layout()) {
        auto *column = new QWidget(form);
        column->setObjectName(QStringLiteral("channelTreeColumn"));
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        delete form->layout()->replaceWidget(&m_view, column);
        layout->addWidget(m_filterField);
        layout->addWidget(&m_view);
    }
    // Owned by the view, so that the window finds it among its own.
    m_filterAction = new QAction(tr("F&ilter"), &m_view);
    m_filterAction->setObjectName(QStringLiteral("filterAction"));
    m_filterAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_filterAction->setStatusTip(tr("Show only the channels and members whose names hold a text"));
    connect(m_filterAction, &QAction::triggered, m_filterField, &ChannelFilterField::open);

    // One thread deletes the previous nodes, at the ordinary priority: at the idle one, on a
    // busy machine it hardly ran, and each refresh's nodes waited there, a tree more each time.
    m_discardPool.setMaxThreadCount(1);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &ChannelTree::fillStep);
    m_mergeTimer.setInterval(0);
    connect(&m_mergeTimer, &QTimer::timeout, this, &ChannelTree::mergeStep);

    // The bold fades from the rows shown, whatever the tree's size.
    connect(&m_model, &ChannelTreeModel::newcomersFaded, m_view.viewport(),
            qOverload<>(&QWidget::update));
    const auto changed = [this] {
        m_contentValid = false;
    };
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, changed);
    connect(&m_model, &QAbstractItemModel::modelReset, this, changed);
}

void ChannelTree::discard(std::shared_ptr<void> garbage) const
{
    if (garbage)
        m_discardPool.start([garbage = std::move(garbage)]() mutable { garbage.reset(); });
}

// The view's current node, whichever model it shows: the tree, or the filter's proxy of it.
void ChannelTree::followSelection()
{
    const auto follow = [this] {
        const QModelIndex node = m_filterField->treeIndex(m_view.currentIndex());
        if (node == m_currentNode)
            return;
        m_currentNode = node;
        Q_EMIT currentNodeChanged();
    };
    connect(m_view.selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
    follow();
}

ChannelTree::~ChannelTree()
{
    m_view.setModel(nullptr);
    m_discardedBefore.waitForFinished();
    m_discarding.waitForFinished();
}

QString ChannelTree::textFromWire(const QByteArray &wireText)
{
    return ChannelTreeModel::textFromWire(wireText);
}

bool ChannelTree::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_view && watched != m_view.viewport())
        return QObject::eventFilter(watched, event);
    // While a merge runs, the tree takes no input, and the view's timers wait: among them the
    // one that lays out every shown row anew after a change, which would otherwise run after
    // each slice of the merge, a cost that grows with the tree and not with the change. The
    // view lays out once, when the merge ends.
    if (m_merging &&
        ((event->type() >= QEvent::MouseButtonPress && event->type() <= QEvent::KeyRelease) ||
         (watched == &m_view && event->type() == QEvent::Timer)))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        m_lastClick.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ChannelTree::beginFill()
{
    abandonFill();
    // Taken out of the model at once, the old nodes are plain memory: another thread deletes
    // them, which took a frame on this one. A tree may wait its turn behind the one being
    // deleted; only a third makes this thread wait, as the discard thread runs only when no
    // other wants the core.
    m_discardedBefore.waitForFinished();
    m_filterField->rememberOpened();
    auto old = std::make_shared<ChannelTreeModel::Channels>(m_model.takeAll());
    if (!old->empty())
        m_discardedBefore =
            std::exchange(m_discarding, QtConcurrent::run(&m_discardPool, [old] { old->clear(); }));
}

void ChannelTree::addBlock(const ChannelBlock &block)
{
    m_fill.add(block);
    m_fillTimer.start();
}

void ChannelTree::endFill()
{
    m_fill.setComplete();
    m_fillEnding = true;
    m_fillTimer.start();
}

bool ChannelTree::hasBlocksWaiting() const
{
    return m_fill.hasBlocksWaiting();
}

void ChannelTree::abandonFill()
{
    m_fillTimer.stop();
    m_fill.clear();
    discard(m_fill.takeLeftovers());
    m_fillEnding = false;
    m_sorting = false;
    m_filled = false;
    m_laidOut = false;
    m_nextContentRow = 0;
    if (!m_takenContent.isEmpty())
        discard(std::make_shared<ChannelList>(std::exchange(m_takenContent, {})));
}

// One turn's share of the fill: the channels that arrived, in report order, a few milliseconds'
// worth at a time; once the last has come, the channels' sort, in steps, and the fill's end.
void ChannelTree::fillStep()
{
    // Once the tree has taken its order: the view lays out its rows in a turn of their own,
    // then the content is taken over a few turns, and the fill ends.
    if (m_filled && !m_laidOut) {
        m_view.layOutNow();
        m_laidOut = true;
        return;
    }
    const EventLoopSlice slice;
    if (m_filled) {
        if (takeContentStep(slice))
            finishFill();
        return;
    }
    const bool whole = m_fill.step(slice);
    if (m_fill.hasBlocksWaiting())
        return;
    Q_EMIT blocksInserted();
    if (!m_fillEnding) {
        m_fillTimer.stop();
        return;
    }
    if (!m_sorting) {
        m_sorting = true;
        Q_EMIT sortingStarted();
    }
    if (whole) {
        discard(m_fill.takeLeftovers());
        m_filled = true;
    }
}

bool ChannelTree::takeContentStep(const EventLoopSlice &slice)
{
    // A step per channel: each member list is shared, not copied.
    constexpr int ChannelsPerLook = 512;
    const int count = m_model.rowCount();
    if (m_nextContentRow == 0)
        m_takenContent.reserve(count);
    while (m_nextContentRow < count) {
        const int end = std::min(count, m_nextContentRow + ChannelsPerLook);
        for (; m_nextContentRow < end; ++m_nextContentRow) {
            const ChannelTreeModel::Channel *channel = m_model.channelAt(m_nextContentRow);
            m_takenContent.append(ChannelEntry{channel->wire, channel->members});
        }
        if (!slice.hasTimeLeft())
            return false;
    }
    replaceContent(std::exchange(m_takenContent, {}));
    return true;
}

void ChannelTree::replaceContent(ChannelList content) const
{
    // The content handed out before is kept for a while: whoever lets it go last frees the
    // whole previous tree's texts.
    discard(std::make_shared<ChannelList>(std::exchange(m_retiredContent, std::move(m_content))));
    m_content = std::move(content);
    m_contentValid = true;
}

void ChannelTree::finishFill()
{
    abandonFill();
    // A fresh tree is closed; under the filter, its channels are opened as they were.
    m_filterField->reopen();
    m_view.setCurrentIndex(m_view.model()->index(0, 0));
    Q_EMIT fillFinished();
    // Those who took the content before this refresh's have theirs by now.
    discard(std::make_shared<ChannelList>(std::exchange(m_retiredContent, {})));
#ifdef __GLIBC__
    // Two trees lived side by side during the refresh, and the allocator keeps what the old one
    // freed for reuse. Given back to the system once the old tree is deleted, which this task
    // follows on the one discard thread. No refresh waits for it.
    m_discardPool.start([] { malloc_trim(0); });
#endif
}

std::optional<TreeNodeValue> ChannelTree::currentNode() const
{
    const QModelIndex node = m_filterField->treeIndex(m_view.currentIndex());
    if (!node.isValid())
        return std::nullopt;
    if (ChannelTreeModel::isMember(node))
        return TreeNodeValue{m_model.wireText(node.parent()), m_model.wireText(node),
                             m_model.text(node), true};
    return TreeNodeValue{m_model.wireText(node), {}, m_model.text(node), false};
}

ChannelList ChannelTree::channels() const
{
    if (!m_contentValid)
        replaceContent(m_model.content());
    return m_content;
}

qsizetype ChannelTree::channelCount() const
{
    return m_model.rowCount();
}

// The view's index of a node of the model; a node the filter hides is shown by ending the
// filter.
QModelIndex ChannelTree::shownIndex(const QModelIndex &node) const
{
    if (!node.isValid())
        return {};
    QModelIndex shown = m_filterField->shownIndex(node);
    if (!shown.isValid()) {
        m_filterField->close();
        shown = m_filterField->shownIndex(node);
    }
    return shown;
}

bool ChannelTree::selectMember(const QByteArray &channel, const QByteArray &callsign)
{
    const QModelIndex member = shownIndex(m_model.findMember(channel, callsign));
    if (!member.isValid())
        return false;
    m_view.setCurrentIndex(member);
    m_view.scrollTo(member);
    return true;
}

std::optional<QString> ChannelTree::selectCurrentChannel()
{
    QModelIndex node = m_view.currentIndex();
    if (!node.isValid())
        return std::nullopt;
    if (node.parent().isValid()) {
        node = node.parent();
        m_view.setCurrentIndex(node);
    }
    return node.data().toString();
}

void ChannelTree::copyCurrentName() const
{
    const QModelIndex node = m_view.currentIndex();
    if (node.isValid())
        QGuiApplication::clipboard()->setText(node.data().toString());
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
    QModelIndex node = m_view.currentIndex();
    if (node.isValid()) {
        // A member hidden by the collapse hands the selection to its channel, which stays in
        // sight, instead of reopening it.
        if (!expand && node.parent().isValid()) {
            node = node.parent();
            m_view.setCurrentIndex(node);
        }
        m_view.scrollTo(node, QAbstractItemView::PositionAtTop);
    }
    m_view.setUpdatesEnabled(true);
}

void ChannelTree::showMenu(const QPoint &position)
{
    const QModelIndex node = m_view.indexAt(position);
    if (node.isValid())
        m_view.setCurrentIndex(node);
    Q_EMIT menuRequested(m_view.viewport()->mapToGlobal(position));
}

void ChannelTree::selectNode(const QModelIndex &node)
{
    if (node.parent().isValid())
        m_view.expand(node.parent());
    m_view.setCurrentIndex(node);
    m_view.scrollTo(node);
}

qsizetype ChannelTree::selectMatches(const TreeSearch &search)
{
    const QList<QModelIndex> matches = search.matchingNodes(*m_view.model());
    for (const QModelIndex &node : matches)
        selectNode(node);
    return matches.size();
}

qsizetype ChannelTree::countMatches(const TreeSearch &search) const
{
    return search.matchingNodes(*m_view.model()).size();
}

void ChannelTree::selectNextMatch(const TreeSearch &search, bool forward)
{
    const QModelIndex node = search.nextMatch(*m_view.model(), m_view.currentIndex(), forward);
    if (node.isValid())
        selectNode(node);
}

void ChannelTree::setWatched(const QStringList &callsigns)
{
    m_model.setWatched(callsigns);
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

// The merge changes the model over a few turns of the event loop, a slice of work in each, as
// row changes that the view's selection, expansion and scroll follow. The tree does not paint
// meanwhile, and takes no input: a half-merged tree is never seen or used.
void ChannelTree::startMerge(const TreeMerge &merge)
{
    endMerge();
    if (!TreeMergeSteps::fits(m_model, merge)) {
        // Not the tree the merge was made for; the next refresh mends it.
        QMetaObject::invokeMethod(this, &ChannelTree::mergeFinished, Qt::QueuedConnection);
        return;
    }
    Merging merging;
    merging.steps = std::make_unique<TreeMergeSteps>(m_model, merge);
    const TreeMergeSteps &steps = *merging.steps;
    const auto goes = [this, &steps](const QModelIndex &shown) {
        return steps.removes(m_filterField->treeIndex(shown)) ||
               steps.removes(m_filterField->treeIndex(shown.parent()));
    };

    // The row at the top of the view stays there, or the first one below it that stays.
    QModelIndex anchor = m_view.indexAt(QPoint(0, 0));
    while (anchor.isValid() && goes(anchor))
        anchor = m_view.indexBelow(anchor);
    merging.anchor = anchor;
    merging.anchorTop = anchor.isValid() ? m_view.visualRect(anchor).top() : 0;

    // A selected node that goes hands the selection to its channel before it goes, so the view
    // does not pick a neighbour of its own; with a popup open on it, to nothing, so that the
    // popup's commands act on nothing rather than on another node. A member who changes
    // channel is moved, and stays selected.
    const QModelIndex current = m_view.currentIndex();
    if (current.isValid() && goes(current)) {
        const QModelIndex parent = current.parent();
        if (parent.isValid() && !goes(parent) && !QApplication::activePopupWidget())
            m_view.setCurrentIndex(parent);
        else
            m_view.setCurrentIndex(QModelIndex());
    }

    merging.updates = m_view.updatesEnabled();
    m_view.setUpdatesEnabled(false);
    m_model.beginUpdate();
    m_merging = std::move(merging);
    m_mergeTimer.start();
}

void ChannelTree::mergeStep()
{
    Merging &merging = *m_merging;
    // The filter's proxy follows row changes; without it, a turn's changes are one layout change.
    if (!merging.steps->step(EventLoopSlice(), !m_filterField->followsTree()))
        return;
    m_mergeTimer.stop();
    if (merging.anchor.isValid()) {
        const QRect rect = m_view.visualRect(merging.anchor);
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
