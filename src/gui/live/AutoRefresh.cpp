// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/live/AutoRefresh.h"

#include <QActionGroup>
#include <QFutureWatcher>
#include <QMenu>
#include <QTime>
#include <QtConcurrent>

#include "core/basestation/MemberLookup.h"
#include "core/settings/Settings.h"
#include "gui/channeltree/ChannelTree.h"
#include "gui/panels/SaveFailure.h"
#include "gui/panels/StatusMessages.h"

namespace {

// Asks the basestation for a fresh report on a timer and merges the answer into the channel tree.
// The timer starts a fetch on the lookup pool, which also works out the diff and the merge. Back
// on the UI thread the outcome waits while the user is at the tree or a refresh's diff is running,
// then is applied, and signals tell of it. An ordinary refresh takes precedence: a generation
// number and a stop flag shared with the running fetch make older results drop out. Members are
// touched on the UI thread only; pool tasks work on copies.
constexpr int RetryMs = 100;

struct Interval
{
    const char *label;
    int seconds;
};
constexpr Interval Intervals[] = {{"&15 s", 15}, {"&30 s", 30}, {"1 &min", 60}, {"&5 min", 300}};

// Frees a large value off the UI thread: a report of the largest size takes tens of
// milliseconds to free.
template <typename Value> void letGo(Value &&value)
{
    auto garbage = std::make_shared<std::decay_t<Value>>(std::forward<Value>(value));
    lookupThreadPool()->start([garbage]() mutable { garbage.reset(); });
}

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

AutoRefresh::AutoRefresh(const Settings &settings, ChannelTree &tree, StatusMessages &messages,
                         QWidget &window, QMenu &serverMenu)
    : QObject(&window), m_basestation(settings), m_tree(tree), m_messages(messages),
      m_window(window), m_settings(settings.files())
{
    // Loaded before the menus are built, since their checked states are read from it.
    m_settings.load();
    buildMenus(serverMenu);
    connect(&m_timer, &QTimer::timeout, this, &AutoRefresh::startFetch);
    connect(&m_tree, &ChannelTree::mergeFinished, this, &AutoRefresh::mergeFinished);
    // Single shot, because applyWhenFree starts it again itself for as long as the update has to
    // wait.
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &AutoRefresh::applyWhenFree);
    updateTimer();
}

AutoRefresh::~AutoRefresh()
{
    // The flag is set before the wait, so that the fetch can give up early. The diff of an
    // ordinary refresh has no such flag and runs to its end.
    m_stopFetch->store(true);
    m_fetch.waitForFinished();
    m_refreshDiff.waitForFinished();
}

void AutoRefresh::buildMenus(QMenu &serverMenu)
{
    // Beside Refresh, ahead of whatever else the menu holds.
    QAction *afterRefresh = serverMenu.actions().value(1);
    m_autoRefreshAction = new QAction(tr("Refresh Au&tomatically"), &serverMenu);
    // With fewer than two actions in the menu, afterRefresh is null and Qt appends instead. The
    // submenu goes in before the same action, so it lands after this one.
    serverMenu.insertAction(afterRefresh, m_autoRefreshAction);
    m_autoRefreshAction->setObjectName(QStringLiteral("autoRefreshAction"));
    m_autoRefreshAction->setStatusTip(
        tr("Refresh the Channel/Callsign list at the chosen interval"));
    m_autoRefreshAction->setCheckable(true);
    // Set before the connection below: restoring the saved state must not run setAutoRefresh,
    // which would write the settings.
    m_autoRefreshAction->setChecked(m_settings.autoRefresh);
    connect(m_autoRefreshAction, &QAction::toggled, this, &AutoRefresh::setAutoRefresh);

    auto *intervalMenu = new QMenu(tr("Refresh &Interval"), &serverMenu);
    serverMenu.insertMenu(afterRefresh, intervalMenu);
    intervalMenu->setObjectName(QStringLiteral("refreshIntervalMenu"));
    m_intervals = new QActionGroup(this);
    for (const Interval &interval : Intervals) {
        QAction *action = intervalMenu->addAction(tr(interval.label));
        action->setObjectName(QStringLiteral("interval%1Action").arg(interval.seconds));
        action->setCheckable(true);
        action->setData(interval.seconds);
        action->setChecked(interval.seconds == m_settings.intervalSeconds);
        m_intervals->addAction(action);
        // triggered comes from the user's choice, not from setChecked, so building the menu saves
        // nothing.
        connect(action, &QAction::triggered, this,
                [this, seconds = interval.seconds] { setInterval(seconds); });
    }
}

