/*
 * Keeps the channel and member tree current without rebuilding it. A timer tick runs startFetch(),
 * which fetches a report and works out the merge on a pool thread; fetched() takes the outcome,
 * applyWhenFree() holds it while the user is at the tree, and startMerge(), mergeStep() and
 * finishApply() change the nodes in slices on the GUI thread. A new fetch waits until the previous
 * update is through, and m_generation drops outcomes that an ordinary refresh has overtaken.
 * m_mirror has to match the tree row by row, since merges refer to it by index; m_known is what
 * arrivals of watched members are counted against.
 */
#include "gui/LiveView.h"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTime>
#include <QTreeWidget>
#include <QtConcurrent>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/Protocol.h"
#include "gui/DesktopNotifier.h"
#include "gui/EventLoopSlice.h"
#include "gui/MainWindow.h"
#include "gui/TreeIcons.h"

namespace {

// How often a held update looks again whether the user has left the tree; with the default hold
// limit of 3000 ms that is about 30 looks.
constexpr int RetryMs = 100;

struct Interval
{
    const char *label;
    int seconds;
};
// The seconds are what the settings store. A stored value that is not in this table would leave no
// menu item checked, though the timer would still use it.
constexpr Interval Intervals[] = {{"15 s", 15}, {"30 s", 30}, {"1 min", 60}, {"5 min", 300}};

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// Where a node goes among sorted siblings: after those that are not greater.
template <typename At> int sortedPosition(const QTreeWidgetItem &node, int count, At at)
{
    // A binary search for the upper bound; the siblings must already be in the order of the node's
    // operator<. Among A, C, C, E a new C tests index 2 (not less, low = 3), then index 3 (less,
    // high = 3) and goes to 3, behind its equals. With no siblings the result is 0.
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

LiveView::LiveView(MainWindow &window, QTreeWidget &tree, QStatusBar &statusBar, QMenu &serverMenu,
                   QMenu &popupMenu)
    : QObject(&window), m_window(window), m_tree(tree), m_statusBar(statusBar),
      m_settings(window.settings().files())
{
    // Loaded first: the menus take their check marks from the settings, and updateTimer() its
    // interval.
    m_settings.load();
    m_notifier = new DesktopNotifier(&statusBar, this);
    buildMenus(serverMenu, popupMenu);

    connect(&m_timer, &QTimer::timeout, this, &LiveView::startFetch);
    // An interval of 0 fires once per turn of the event loop, so other events are handled between
    // two slices of a merge.
    m_mergeTimer.setInterval(0);
    connect(&m_mergeTimer, &QTimer::timeout, this, &LiveView::mergeStep);
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LiveView::applyWhenFree);
    // The viewport is watched all the time, for the clicks that userIsAtTree() asks about; the
    // tree itself is watched only during a merge.
    m_tree.viewport()->installEventFilter(this);
    updateTimer();
}

LiveView::~LiveView()
{
    // The flag is raised before the wait, so that the fetch can break off early instead of running
    // to its time limit.
    m_stopFetch->store(true);
    m_fetch.waitForFinished();
}

void LiveView::abandonUpdate()
{
    // What a merge changed so far is no whole report: the next one is read from the tree anew.
    if (m_merging)
        m_mirrorValid = false;
    // Gives painting and input back to the tree before the outcome the merge was working from is
    // dropped.
    endMerge();
    m_merged.reset();
    // An outcome that is already on its way no longer matches and is dropped in fetched().
    ++m_generation;
    m_stopFetch->store(true);
    // The running fetch keeps its own pointer to the old, raised flag; a later fetch needs a fresh
    // one or it would stop at once.
    m_stopFetch = std::make_shared<std::atomic<bool>>(false);
    m_waiting.reset();
    m_retry.stop();
}

void LiveView::buildMenus(QMenu &serverMenu, QMenu &popupMenu)
{
    // Beside Refresh, ahead of whatever else the menu holds.
    QAction *afterRefresh = serverMenu.actions().value(1);
    m_autoRefreshAction = new QAction(tr("Refresh Automatically"), &serverMenu);
    // With fewer than two entries in the menu afterRefresh is null, and Qt then appends the action
    // at the end.
    serverMenu.insertAction(afterRefresh, m_autoRefreshAction);
    m_autoRefreshAction->setObjectName(QStringLiteral("RefreshAutomatically"));
    m_autoRefreshAction->setStatusTip(
        tr("Refresh the Channel/Callsign list at the chosen interval"));
    m_autoRefreshAction->setCheckable(true);
    // Set before the signal is connected, so that showing the stored state does not save it again.
    m_autoRefreshAction->setChecked(m_settings.autoRefresh);
    connect(m_autoRefreshAction, &QAction::toggled, this, &LiveView::setAutoRefresh);

    auto *intervalMenu = new QMenu(tr("Refresh Interval"), &serverMenu);
    serverMenu.insertMenu(afterRefresh, intervalMenu);
    intervalMenu->setObjectName(QStringLiteral("RefreshInterval"));
    // An action group is exclusive by default: checking one interval unchecks the one before.
    m_intervals = new QActionGroup(this);
    for (const Interval &interval : Intervals) {
        QAction *action = intervalMenu->addAction(tr(interval.label));
        action->setCheckable(true);
        action->setData(interval.seconds);
        action->setChecked(interval.seconds == m_settings.intervalSeconds);
        m_intervals->addAction(action);
        // Uses triggered, not toggled: the item that loses its check mark must not set its
        // interval too.
        connect(action, &QAction::triggered, this,
                [this, seconds = interval.seconds] { setInterval(seconds); });
    }

    // The watch item joins the popup only while it is open on a member: the popup of a channel
    // stays as it was.
    m_popupMenu = &popupMenu;
    m_watchSeparator = new QAction(this);
    m_watchSeparator->setSeparator(true);
    m_watchAction = new QAction(this);
    m_watchAction->setObjectName(QStringLiteral("WatchMember"));
    connect(m_watchAction, &QAction::triggered, this, &LiveView::toggleWatch);
    connect(&popupMenu, &QMenu::aboutToShow, this, &LiveView::addWatchItem);
    connect(&popupMenu, &QMenu::aboutToHide, this, [this] {
        // The chosen item still has to see its trigger.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // When the popup was open on a channel the two actions were not added, and
                // removing them does nothing.
                m_popupMenu->removeAction(m_watchSeparator);
                m_popupMenu->removeAction(m_watchAction);
            },
            Qt::QueuedConnection);
    });
}

