#include "gui/LiveView.h"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QFutureWatcher>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTime>
#include <QtConcurrent>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/Protocol.h"
#include "gui/DesktopNotifier.h"
#include "gui/MainWindow.h"
#include "gui/channeltree/ChannelTree.h"

namespace {

constexpr int RetryMs = 100;

struct Interval
{
    const char *label;
    int seconds;
};
constexpr Interval Intervals[] = {{"15 s", 15}, {"30 s", 30}, {"1 min", 60}, {"5 min", 300}};

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

LiveView::LiveView(MainWindow &window, ChannelTree &tree, QStatusBar &statusBar, QMenu &serverMenu,
                   QMenu &popupMenu)
    : QObject(&window), m_window(window), m_tree(tree), m_statusBar(statusBar),
      m_settings(window.settings().files())
{
    m_settings.load();
    m_notifier = new DesktopNotifier(&statusBar, this);
    buildMenus(serverMenu, popupMenu);

    connect(&m_timer, &QTimer::timeout, this, &LiveView::startFetch);
    connect(&m_tree, &ChannelTree::mergeFinished, this, &LiveView::mergeFinished);
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &LiveView::applyWhenFree);
    m_tree.setWatched(m_settings.watched);
    updateTimer();
}

LiveView::~LiveView()
{
    m_stopFetch->store(true);
    m_fetch.waitForFinished();
}

void LiveView::abandonUpdate()
{
    // What a merge changed so far is no whole report: the next one is read from the tree anew.
    if (m_tree.isMerging())
        m_mirrorValid = false;
    m_tree.abandonMerge();
    m_merged.reset();
    ++m_generation;
    m_stopFetch->store(true);
    m_stopFetch = std::make_shared<std::atomic<bool>>(false);
    m_waiting.reset();
    m_retry.stop();
}

void LiveView::buildMenus(QMenu &serverMenu, QMenu &popupMenu)
{
    // Beside Refresh, ahead of whatever else the menu holds.
    QAction *afterRefresh = serverMenu.actions().value(1);
    m_autoRefreshAction = new QAction(tr("Refresh Automatically"), &serverMenu);
    serverMenu.insertAction(afterRefresh, m_autoRefreshAction);
    m_autoRefreshAction->setObjectName(QStringLiteral("RefreshAutomatically"));
    m_autoRefreshAction->setStatusTip(
        tr("Refresh the Channel/Callsign list at the chosen interval"));
    m_autoRefreshAction->setCheckable(true);
    m_autoRefreshAction->setChecked(m_settings.autoRefresh);
    connect(m_autoRefreshAction, &QAction::toggled, this, &LiveView::setAutoRefresh);

    auto *intervalMenu = new QMenu(tr("Refresh Interval"), &serverMenu);
    serverMenu.insertMenu(afterRefresh, intervalMenu);
    intervalMenu->setObjectName(QStringLiteral("RefreshInterval"));
    m_intervals = new QActionGroup(this);
    for (const Interval &interval : Intervals) {
        QAction *action = intervalMenu->addAction(tr(interval.label));
        action->setCheckable(true);
        action->setData(interval.seconds);
        action->setChecked(interval.seconds == m_settings.intervalSeconds);
        m_intervals->addAction(action);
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
                m_popupMenu->removeAction(m_watchSeparator);
                m_popupMenu->removeAction(m_watchAction);
            },
            Qt::QueuedConnection);
    });
}

void LiveView::addWatchItem()
{
    const std::optional<TreeNodeValue> node = m_tree.currentNode();
    if (!node || !node->isMember)
        return;
    m_watchAction->setText(m_settings.isWatched(node->text) ? tr("Stop Watching") : tr("Watch"));
    m_popupMenu->addAction(m_watchSeparator);
    m_popupMenu->addAction(m_watchAction);
}

void LiveView::toggleWatch()
{
    const std::optional<TreeNodeValue> node = m_tree.currentNode();
    if (!node || !node->isMember)
        return;
    const QString callsign = node->text;
    const bool wasWatching = watchesAnything();
    if (!m_settings.watched.removeOne(callsign))
        m_settings.watched.append(callsign);
    showFailure(m_settings.saveWatchList());
    // Arrivals count from what the tree shows now, when it shows a whole report.
    if (!wasWatching && watchesAnything()) {
        m_known.reset();
        m_knownIsMirror = false;
        if (m_treeIsGood) {
            m_known = m_tree.channels();
            m_knownIsMirror = true;
        }
    }
    m_tree.setWatched(m_settings.watched);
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
    updateTimer();
}

void LiveView::saveAutoRefresh()
{
    showFailure(m_settings.saveAutoRefresh());
}

void LiveView::showFailure(const Result<> &saved)
{
    if (!saved)
        QMessageBox::critical(&m_window, QStringLiteral("TarnbyTool"), saved.error());
}

void LiveView::updateTimer()
{
    if (!m_settings.autoRefresh) {
        m_timer.stop();
        return;
    }
    m_timer.start(m_settings.intervalSeconds * 1000);
}

