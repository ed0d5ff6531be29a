// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include "core/basestation/TreeMerge.h"
#include "core/history/History.h"
#include "core/settings/LiveSettings.h"
#include "gui/activity/ActivityWindow.h"

class QAction;
class QMenu;
class StatusMessages;
class QWidget;

// Server > Keep a History, Clear History... and Activity...: records every whole report while
// the user keeps a history, and shows it in the Activity window. The history file is opened
// when first needed, never at start-up.
class ActivityPart final : public QObject
{
    Q_OBJECT

public:
    // basestation gives the address in use.
    ActivityPart(QWidget &window, const SettingsFiles &files, QMenu &serverMenu,
                 StatusMessages &messages, std::function<QString()> basestation);
    ~ActivityPart() override;

    QAction *activityAction() const { return m_activityAction; }
    QAction *keepHistoryAction() const { return m_keepAction; }
    bool keepsHistory() const { return m_settings.keepHistory; }
    void setKeepHistory(bool on);

    // A whole report of a basestation, from a refresh or an automatic update.
    void record(const QString &basestation, const ChannelList &report);
    // The member selected in the main window, or none.
    void setSelectedMember(const QString &callsign);

    void showActivity();
    // Asks first; deletes everything the history holds.
    void clearHistory();

    // Null until first needed.
    History *history() const { return m_history; }
    ActivityWindow *activityWindow() const { return m_activity; }

    // The clock the history records by; tests set one of their own.
    void setClock(std::function<qint64()> clock);

private:
    History &ensureHistory();
    void historyStopped(const QString &message);
    void tell(const QString &message);

    QWidget &m_window;
    StatusMessages &m_messages;
    LiveSettings m_settings;
    std::function<QString()> m_basestation;
    QAction *m_keepAction = nullptr;
    QAction *m_activityAction = nullptr;
    QPointer<History> m_history;
    QPointer<ActivityWindow> m_activity;
    QString m_selectedMember;
    std::function<qint64()> m_clock;
    // The report the main window shows, kept while no history is: recording starts from it.
    QString m_lastBasestation;
    ChannelList m_lastReport;
    qint64 m_lastReportTime = 0;
};