void LiveView::addWatchItem()
{
    // Top-level nodes are channels; only a node with a parent is a member that can be watched.
    const QTreeWidgetItem *node = m_tree.currentItem();
    if (!node || !node->parent())
        return;
    m_watchAction->setText(m_settings.isWatched(node->text(0)) ? tr("Stop Watching") : tr("Watch"));
    m_popupMenu->addAction(m_watchSeparator);
    m_popupMenu->addAction(m_watchAction);
}

void LiveView::toggleWatch()
{
    const QTreeWidgetItem *node = m_tree.currentItem();
    if (!node || !node->parent())
        return;
    const QString callsign = node->text(0);
    // Read before the list changes, to recognise the step from an empty watch list to the first
    // entry.
    const bool wasWatching = watchesAnything();
    // removeOne() returns false when the callsign is not listed, so one statement serves both
    // directions of the toggle.
    if (!m_settings.watched.removeOne(callsign))
        m_settings.watched.append(callsign);
    showFailure(m_settings.saveWatchList());
    // Arrivals count from what the tree shows now, when it shows a whole report.
    if (!wasWatching && watchesAnything()) {
        // Nothing kept m_known current while the watch list was empty, so an old one would report
        // long-past arrivals. If the tree shows no whole report it stays empty, and the next good
        // report becomes the baseline without notifications.
        m_known.reset();
        m_knownIsMirror = false;
        if (m_treeIsGood) {
            m_known = readTree();
            m_knownIsMirror = true;
        }
    }
    markWatchedNodes();
}