void AutoRefresh::setAutoRefresh(bool on)
{
    m_settings.autoRefresh = on;
    save();
    updateTimer();
}

void AutoRefresh::setInterval(int seconds)
{
    m_settings.intervalSeconds = seconds;
    save();
    updateTimer();
}

void AutoRefresh::save()
{
    tellSaveFailure(&m_window, m_settings.saveAutoRefresh());
}

void AutoRefresh::updateTimer()
{
    if (!m_settings.autoRefresh) {
        m_timer.stop();
        return;
    }
    // Starting a running timer restarts it, so after a change the next fetch is a whole interval
    // away: 300 seconds gives 300000 ms.
    m_timer.start(m_settings.intervalSeconds * 1000);
}

void AutoRefresh::abandonUpdate()
{
    // What a merge changed so far is no whole report: the next one is read from the tree anew.
    if (m_tree.isMerging())
        m_mirrorValid = false;
    m_tree.abandonMerge();
    // Without an outcome here, mergeFinished does nothing for a merge that was dropped.
    m_merged.reset();
    ++m_generation;
    m_stopFetch->store(true);
    // The running fetch keeps the old flag, which stays true; the next one gets a flag of its own.
    // Setting the old one back to false could let the dropped fetch carry on.
    m_stopFetch = std::make_shared<std::atomic<bool>>(false);
    m_waiting.reset();
    m_retry.stop();
}

void AutoRefresh::refreshStarted()
{
    abandonUpdate();
    m_refreshing = true;
}

void AutoRefresh::refreshFinished(const QString &address, bool reportComplete)
{
    // The ordinary refresh rebuilt the tree: whatever an automatic one brought is older.
    m_refreshing = false;
    ++m_generation;
    m_waiting.reset();
    m_retry.stop();
    m_mirrorValid = false;
    m_tree.setStale(false);
    if (reportComplete) {
        m_lastGoodTime = now();
        diffRefresh(address);
    }
}

void AutoRefresh::diffRefresh(const QString &address)
{
    const ChannelList report = m_tree.channels();
    const std::optional<ChannelList> previous = m_reports.previousFor(address);
    // Added only after previousFor was read, or the report would be compared with itself.
    letGo(m_reports.add(address, report));
    if (!previous)
        return;
    // Off the UI thread, as an update's is; an update that comes meanwhile waits for it to be
    // told, so that the diffs come in the reports' order.
    m_diffingRefresh = true;
    auto *watcher = new QFutureWatcher<ReportDiff>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, address] {
        watcher->deleteLater();
        // Cleared before applyWhenFree, which returns while it is set; the diff goes out first, so
        // a waiting update's diff follows it.
        m_diffingRefresh = false;
        Q_EMIT reportDiffed(address, watcher->result());
        applyWhenFree();
    });
    m_refreshDiff = QtConcurrent::run(lookupThreadPool(), [previous = *previous, report] {
        return diffReports(previous, report);
    });
    watcher->setFuture(m_refreshDiff);
}

void AutoRefresh::startFetch()
{
    // One update at a time: a tick that finds a fetch, a waiting outcome, a merge or an ordinary
    // refresh under way is skipped, not queued. A hidden window skips it too, unless
    // m_runningHidden says it still runs.
    if (m_fetching || m_waiting || m_tree.isMerging() || m_refreshing ||
        (!m_window.isVisible() && !(m_runningHidden && m_runningHidden())))
        return;
    if (!m_mirrorValid) {
        m_mirror = m_tree.channels();
        m_mirrorValid = true;
    }
    m_fetching = true;
    // Copied for the pool task, since the members may change on the UI thread while it runs.
    const quint64 generation = m_generation;
    const QString address = m_basestation.basestationAddress();
    const quint16 port = m_port;
    const ChannelList mirror = m_mirror;
    const std::optional<ChannelList> previous = m_reports.previousFor(address);
    const std::shared_ptr<std::atomic<bool>> stop = m_stopFetch;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Cleared for a dropped fetch as well, or no later tick could start another.
        m_fetching = false;
        fetched(generation, watcher->result());
    });
    // On the lookups' pool, which grows, so that a lookup never waits behind it.
    m_fetch = QtConcurrent::run(lookupThreadPool(), [=] {
        Outcome outcome;
        outcome.address = address;
        outcome.report =
            fetchLiveReport(address, Protocol::TimeLimitMs, port, [stop] { return stop->load(); });
        outcome.diffed = previous.has_value();
        // The tree is the last whole report, unless a refresh stopped halfway since.
        std::optional<ReportDiff> diff;
        if (previous && outcome.report.ok)
            diff = diffReports(*previous, outcome.report.channels);
        outcome.tree =
            mergeReport(mirror, outcome.report.channels, outcome.report.ok, std::move(diff));
        return outcome;
    });
    watcher->setFuture(m_fetch);
}