void LiveView::refreshFinished(bool reportComplete)
{
    // The ordinary refresh rebuilt the tree: whatever an automatic one brought is older.
    ++m_generation;
    m_waiting.reset();
    m_retry.stop();
    m_mirrorValid = false;
    m_treeIsGood = reportComplete;
    m_knownIsMirror = false;
    m_tree.setStale(false);
    if (reportComplete)
        m_lastGoodTime = now();
    if (!watchesAnything() || !reportComplete)
        return;
    ChannelList tree = m_tree.channels();
    if (m_known)
        notifyWatched(mergeReport(*m_known, tree, true));
    m_known = tree;
    m_knownIsMirror = true;
    m_mirror = std::move(tree);
    m_mirrorValid = true;
}

void LiveView::startFetch()
{
    if (m_fetching || m_waiting || m_tree.isMerging() || m_window.isRefreshing() ||
        !m_window.isVisible())
        return;
    if (!m_mirrorValid) {
        m_mirror = m_tree.channels();
        m_mirrorValid = true;
    }
    m_fetching = true;
    const quint64 generation = m_generation;
    const QString address = m_window.settings().basestationAddress;
    const quint16 port = m_window.basestationPort();
    const ChannelList mirror = m_mirror;
    // Arrivals count against the last good report, which the tree shows unless the last
    // ordinary refresh failed.
    const bool watching = watchesAnything() && m_known.has_value();
    const bool watchFromTree = watching && m_knownIsMirror;
    const ChannelList known = watching && !watchFromTree ? *m_known : ChannelList();
    const std::shared_ptr<std::atomic<bool>> stop = m_stopFetch;
    auto *watcher = new QFutureWatcher<Outcome>(this);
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
    if (generation != m_generation || m_window.isRefreshing())
        return;
    m_waiting = std::move(outcome);
    m_waitingSince.start();
    Q_EMIT updateArrived();
    applyWhenFree();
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
    if (m_tree.isUserAtTree() && m_waitingSince.elapsed() < m_holdLimitMs) {
        m_retry.start();
        return;
    }
    Outcome outcome = std::move(*m_waiting);
    m_waiting.reset();
    apply(std::move(outcome));
}

void LiveView::apply(Outcome outcome)
{
    if (!outcome.report.ok) {
        m_tree.setStale(true);
        m_statusBar.showMessage(
            m_lastGoodTime.isEmpty()
                ? tr("No answer from the basestation")
                : tr("No answer from the basestation; last report %1").arg(m_lastGoodTime));
        Q_EMIT updateApplied();
        return;
    }
    if (m_tree.channelCount() != m_mirror.size()) {
        // Not the tree the merge was made for; the next ordinary refresh mends it.
        m_merged = std::move(outcome);
        finishApply();
        return;
    }
    m_tree.startMerge(outcome.tree);
    m_merged = std::move(outcome);
}

void LiveView::mergeFinished()
{
    m_mirror = m_tree.channels();
    finishApply();
}

void LiveView::finishApply()
{
    const Outcome outcome = std::move(*m_merged);
    m_merged.reset();
    m_tree.setStale(false);
    m_lastGoodTime = now();
    m_window.showServerSummary(summaryOf(outcome.report.summary));
    QString text =
        tr("%1 came, %2 left").arg(outcome.tree.came.size()).arg(outcome.tree.left.size());
    if (!outcome.tree.moved.isEmpty())
        text += tr(", %1 moved").arg(outcome.tree.moved.size());
    m_statusBar.showMessage(text + QStringLiteral(", ") + m_lastGoodTime);
    m_treeIsGood = true;
    if (outcome.watch)
        notifyWatched(*outcome.watch);
    if (watchesAnything()) {
        m_known = m_mirror;
        m_knownIsMirror = true;
    }
    Q_EMIT updateApplied();
}

void LiveView::notifyWatched(const TreeMerge &merge)
{
    const auto handlerFor = [this](const MemberChange &change) {
        return [this, channel = change.channel, callsign = change.callsign](const QString &key) {
            if (!m_window.showMember(channel, callsign))
                return;
            if (key == QLatin1String("join-game"))
                m_window.joinCurrentMemberGame();
            else if (key == QLatin1String("join-channel"))
                m_window.joinCurrentMemberChannel();
        };
    };
    for (const MemberChange &change : merge.came) {
        const QString callsign = ChannelTree::textFromWire(change.callsign);
        if (!m_settings.isWatched(callsign))
            continue;
        QList<DesktopNotifier::Action> actions;
        if (m_window.canJoinGame())
            actions.append({QStringLiteral("join-game"), tr("Join Game")});
        actions.append({QStringLiteral("join-channel"), tr("Join Channel")});
        m_notifier->notify(
            tr("%1 is on %2").arg(callsign, ChannelTree::textFromWire(change.channel)), actions,
            handlerFor(change));
    }
    for (const MemberChange &change : merge.left) {
        const QString callsign = ChannelTree::textFromWire(change.callsign);
        if (!m_settings.isWatched(callsign))
            continue;
        m_notifier->notify(
            tr("%1 left %2").arg(callsign, ChannelTree::textFromWire(change.channel)), {},
            [this](const QString &) { m_window.showMember({}, {}); });
    }
}