void LiveView::markWatchedNodes()
{
    // Sets the icon both ways, so a member no longer watched loses its mark.
    for (int c = 0; c < m_tree.topLevelItemCount(); ++c) {
        QTreeWidgetItem *channel = m_tree.topLevelItem(c);
        for (int m = 0; m < channel->childCount(); ++m) {
            QTreeWidgetItem *member = channel->child(m);
            member->setIcon(0, m_settings.isWatched(member->text(0)) ? TreeIcons().memberMarked()
                                                                     : TreeIcons().member());
        }
    }
}

void LiveView::setAutoRefresh(bool on)
{
    m_settings.autoRefresh = on;
    saveAutoRefresh();
    updateTimer();
}

void LiveView::setInterval(int seconds)
{
    m_settings.intervalSeconds = seconds;
    saveAutoRefresh();
    // Starting a running timer restarts it, so the new interval counts from this moment.
    updateTimer();
}

void LiveView::saveAutoRefresh()
{
    showFailure(m_settings.saveAutoRefresh());
}

void LiveView::showFailure(const Result<> &saved)
{
    // A failed save is told but not undone: the new setting stays in force in memory.
    if (!saved)
        QMessageBox::critical(&m_window, QStringLiteral("TarnbyTool"), saved.error());
}

void LiveView::updateTimer()
{
    // Only later ticks are stopped; a fetch already under way is still applied.
    if (!m_settings.autoRefresh) {
        m_timer.stop();
        return;
    }
    m_timer.start(m_settings.intervalSeconds * 1000);
}

// Returning true swallows the event. The range of event types covers mouse press, release,
// double-click and move, and key press and release. Clicks swallowed during a merge do not reach
// m_lastClick.
bool LiveView::eventFilter(QObject *watched, QEvent *event)
{
    // While a merge runs, the tree takes no input.
    if (m_merging && (watched == &m_tree || watched == m_tree.viewport()) &&
        event->type() >= QEvent::MouseButtonPress && event->type() <= QEvent::KeyRelease)
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Releases count as well, so the double-click time runs from the end of the latest click.
        m_lastClick.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LiveView::refreshFinished(bool reportComplete)
{
    // The ordinary refresh rebuilt the tree: whatever an automatic one brought is older.
    ++m_generation;
    m_waiting.reset();
    m_retry.stop();
    // These pointers belong to the tree before the rebuild; startMerge() would otherwise reach for
    // nodes that are gone.
    m_boldNodes.clear();
    m_mirrorValid = false;
    m_treeIsGood = reportComplete;
    m_knownIsMirror = false;
    markStale(false);
    if (reportComplete)
        m_lastGoodTime = now();
    if (reportComplete && m_wholeReportsWanted)
        Q_EMIT wholeReport(m_window.settings().basestationAddress, readTree());
    if (!watchesAnything())
        return;
    markWatchedNodes();
    if (!reportComplete)
        return;
    // Read once and used three times: compared with the old baseline, then kept as the new
    // baseline and as the mirror for the next fetch.
    ChannelList tree = readTree();
    if (m_known)
        notifyWatched(mergeReport(*m_known, tree, true));
    // Replaced only after the comparison. Without an earlier baseline nobody is announced, or all
    // watched members present would seem to have just arrived.
    m_known = tree;
    m_knownIsMirror = true;
    m_mirror = std::move(tree);
    m_mirrorValid = true;
}

void LiveView::startFetch()
{
    // A tick that finds an update still under way, or the window hidden other than to the tray, is
    // skipped, not queued; the next tick tries again.
    if (m_fetching || m_waiting || m_merging || m_window.isRefreshing() ||
        (!m_window.isVisible() && !m_window.isHiddenToTray()))
        return;
    if (!m_mirrorValid) {
        m_mirror = readTree();
        m_mirrorValid = true;
    }
    m_fetching = true;
    // From here on the worker gets local copies, as it must not read widgets or members that the
    // GUI thread may change meanwhile.
    const quint64 generation = m_generation;
    const QString address = m_window.settings().basestationAddress;
    const quint16 port = m_window.basestationPort();
    const ChannelList mirror = m_mirror;
    // Arrivals count against the last good report, which the tree shows unless the last
    // ordinary refresh failed.
    const bool watching = watchesAnything() && m_known.has_value();
    // When the last good report is what the tree shows, the merge for the tree also answers who
    // came and left, and a second one is spared.
    const bool watchFromTree = watching && m_knownIsMirror;
    const ChannelList known = watching && !watchFromTree ? *m_known : ChannelList();
    const std::shared_ptr<std::atomic<bool>> stop = m_stopFetch;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture(), so that a fetch that ends quickly is not missed. The watcher
    // deletes itself later because it is still sending this signal.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        m_fetching = false;
        fetched(generation, watcher->result());
    });
    // On the lookups' pool, which grows, so that a lookup never waits behind it.
    m_fetch = QtConcurrent::run(lookupThreadPool(), [=] {
        Outcome outcome;
        outcome.report =
            fetchLiveReport(address, Protocol::TimeLimitMs, port, [stop] { return stop->load(); });
        // The comparison is done on the worker thread too; the GUI thread is left with the changes
        // to the nodes.
        outcome.tree = mergeReport(mirror, outcome.report.channels, outcome.report.ok);
        if (watchFromTree)
            outcome.watch = outcome.tree;
        else if (watching)
            outcome.watch = mergeReport(known, outcome.report.channels, outcome.report.ok);
        return outcome;
    });
    watcher->setFuture(m_fetch);
}