void AutoRefresh::fetched(quint64 generation, Outcome outcome)
{
    // A fetch begun at generation 4 is dropped here once a refresh has made it 5.
    if (generation != m_generation || m_refreshing)
        return;
    m_waiting = std::move(outcome);
    m_waitingSince.start();
    Q_EMIT updateArrived();
    applyWhenFree();
}

void AutoRefresh::applyWhenFree()
{
    if (!m_waiting || m_diffingRefresh)
        return;
    if (m_refreshing) {
        m_waiting.reset();
        return;
    }
    // Rows never move under the user, but an update waits only so long.
    if (m_tree.isUserAtTree() && m_waitingSince.elapsed() < m_holdLimitMs) {
        // With the default limit of 3000 ms and a retry every 100 ms, a user who stays at the tree
        // holds the update back for about 30 tries; then it is applied anyway.
        m_retry.start();
        return;
    }
    Outcome outcome = std::move(*m_waiting);
    // A moved-from optional still holds a value, so it is reset before apply emits signals and
    // isUpdateWaiting can be asked.
    m_waiting.reset();
    apply(std::move(outcome));
}

void AutoRefresh::apply(Outcome outcome)
{
    // A failed fetch leaves the tree's channels and the mirror as they are and only marks the tree
    // stale.
    if (!outcome.report.ok) {
        m_tree.setStale(true);
        const QString failure = noAnswerText(outcome.address, m_port,
                                             outcome.report.summary.failure.isEmpty()
                                                 ? tr("the report could not be read")
                                                 : outcome.report.summary.failure);
        m_messages.show(m_lastGoodTime.isEmpty()
                            ? failure
                            : tr("%1; last report %2").arg(failure, m_lastGoodTime));
        Q_EMIT updateApplied();
        return;
    }
    const bool sameTree = m_tree.channelCount() == m_mirror.size();
    // A copy, because the outcome moves into m_merged, which has to be set before startMerge for
    // mergeFinished to find it.
    const TreeMerge merge = outcome.tree;
    m_merged = std::move(outcome);
    // Not the tree the merge was made for, the next ordinary refresh mends it.
    if (!sameTree)
        finishApply();
    else
        m_tree.startMerge(merge);
}

void AutoRefresh::mergeFinished()
{
    if (!m_merged)
        return;
    // The merged tree becomes the next mirror, so the next fetch need not read the tree again.
    letGo(std::exchange(m_mirror, m_tree.channels()));
    finishApply();
}

void AutoRefresh::finishApply()
{
    // Taken out before any signal, so a slot that calls abandonUpdate cannot clear what is still
    // in use here.
    Outcome outcome = std::move(*m_merged);
    m_merged.reset();
    m_tree.setStale(false);
    m_lastGoodTime = now();
    Q_EMIT summaryArrived(summaryOf(outcome.report.summary));
    QString text =
        tr("%1 came, %2 left").arg(outcome.tree.came.size()).arg(outcome.tree.left.size());
    if (!outcome.tree.moved.isEmpty())
        text += tr(", %1 moved").arg(outcome.tree.moved.size());
    m_messages.show(text + QStringLiteral(", ") + m_lastGoodTime);
    letGo(m_reports.add(outcome.address, outcome.report.channels));
    Q_EMIT reportApplied(outcome.address, outcome.report.channels);
    if (outcome.diffed)
        Q_EMIT reportDiffed(outcome.address, outcome.tree);
    // Last, since the signals above pass references into the outcome.
    letGo(std::move(outcome));
    Q_EMIT updateApplied();
}
