#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QFont>
#include <QFuture>
#include <QObject>
#include <QPalette>
#include <QSet>
#include <QTimer>

#include "core/basestation/LiveReport.h"
#include "core/basestation/TreeMerge.h"
#include "core/settings/LiveSettings.h"
#include "core/settings/Result.h"

class DesktopNotifier;
class QAction;
class QActionGroup;
class QMenu;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class MainWindow;

// The tree kept current by itself: automatic refreshes merged into the tree in place, and the
// watch list whose members' arrivals and departures reach the desktop. Both are off until the
// user turns them on; until then nothing here touches the tree or the settings file.
class LiveView final : public QObject
{
    Q_OBJECT

public:
    LiveView(MainWindow &window, QTreeWidget &tree, QStatusBar &statusBar, QMenu &serverMenu,
             QMenu &popupMenu);
    ~LiveView() override;

    const LiveSettings &settings() const { return m_settings; }
    DesktopNotifier *notifier() const { return m_notifier; }
    // How long an update may wait for the pointer to leave the tree, a popup to close or a
    // double-click to come.
    void setHoldLimit(int milliseconds) { m_holdLimitMs = milliseconds; }
    bool isUpdateWaiting() const { return m_waiting.has_value(); }

    // One automatic refresh now, as the timer starts it (for benchmarks).
    void updateNow() { startFetch(); }

    // Called by the window at the end of each ordinary refresh.
    void refreshFinished(bool reportComplete);
    // Called by the window as it closes: a fetch still waiting stops, and nothing it brings is
    // applied.
    void abandonUpdate();
    // Reading the tree back for wholeReport costs a refresh time: only while someone wants it.
    void setWholeReportsWanted(bool wanted) { m_wholeReportsWanted = wanted; }

Q_SIGNALS:
    // An automatic refresh has its report and waits to change the tree.
    void updateArrived();
    // An automatic refresh has changed the tree, or marked it as old when no report came.
    void updateApplied();
    // A refresh or an automatic update brought a whole report (while wanted).
    void wholeReport(const QString &address, const ChannelList &channels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Outcome
    {
        LiveReport report;
        TreeMerge tree;
        // Against the last good report, which the tree may not show (after a failed refresh).
        std::optional<TreeMerge> watch;
    };

    void buildMenus(QMenu &serverMenu, QMenu &popupMenu);
    void setAutoRefresh(bool on);
    void setInterval(int seconds);
    void saveAutoRefresh();
    void showFailure(const Result<> &saved);
    void updateTimer();
    void startFetch();
    void fetched(quint64 generation, Outcome outcome);
    void applyWhenFree();
    bool userIsAtTree() const;
    // The nodes of a merge under way: the channels as they were, the nodes that go, how far the
    // work has got, and what puts the view back where it was.
    struct Merging
    {
        QList<QTreeWidgetItem *> channels;
        QList<QTreeWidgetItem *> going;
        qsizetype nextGoing = 0;
        qsizetype nextChannel = 0;
        QTreeWidgetItem *anchor = nullptr;
        int anchorTop = 0;
        std::optional<std::pair<QByteArray, QByteArray>> follow;
        bool updates = true;
        QFont bold;
    };

    void apply(Outcome outcome);
    bool startMerge(Outcome outcome);
    void mergeStep();
    void endMerge();
    void finishApply();
    void markStale(bool stale);
    void notifyWatched(const TreeMerge &merge);
    void addWatchItem();
    void toggleWatch();
    void markWatchedNodes();
    bool watchesAnything() const { return !m_settings.watched.isEmpty(); }
    ChannelList readTree() const;
    QTreeWidgetItem *findMember(const QByteArray &channel, const QByteArray &callsign) const;

    MainWindow &m_window;
    QTreeWidget &m_tree;
    QStatusBar &m_statusBar;
    LiveSettings m_settings;
    DesktopNotifier *m_notifier = nullptr;

    QAction *m_autoRefreshAction = nullptr;
    QActionGroup *m_intervals = nullptr;
    QMenu *m_popupMenu = nullptr;
    QAction *m_watchSeparator = nullptr;
    QAction *m_watchAction = nullptr;

    QTimer m_timer;
    QTimer m_retry;
    QTimer m_mergeTimer;
    std::optional<Outcome> m_merged;
    std::optional<Merging> m_merging;
    bool m_fetching = false;
    QFuture<Outcome> m_fetch;
    std::shared_ptr<std::atomic<bool>> m_stopFetch = std::make_shared<std::atomic<bool>>(false);
    // Bumped by every ordinary refresh: a report fetched before it is older than the tree.
    quint64 m_generation = 0;
    std::optional<Outcome> m_waiting;
    QElapsedTimer m_waitingSince;
    QElapsedTimer m_lastClick;
    int m_holdLimitMs = 3000;

    // The tree as the merge sees it, in the tree's order; rebuilt when not valid.
    ChannelList m_mirror;
    bool m_mirrorValid = false;
    // The last good report, for telling arrivals and departures of watched members.
    std::optional<ChannelList> m_known;
    bool m_knownIsMirror = false;
    // The tree shows a whole report (perhaps an old one), not a failed or broken refresh.
    bool m_treeIsGood = false;
    QString m_lastGoodTime;
    bool m_stale = false;
    bool m_wholeReportsWanted = false;
    QPalette m_freshPalette;
    QSet<QTreeWidgetItem *> m_boldNodes;
};