void LiveView::fetched(quint64 generation, Outcome outcome)
{
    // A running ordinary refresh is about to replace the tree, so this outcome would be merged
    // into the wrong one.
    if (generation != m_generation || m_window.isRefreshing())
        return;
    m_waiting = std::move(outcome);
    // The hold limit counts from the arrival of the outcome, not from the start of the fetch.
    m_waitingSince.start();
    Q_EMIT updateArrived();
    applyWhenFree();
}

bool LiveView::userIsAtTree() const
{
    // An open popup may act on the current node when an item is chosen, so that node must not
    // change or go beneath it.
    if (QApplication::activePopupWidget())
        return true;
    // The second click of a double-click has to land on the same row as the first. The timer is
    // invalid until there has been a click.
    if (m_lastClick.isValid() && m_lastClick.elapsed() <= QApplication::doubleClickInterval())
        return true;
    if (m_window.isMinimized() || !m_tree.isVisible())
        return false;
    // The second test also covers the parts of the tree outside its viewport, such as the header
    // and scroll bars.
    return m_tree.viewport()->underMouse() ||
           m_tree.rect().contains(m_tree.mapFromGlobal(QCursor::pos()));
}

void LiveView::applyWhenFree()
{
    if (!m_waiting)
        return;
    if (m_window.isRefreshing()) {
        m_waiting.reset();
        return;
    }
    // Rows never move under the user, but an update waits only so long.
    if (userIsAtTree() && m_waitingSince.elapsed() < m_holdLimitMs) {
        // With a limit of 3000 ms, an update that has waited 2900 ms is put off once more; at 3000
        // ms it is applied even under the pointer.
        m_retry.start();
        return;
    }
    Outcome outcome = std::move(*m_waiting);
    // An optional that was moved from still holds a value; unless it is reset, startFetch() would
    // go on seeing a waiting update.
    m_waiting.reset();
    apply(std::move(outcome));
}

void LiveView::apply(Outcome outcome)
{
    // The nodes stay as they are when no report came; only the colours and the status bar tell.
    // updateApplied() is sent all the same, to end what updateArrived() may have begun.
    if (!outcome.report.ok) {
        markStale(true);
        m_statusBar.showMessage(
            m_lastGoodTime.isEmpty()
                ? tr("No answer from the basestation")
                : tr("No answer from the basestation; last report %1").arg(m_lastGoodTime));
        Q_EMIT updateApplied();
        return;
    }
    // On false the outcome already lies in m_merged, where finishApply() expects it; on true
    // mergeStep() calls finishApply() after the last slice.
    if (!startMerge(std::move(outcome)))
        finishApply();
}

