// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>

#include "core/settings/LiveSettings.h"

class QAction;
class QDBusConnection;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// File > Keep Running in the Tray. While it is on and the desktop has a tray, closing the window
// hides it to the tray and everything behind it goes on; the tray's menu shows the window again,
// refreshes, opens Activity... or ends the program. Exit and the session's end close the program
// as before. Where the desktop has no tray, the item is disabled and closing ends the program. A
// tray that comes later makes the item available then; a tray that goes while the window is
// hidden in it brings the window back at once.
class SystemTray final : public QObject
{
    Q_OBJECT

public:
    // The item goes into fileMenu before exitAction; refresh and activity are shared with the
    // window's menus. Whether it is on is kept in the settings file. trayAvailable is asked
    // when first needed: on Linux it opens the session bus, which start-up does not otherwise.
    SystemTray(QWidget &window, const SettingsFiles &files, QMenu &fileMenu, QAction *exitAction,
               QAction *refreshAction, QAction *activityAction,
               std::function<bool()> trayAvailable = &SystemTray::desktopHasTray);
    ~SystemTray() override;

    // Whether the desktop offers a tray now.
    static bool desktopHasTray();
    // From now on, follows the tray that the status notifier watcher on bus tells of.
    void followTray(const QDBusConnection &bus);

    QAction *keepRunningAction() const { return m_keepAction; }
    // On or off as the user does it, saved in the settings file.
    void setKeepRunning(bool on);
    // On, and the desktop has a tray.
    bool keepsRunning();
    bool isHidden() const { return m_hidden; }
    QMenu *menu() const { return m_menu; }
    QString toolTip() const { return m_toolTip; }
    // What the tooltip says: the basestation's name and how many members it has.
    void setStatus(const QString &basestationName, qsizetype members);
    // A second line: where the watched friends are on the favourites; empty for none.
    void setWhereabouts(const QString &whereabouts);

    void showWindow();
    void hideToTray();
    // Ends the program, also while the window is hidden: File > Exit and the tray's Exit.
    void exitProgram();

Q_SIGNALS:
    // The settings file could not be written, as the user is to read it.
    void saveFailed(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateIcon();
    void updateToolTip();
    bool trayAvailable();
    // The tray came or went: the item, the icon and a hidden window follow.
    void trayChanged();

    QWidget &m_window;
    LiveSettings m_settings;
    std::function<bool()> m_askTray;
    std::optional<bool> m_trayAvailable;
    // What the status notifier watcher tells, once followed.
    bool m_watcherHasTray = false;
    QAction *m_keepAction = nullptr;
    QMenu *m_menu = nullptr;
    QPointer<QSystemTrayIcon> m_icon;
    QString m_toolTip;
    QString m_status;
    QString m_whereabouts;
    bool m_hidden = false;
    bool m_ending = false;
};
