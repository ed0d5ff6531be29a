// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QTimer>

#include "core/Result.h"
#include "core/basestation/LiveReport.h"
#include "core/basestation/Protocol.h"
#include "core/basestation/ReportDiff.h"
#include "core/basestation/StatusReportWorker.h"
#include "core/basestation/TreeMerge.h"
#include "core/settings/LiveSettings.h"

class ChannelTree;
class QAction;
class QActionGroup;
class QMenu;
class QWidget;
class Settings;
class StatusMessages;

// The tree kept current by itself: at the chosen interval the basestation is asked again and its
// answer merged into the tree in place. Off until the user turns it on; until then nothing here
// touches the tree or the settings file.
class AutoRefresh final : public QObject
{
    Q_OBJECT

public:
    // The window shows the tree and any message about saving; the basestation is the one the
    // settings name.
    AutoRefresh(const Settings &settings, ChannelTree &tree, StatusMessages &messages,
                QWidget &window, QMenu &serverMenu);
    ~AutoRefresh() override;

    void setBasestationPort(quint16 port) { m_port = port; }
    // Whether the window, not shown, still runs (hidden in the tray): updates go on then.
    void setRunningHidden(std::function<bool()> runningHidden)
    {
        m_runningHidden = std::move(runningHidden);
    }
    // How long an update may wait for the pointer to leave the tree, a popup to close or a
    // double-click to come.
    void setHoldLimit(int milliseconds) { m_holdLimitMs = milliseconds; }
    bool isUpdateWaiting() const { return m_waiting.has_value(); }

    // One automatic refresh now, as the timer starts it (for benchmarks).
    void updateNow() { startFetch(); }

    // An ordinary refresh starts: an update under way or waiting is dropped.
    void refreshStarted();
    // The ordinary refresh of the basestation at address ended, with a whole report or not.
    void refreshFinished(const QString &address, bool reportComplete);
    // The window closes: a fetch still waiting stops, and nothing it brings is applied.
    void abandonUpdate();

Q_SIGNALS:
    // An automatic refresh has its report and waits to change the tree.
    void updateArrived();
    // An automatic refresh brought a whole report, now in the tree.
    void reportApplied(const QString &address, const ChannelList &channels);
    void summaryArrived(const ServerSummary &summary);
    // An automatic refresh has changed the tree, or marked it as old when no report came.
    void updateApplied();
    // A whole report of the basestation at address, by a refresh or an automatic update, and
    // what changed since the last whole report of the same basestation. None for the first
    // report, or the first of another basestation.
    void reportDiffed(const QString &address, const ReportDiff &diff);

private:
    struct Outcome
    {
        QString address;
        LiveReport report;
        TreeMerge tree;
        // Whether there was a whole report of the basestation before, which tree tells against.
        bool diffed = false;
    };

    void buildMenus(QMenu &serverMenu);
    void setAutoRefresh(bool on);
    void setInterval(int seconds);
    void save();
    void updateTimer();
    void startFetch();
    void fetched(quint64 generation, Outcome outcome);
    void applyWhenFree();
    void apply(Outcome outcome);
    void mergeFinished();
    void finishApply();
    void diffRefresh(const QString &address);

    const Settings &m_basestation;
    ChannelTree &m_tree;
    StatusMessages &m_messages;
    QWidget &m_window;
    std::function<bool()> m_runningHidden;
    LiveSettings m_settings;
    quint16 m_port = Protocol::Port;

    QAction *m_autoRefreshAction = nullptr;
    QActionGroup *m_intervals = nullptr;

    QTimer m_timer;
    QTimer m_retry;
    std::optional<Outcome> m_merged;
    bool m_refreshing = false;
    bool m_fetching = false;
    QFuture<Outcome> m_fetch;
    std::shared_ptr<std::atomic<bool>> m_stopFetch = std::make_shared<std::atomic<bool>>(false);
    // Bumped by every ordinary refresh: a report fetched before it is older than the tree.
    quint64 m_generation = 0;
    std::optional<Outcome> m_waiting;
    QElapsedTimer m_waitingSince;
    int m_holdLimitMs = 3000;

    // The tree as the merge sees it, in the tree's order; rebuilt when not valid.
    ChannelList m_mirror;
    bool m_mirrorValid = false;
    // The whole reports in turn, each told against the one before.
    ReportSequence m_reports;
    QFuture<ReportDiff> m_refreshDiff;
    bool m_diffingRefresh = false;
    QString m_lastGoodTime;
};
