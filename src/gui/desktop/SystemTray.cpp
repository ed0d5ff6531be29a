// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/desktop/SystemTray.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "core/text/OutsideText.h"
#include "gui/desktop/TrayWatcher.h"

SystemTray::SystemTray(QWidget &window, const SettingsFiles &files, QMenu &fileMenu,
                       QAction *exitAction, QAction *refreshAction, QAction *activityAction,
                       std::function<bool()> trayAvailable)
    : QObject(&window), m_window(window), m_settings(files), m_askTray(std::move(trayAvailable))
{
    m_settings.load();
    m_keepAction = new QAction(tr("Keep Running in the &Tray"), this);
    m_keepAction->setObjectName(QStringLiteral("keepInTrayAction"));
    m_keepAction->setCheckable(true);
    connect(&fileMenu, &QMenu::aboutToShow, this, [this] {
        m_keepAction->setEnabled(this->trayAvailable());
        m_keepAction->setToolTip(this->trayAvailable() ? QString()
                                                       : tr("The desktop has no system tray"));
    });
    m_keepAction->setChecked(m_settings.keepInTray);
    fileMenu.insertAction(exitAction, m_keepAction);
    fileMenu.insertSeparator(exitAction);
    connect(m_keepAction, &QAction::toggled, this, &SystemTray::setKeepRunning);

    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QAction *show = m_menu->addAction(tr("&Show"), this, &SystemTray::showWindow);
    show->setObjectName(QStringLiteral("trayShowAction"));
    m_menu->addAction(refreshAction);
    m_menu->addAction(activityAction);
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(tr("E&xit"), this, &SystemTray::exitProgram);
    exit->setObjectName(QStringLiteral("trayExitAction"));

    window.installEventFilter(this);
    if (m_settings.keepInTray)
        updateIcon();
    // The session's end closes the window as Exit does, never into the tray.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { m_ending = true; });
}

SystemTray::~SystemTray()
{
    QApplication::setQuitOnLastWindowClosed(true);
}

bool SystemTray::desktopHasTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTray::setKeepRunning(bool on)
{
    m_keepAction->setChecked(on);
    updateIcon();
    if (m_settings.keepInTray == on)
        return;
    m_settings.keepInTray = on;
    if (const Result<> saved = m_settings.saveKeepInTray(); !saved)
        Q_EMIT saveFailed(saved.error());
}

bool SystemTray::trayAvailable()
{
    if (!m_trayAvailable)
        m_trayAvailable = m_watcherHasTray || m_askTray();
    return *m_trayAvailable;
}

void SystemTray::followTray(const QDBusConnection &bus)
{
    auto *watcher = new TrayWatcher(bus, this);
    connect(watcher, &TrayWatcher::trayChanged, this, [this](bool hasTray) {
        m_watcherHasTray = hasTray;
        trayChanged();
    });
}

void SystemTray::trayChanged()
{
    // Asked again: a tray of another kind than the watcher's may still be there.
    const bool was = m_trayAvailable.value_or(false);
    m_trayAvailable.reset();
    const bool available = trayAvailable();
    m_keepAction->setEnabled(available);
    m_keepAction->setToolTip(available ? QString() : tr("The desktop has no system tray"));
    if (available == was)
        return;
    // An icon made for a tray that went is gone with it; the next tray gets a new one.
    delete m_icon;
    updateIcon();
}

bool SystemTray::keepsRunning()
{
    return m_keepAction->isChecked() && trayAvailable();
}

void SystemTray::updateIcon()
{
    if (!keepsRunning()) {
        delete m_icon;
        if (m_hidden)
            showWindow();
        return;
    }
    if (m_icon)
        return;
    m_icon = new QSystemTrayIcon(m_window.windowIcon(), this);
    m_icon->setContextMenu(m_menu);
    m_icon->setToolTip(m_toolTip);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Trigger)
                    return;
                if (m_hidden)
                    showWindow();
                else
                    hideToTray();
            });
    m_icon->show();
}

void SystemTray::setStatus(const QString &basestationName, qsizetype members)
{
    // The name is kept from reordering the count; the tooltip, which reads markup, is escaped
    // whole.
    const QString name = OutsideText::isolated(basestationName);
    m_status =
        members == 1 ? tr("%1: 1 member").arg(name) : tr("%1: %2 members").arg(name).arg(members);
    updateToolTip();
}

void SystemTray::setWhereabouts(const QString &whereabouts)
{
    m_whereabouts = whereabouts;
    updateToolTip();
}

void SystemTray::updateToolTip()
{
    const QString plain = m_whereabouts.isEmpty() || m_status.isEmpty()
                              ? m_status + m_whereabouts
                              : m_status + QLatin1Char('\n') + m_whereabouts;
    m_toolTip = plain.isEmpty() ? plain : OutsideText::richText(plain);
    if (m_icon)
        m_icon->setToolTip(m_toolTip);
}

void SystemTray::showWindow()
{
    m_hidden = false;
    QApplication::setQuitOnLastWindowClosed(true);
    if (m_window.isMinimized())
        m_window.showNormal();
    else
        m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void SystemTray::hideToTray()
{
    // Hiding the window must not end the program as closing the last window would.
    QApplication::setQuitOnLastWindowClosed(false);
    m_hidden = true;
    m_window.hide();
}

void SystemTray::exitProgram()
{
    m_ending = true;
    QApplication::setQuitOnLastWindowClosed(true);
    m_window.close();
    // A hidden window's closing does not end the program by itself.
    if (m_hidden)
        QCoreApplication::quit();
}

bool SystemTray::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the window (its title bar, Alt+F4) goes to the tray; Exit and the session's end
    // come through exitProgram() and end the program.
    if (watched == &m_window && event->type() == QEvent::Close && keepsRunning() && !m_ending) {
        event->ignore();
        hideToTray();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