// The merge changes the tree over a few turns of the event loop, a slice of work in each:
// first what goes, then what comes, then the view is put back where it was. The tree does not
// paint meanwhile, and takes no input: a half-merged tree is never seen or used.
bool LiveView::startMerge(Outcome outcome)
{
    QTreeWidget &tree = m_tree;
    Merging merging;
    // The merge names old channels by row. The pointers are taken before anything is deleted or
    // inserted, as rows shift with the first change.
    merging.channels.reserve(tree.topLevelItemCount());
    for (int c = 0; c < tree.topLevelItemCount(); ++c)
        merging.channels.append(tree.topLevelItem(c));
    if (merging.channels.size() != m_mirror.size()) {
        // Not the tree the merge was made for; the next ordinary refresh mends it.
        m_merged = std::move(outcome);
        return false;
    }
    const TreeMerge &merge = outcome.tree;

    // The nodes that go: channels not kept, and members not kept in the channels that are.
    QSet<QTreeWidgetItem *> going;
    // If channels 0, 1 and 2 exist and the report keeps 0 and 2, the list becomes true, false,
    // true and channel 1 goes. Its members are not entered in going; goes() finds them through
    // their parent.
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
    merging.anchor = tree.itemAt(0, 0);
    // Ends at null when no row from here down stays, and then the scroll position is not restored.
    while (merging.anchor && goes(merging.anchor))
        merging.anchor = tree.itemBelow(merging.anchor);
    merging.anchorTop = merging.anchor ? tree.visualItemRect(merging.anchor).top() : 0;

    // A selected node that goes hands the selection on before it goes, so the tree does not
    // pick one of its own. A member that changed channel is selected where it is now.
    QTreeWidgetItem *current = tree.currentItem();
    if (current && goes(current)) {
        QTreeWidgetItem *parent = current->parent();
        if (parent) {
            const QByteArray callsign = MainWindow::nodeWireText(current);
            const QByteArray from = MainWindow::nodeWireText(parent);
            // The channel must match too, since the same callsign may be listed in more than one.
            for (const MemberChange &moved : merge.moved)
                if (moved.callsign == callsign && moved.previousChannel == from)
                    merging.follow = std::make_pair(moved.channel, callsign);
        }
        // A member that left hands the selection to its channel if that stays. One that moved
        // leaves nothing selected until mergeStep() finds its new node.
        if (!merging.follow && parent && !goes(parent))
            tree.setCurrentItem(parent);
        else
            tree.setCurrentItem(nullptr);
    }

    // Remembered because painting may already have been off for another reason; endMerge() puts
    // this value back.
    merging.updates = tree.updatesEnabled();
    tree.setUpdatesEnabled(false);
    // Keys go to the tree rather than its viewport, so both need the filter while the merge runs.
    tree.installEventFilter(this);
    // Bold marks the arrivals of the latest update only. This comes before the deletions, while
    // the pointers still hold.
    for (QTreeWidgetItem *node : std::as_const(m_boldNodes))
        node->setData(0, Qt::FontRole, QVariant());
    m_boldNodes.clear();

    // Deleting a channel deletes its members with it, so a member whose channel also goes must not
    // be deleted a second time.
    for (QTreeWidgetItem *node : std::as_const(going))
        if (!node->parent() || !going.contains(node->parent()))
            merging.going.append(node);
    merging.bold = tree.font();
    merging.bold.setBold(true);
    m_merged = std::move(outcome);
    m_merging = std::move(merging);
    m_mergeTimer.start();
    return true;
}

