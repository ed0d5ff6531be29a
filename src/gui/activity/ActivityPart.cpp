// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/ActivityPart.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>

#include "core/history/History.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/panels/SaveFailure.h"
#include "gui/panels/StatusMessages.h"

ActivityPart::ActivityPart(QWidget &window, const SettingsFiles &files, QMenu &serverMenu,
                           StatusMessages &messages, std::function<QString()> basestation)
    : QObject(&window), m_window(window), m_messages(messages), m_settings(files),
      m_basestation(std::move(basestation))
{
    m_settings.load();
    serverMenu.addSeparator();
    m_keepAction = serverMenu.addAction(tr("Keep a &History"));
    m_keepAction->setObjectName(QStringLiteral("keepHistoryAction"));
    m_keepAction->setCheckable(true);
    // Set before toggled is connected, so restoring the saved choice does not run
    // setKeepHistory().
    m_keepAction->setChecked(m_settings.keepHistory);
    connect(m_keepAction, &QAction::toggled, this, &ActivityPart::setKeepHistory);
    QAction *clear =
        serverMenu.addAction(tr("&Clear History..."), this, &ActivityPart::clearHistory);
    clear->setObjectName(QStringLiteral("clearHistoryAction"));
    m_activityAction = serverMenu.addAction(tr("&Activity..."), this, &ActivityPart::showActivity);
    m_activityAction->setObjectName(QStringLiteral("activityAction"));
    m_activityAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
}

// m_window owns the Activity window as its child and may already have deleted it; the QPointer is
// null then, and deleting null does nothing.
ActivityPart::~ActivityPart()
{
    // The window reads from the history: it goes first.
    delete m_activity;
    delete m_history;
}

void ActivityPart::tell(const QString &message)
{
    // The one way the history's messages reach the status bar.
    m_messages.show(message);
}

// Creates the History on first use and after setKeepHistory() has deleted a failed one. The clock
// is set before anything is recorded, and an Activity window that already exists gets the new
// object here.
History &ActivityPart::ensureHistory()
{
    if (!m_history) {
        m_history = new History(HistoryStore::defaultPath(), this);
        if (m_clock)
            m_history->setClock(m_clock);
        connect(m_history, &History::failed, this, &ActivityPart::historyStopped);
        connect(m_history, &History::upgraded, this, &ActivityPart::tell);
        if (m_activity)
            m_activity->setHistory(m_history);
    }
    return *m_history;
}

// Kept in m_clock as well, because a History made later takes it from there.
void ActivityPart::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    if (m_history)
        m_history->setClock(m_clock);
}

// Unticking without the blocker would run setKeepHistory(false) and save the setting as off.
// m_settings.keepHistory is left alone, and record() then skips a History that has failed.
void ActivityPart::historyStopped(const QString &message)
{
    // The menu shows that nothing is recorded, the setting stays as the user chose it: ticking
    // Keep a History again tries the file anew.
    const QSignalBlocker blocker(m_keepAction);
    m_keepAction->setChecked(false);
    m_keepAction->setText(tr("Keep a &History (stopped)"));
    m_keepAction->setToolTip(message);
    if (m_activity) {
        // Hides the bar that offers to turn the history on; the failure text takes its place.
        m_activity->setKeeping(true);
        m_activity->setFailure(message);
    }
    tell(tr("The history has stopped: %1").arg(message));
}

void ActivityPart::setKeepHistory(bool on)
{
    // Reached from the menu action and from the Activity window's button. In the second case
    // setChecked() would emit toggled and enter this method again.
    const QSignalBlocker blocker(m_keepAction);
    m_keepAction->setChecked(on);
    m_keepAction->setText(tr("Keep a &History"));
    m_keepAction->setToolTip({});
    if (on && m_history && m_history->hasFailed()) {
        // A fresh try: the next report opens the file again.
        if (m_activity)
            m_activity->setHistory(nullptr);
        // The window has to let go of the old object first, since ensureHistory() hands it the new
        // one only after the old is deleted.
        delete m_history;
        ensureHistory();
    }
    if (m_activity)
        m_activity->setKeeping(on);
    // Recording begins with the report the main window shows now, so that the next update's
    // arrivals and departures are recorded as such.
    if (on && !m_settings.keepHistory && !m_lastBasestation.isEmpty())
        ensureHistory().record(m_lastBasestation, m_lastReport, m_lastReportTime);
    // The test above needs the old value of the setting, so it changes only below. A retry after a
    // failure finds it already on and saves nothing.
    if (m_settings.keepHistory == on)
        return;
    m_settings.keepHistory = on;
    tellSaveFailure(&m_window, m_settings.saveKeepHistory());
}

void ActivityPart::record(const QString &basestation, const ChannelList &report)
{
    // The Activity window speaks of the basestation the main window shows.
    if (m_activity && basestation != m_lastBasestation)
        m_activity->setBasestation(basestation);
    // Remembered even while no history is kept: setKeepHistory(true) records this report first,
    // with the time it came in.
    m_lastBasestation = basestation;
    m_lastReport = report;
    m_lastReportTime = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    if (!m_settings.keepHistory)
        return;
    History &history = ensureHistory();
    if (!history.hasFailed())
        history.record(basestation, report, m_lastReportTime);
}

void ActivityPart::setSelectedMember(const QString &callsign)
{
    m_selectedMember = callsign;
    if (m_activity)
        m_activity->setSelectedMember(callsign);
}

void ActivityPart::showActivity()
{
    if (!m_activity) {
        m_activity = new ActivityWindow(&m_window);
        // m_activity is already set, so ensureHistory() passes it a History it has just made;
        // setHistory() then returns at once for the same pointer.
        m_activity->setHistory(&ensureHistory());
        connect(m_activity, &ActivityWindow::keepHistoryRequested, this,
                [this] { setKeepHistory(true); });
    }
    m_activity->setKeeping(m_settings.keepHistory);
    m_activity->setBasestation(m_lastBasestation.isEmpty() ? m_basestation() : m_lastBasestation);
    // The watch list as the file has it now.
    LiveSettings latest = m_settings;
    latest.load();
    m_activity->setWatched(latest.watched);
    m_activity->setSelectedMember(m_selectedMember);
    // show() on a window already visible brings no show event, and setWatched() does not reload by
    // itself.
    if (m_activity->isVisible())
        m_activity->reload();
    m_activity->show();
    m_activity->raise();
    m_activity->activateWindow();
}

void ActivityPart::clearHistory()
{
    const auto answer =
        QMessageBox::question(&m_window, tr("Clear History"),
                              tr("Delete everything the history holds about who came and went?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Works with the setting off too: a History is made if there is none. The connection below
    // serves one clearing, so repeated clearings do not repeat the message.
    History &history = ensureHistory();
    connect(
        &history, &History::cleared, this, [this] { tell(tr("History cleared")); },
        Qt::SingleShotConnection);
    history.clear();
}
