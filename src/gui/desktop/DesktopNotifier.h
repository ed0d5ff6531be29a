// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QDBusPendingCallWatcher;
class QStatusBar;
class QSystemTrayIcon;

// Shows a short message on the desktop: through the freedesktop notification service on the
// given bus, else as the system tray's message, else in the status bar. A chosen notification or
// one of its actions reaches the caller's handler with the action's key ("default" for the
// notification itself).
class DesktopNotifier final : public QObject
{
    Q_OBJECT

public:
    struct Action
    {
        QString key;
        QString label;
    };
    using Handler = std::function<void(const QString &key)>;

    static const QString DefaultAction;

    // Talks to the session bus, connected at the first message: a program that notifies
    // nothing never connects.
    explicit DesktopNotifier(QStatusBar *statusBar, QObject *parent = nullptr);
    DesktopNotifier(QStatusBar *statusBar, const QDBusConnection &bus, QObject *parent = nullptr);

    // Actions are offered only where the service supports them.
    void notify(const QString &text, const QList<Action> &actions, const Handler &handler);

Q_SIGNALS:
    // How each message went out: "notification service", "system tray" or "status bar".
    void delivered(const QString &text, const QString &way);

private Q_SLOTS:
    // D-Bus signal receivers take their slots by name.
    void onActionInvoked(uint id, const QString &key);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Pending
    {
        QString text;
        QList<Action> actions;
        Handler handler;
    };

    void askCapabilities();
    void send(const Pending &message);
    void fallBack(const Pending &message);

    QPointer<QStatusBar> m_statusBar;
    QDBusConnection &bus();

    std::optional<QDBusConnection> m_bus;
    bool m_capabilitiesKnown = false;
    bool m_askingCapabilities = false;
    QStringList m_capabilities;
    QList<Pending> m_waiting;
    QHash<uint, Handler> m_handlers;
    QSystemTrayIcon *m_tray = nullptr;
    Handler m_trayHandler;
};