void LiveView::mergeStep()
{
    Merging &merging = *m_merging;
    QTreeWidget &tree = m_tree;
    const EventLoopSlice slice;
    // Deleting an item also takes it out of its tree. The index is kept in m_merging, so the next
    // slice goes on where this one stopped.
    while (merging.nextGoing < merging.going.size() && slice.hasTimeLeft())
        delete merging.going.at(merging.nextGoing++);

    const QList<MergedChannel> &channels = m_merged->tree.channels;
    // Nothing is added until the last deletion is done. Time is checked between channels, so a
    // channel gets its new members in one slice, however many there are.
    while (merging.nextGoing == merging.going.size() && merging.nextChannel < channels.size() &&
           slice.hasTimeLeft()) {
        const MergedChannel &merged = channels.at(merging.nextChannel++);
        QTreeWidgetItem *channel = nullptr;
        // A negative index means the channel was not in the tree before; its members are then
        // expected to be new as well.
        if (merged.previous < 0) {
            channel = m_window.newTreeNode(merged.name, true);
            const int at = sortedPosition(*channel, tree.topLevelItemCount(),
                                          [&tree](int i) { return tree.topLevelItem(i); });
            tree.insertTopLevelItem(at, channel);
        } else {
            channel = merging.channels.at(merged.previous);
        }
        for (const MergedMember &member : merged.members) {
            // Members that stay keep their node, and with it their selection.
            if (member.previous >= 0)
                continue;
            QTreeWidgetItem *node = m_window.newTreeNode(member.callsign, false);
            if (watchesAnything() && m_settings.isWatched(node->text(0)))
                node->setIcon(0, TreeIcons().memberMarked());
            node->setFont(0, merging.bold);
            m_boldNodes.insert(node);
            const int at = sortedPosition(*node, channel->childCount(),
                                          [channel](int i) { return channel->child(i); });
            channel->insertChild(at, node);
        }
    }
    // If the deletions are unfinished, the slice has run out of time, so the second test covers
    // them too. When time ends just after the last channel, the closing work is left to the next
    // turn.
    if (merging.nextChannel < channels.size() || !slice.hasTimeLeft())
        return;

    m_mergeTimer.stop();
    // Read back from the tree because new nodes went in by sort order, which need not be the order
    // of the report.
    m_mirror = readTree();
    if (merging.follow)
        tree.setCurrentItem(findMember(merging.follow->first, merging.follow->second));
    if (merging.anchor) {
        const QRect rect = tree.visualItemRect(merging.anchor);
        // An anchor that was at 40 px and is now at 100 px gives a shift of 60: the bar moves by
        // 60 when it counts pixels, or by 3 when it counts rows 20 px high.
        const int shift = rect.top() - merging.anchorTop;
        QScrollBar *bar = tree.verticalScrollBar();
        if (tree.verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
            bar->setValue(bar->value() + shift);
        else if (rect.height() > 0)
            bar->setValue(bar->value() + shift / rect.height());
    }
    // m_merged outlives this call, as finishApply() still needs the outcome.
    endMerge();
    finishApply();
}

void LiveView::endMerge()
{
    // abandonUpdate() also calls this when no merge runs; there is no saved state to put back
    // then.
    if (!m_merging)
        return;
    m_mergeTimer.stop();
    m_tree.removeEventFilter(this);
    m_tree.setUpdatesEnabled(m_merging->updates);
    m_merging.reset();
}

void LiveView::finishApply()
{
    const Outcome outcome = std::move(*m_merged);
    m_merged.reset();
    markStale(false);
    m_lastGoodTime = now();
    m_window.showServerSummary(summaryOf(outcome.report.summary));
    QString text =
        tr("%1 came, %2 left").arg(outcome.tree.came.size()).arg(outcome.tree.left.size());
    if (!outcome.tree.moved.isEmpty())
        text += tr(", %1 moved").arg(outcome.tree.moved.size());
    m_statusBar.showMessage(text + QStringLiteral(", ") + m_lastGoodTime);
    m_treeIsGood = true;
    if (m_wholeReportsWanted)
        Q_EMIT wholeReport(m_window.settings().basestationAddress, outcome.report.channels);
    // The comparison was made against the baseline as it was when the fetch began, so notifying
    // comes before m_known is replaced. If nothing was watched at that time, there is no
    // comparison and the report only sets the baseline.
    if (outcome.watch)
        notifyWatched(*outcome.watch);
    if (watchesAnything()) {
        m_known = m_mirror;
        m_knownIsMirror = true;
    }
    Q_EMIT updateApplied();
}

void LiveView::markStale(bool stale)
{
    // A second failure in a row must stop here, or the greyed palette would be stored as the fresh
    // one and the tree would stay grey.
    if (stale == m_stale)
        return;
    m_stale = stale;
    if (!stale) {
        m_tree.setPalette(m_freshPalette);
        return;
    }
    // Greyed like a disabled tree, but the user can still select, look up and join.
    m_freshPalette = m_tree.palette();
    QPalette old = m_freshPalette;
    // Both groups are changed, so the text is grey whether or not the window has the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        old.setColor(group, QPalette::Text, old.color(QPalette::Disabled, QPalette::Text));
    m_tree.setPalette(old);
}

void LiveView::notifyWatched(const TreeMerge &merge)
{
    // The handler keeps the names, not the node: by the time the user answers, a refresh may have
    // deleted the node. It is looked up again then, and if the member has gone nothing is joined.
    // Any other key just shows the member.
    const auto handlerFor = [this](const MemberChange &change) {
        return [this, channel = change.channel, callsign = change.callsign](const QString &key) {
            m_window.showMember(channel, callsign);
            QTreeWidgetItem *node = findMember(channel, callsign);
            if (!node)
                return;
            if (key == QLatin1String("join-game"))
                m_window.joinMemberGame(node);
            else if (key == QLatin1String("join-channel"))
                m_window.joinMemberChannel(node);
        };
    };
    for (const MemberChange &change : merge.came) {
        const QString callsign = MainWindow::textFromWire(change.callsign);
        // The watch list holds display text while the merge holds wire bytes, so the name is
        // converted before it is looked up.
        if (!m_settings.isWatched(callsign))
            continue;
        QList<DesktopNotifier::Action> actions;
        // Asked when the notification is made, so Join Game is offered only if a usable game is
        // chosen at that moment.
        if (m_window.canJoinGame())
            actions.append({QStringLiteral("join-game"), tr("Join Game")});
        actions.append({QStringLiteral("join-channel"), tr("Join Channel")});
        m_notifier->notify(
            tr("%1 is on %2").arg(callsign, MainWindow::textFromWire(change.channel)), actions,
            handlerFor(change));
    }
    // Only came and left are gone through here; the moved list brings no notification of its own.
    for (const MemberChange &change : merge.left) {
        const QString callsign = MainWindow::textFromWire(change.callsign);
        if (!m_settings.isWatched(callsign))
            continue;
        m_notifier->notify(tr("%1 left %2").arg(callsign, MainWindow::textFromWire(change.channel)),
                           {}, [this](const QString &) { m_window.showMember({}, {}); });
    }
}

ChannelList LiveView::readTree() const
{
    // Entries follow the tree's rows, so an index into this list is also a row in the tree until
    // the tree changes.
    ChannelList result;
    result.reserve(m_tree.topLevelItemCount());
    for (int c = 0; c < m_tree.topLevelItemCount(); ++c) {
        const QTreeWidgetItem *channel = m_tree.topLevelItem(c);
        ChannelEntry entry{MainWindow::nodeWireText(channel), {}};
        entry.members.reserve(channel->childCount());
        for (int m = 0; m < channel->childCount(); ++m)
            entry.members.append(MainWindow::nodeWireText(channel->child(m)));
        result.append(std::move(entry));
    }
    return result;
}

QTreeWidgetItem *LiveView::findMember(const QByteArray &channel, const QByteArray &callsign) const
{
    // Compares wire bytes exactly. If a channel of that name lacks the member the search goes on,
    // so a second channel with the same name is looked through as well.
    for (int c = 0; c < m_tree.topLevelItemCount(); ++c) {
        QTreeWidgetItem *node = m_tree.topLevelItem(c);
        if (MainWindow::nodeWireText(node) != channel)
            continue;
        for (int m = 0; m < node->childCount(); ++m)
            if (MainWindow::nodeWireText(node->child(m)) == callsign)
                return node->child(m);
    }
    return nullptr;
}
