// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/ActivityPart.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>

#include "core/history/History.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/panels/SaveFailure.h"

ActivityPart::ActivityPart(QWidget &window, const SettingsFiles &files, QMenu &serverMenu,
                           QStatusBar &statusBar, std::function<QString()> basestation)
    : QObject(&window), m_window(window), m_statusBar(statusBar), m_settings(files),
      m_basestation(std::move(basestation))
{
    m_settings.load();
    serverMenu.addSeparator();
    m_keepAction = serverMenu.addAction(tr("Keep a &History"));
    m_keepAction->setObjectName(QStringLiteral("keepHistoryAction"));
    m_keepAction->setCheckable(true);
    m_keepAction->setChecked(m_settings.keepHistory);
    connect(m_keepAction, &QAction::toggled, this, &ActivityPart::setKeepHistory);
    QAction *clear =
        serverMenu.addAction(tr("&Clear History..."), this, &ActivityPart::clearHistory);
    clear->setObjectName(QStringLiteral("clearHistoryAction"));
    m_activityAction = serverMenu.addAction(tr("&Activity..."), this, &ActivityPart::showActivity);
    m_activityAction->setObjectName(QStringLiteral("activityAction"));
    m_activityAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
}

ActivityPart::~ActivityPart()
{
    // The window reads from the history: it goes first.
    delete m_activity;
    delete m_history;
}

History &ActivityPart::ensureHistory()
{
    if (!m_history) {
        m_history = new History(HistoryStore::defaultPath(), this);
        // Said once: the program goes on without the history.
        connect(m_history, &History::failed, this, [this](const QString &message) {
            m_statusBar.showMessage(tr("The history is not kept: %1").arg(message));
        });
    }
    return *m_history;
}

void ActivityPart::setKeepHistory(bool on)
{
    m_keepAction->setChecked(on);
    if (m_activity)
        m_activity->setKeeping(on);
    if (m_settings.keepHistory == on)
        return;
    m_settings.keepHistory = on;
    tellSaveFailure(&m_window, m_settings.saveKeepHistory());
}

void ActivityPart::record(const QString &basestation, const ChannelList &report)
{
    if (!m_settings.keepHistory)
        return;
    History &history = ensureHistory();
    if (!history.hasFailed())
        history.record(basestation, report);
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
        m_activity->setHistory(&ensureHistory());
        connect(m_activity, &ActivityWindow::keepHistoryRequested, this,
                [this] { setKeepHistory(true); });
    }
    m_activity->setKeeping(m_settings.keepHistory);
    m_activity->setBasestation(m_basestation());
    // The watch list as the file has it now.
    LiveSettings latest = m_settings;
    latest.load();
    m_activity->setWatched(latest.watched);
    m_activity->setSelectedMember(m_selectedMember);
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
    History &history = ensureHistory();
    connect(
        &history, &History::cleared, this,
        [this] { m_statusBar.showMessage(tr("History cleared"), 5000); }, Qt::SingleShotConnection);
    history.clear();
}
