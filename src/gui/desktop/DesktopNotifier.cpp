// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/desktop/DesktopNotifier.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStatusBar>
#include <QSystemTrayIcon>

#include "core/text/OutsideText.h"

namespace {

// Sends a short message through whichever of three channels works: the D-Bus notification service,
// the tray icon's balloon, or the status bar. A message first passes through notify(), which waits
// for the service's capabilities once and then builds the call from them. Every call to the
// service is asynchronous, so its outcome shows in reply lambdas, where an error turns the message
// to fallBack(). Handlers wait in a hash under the id the service returned, until the notification
// closes.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

} // namespace

// Also passed when the tray's balloon is clicked, so a handler sees the same key by either route.
const QString DesktopNotifier::DefaultAction = QStringLiteral("default");

DesktopNotifier::DesktopNotifier(QStatusBar *statusBar, QObject *parent)
    : QObject(parent), m_statusBar(statusBar)
{}

DesktopNotifier::DesktopNotifier(QStatusBar *statusBar, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_statusBar(statusBar), m_bus(bus)
{}

// Connects on first use unless the constructor was given a bus; later calls return that same
// connection.
QDBusConnection &DesktopNotifier::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

void DesktopNotifier::notify(const QString &text, const QList<Action> &actions,
                             const Handler &handler)
{
    // Packs everything the message needs, since it may wait in m_waiting or fall back long after
    // the caller has returned.
    const Pending message{text, actions, handler};
    if (!bus().isConnected()) {
        fallBack(message);
        return;
    }
    if (m_capabilitiesKnown) {
        send(message);
        return;
    }
    m_waiting.append(message);
    askCapabilities();
}

void DesktopNotifier::askCapabilities()
{
    // One question serves all waiting messages: three sent before the answer arrives cause one
    // GetCapabilities call, then go out in the order they came.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    // Never a blocking call: the service may run on this very thread (as in tests) or hang.
    auto *watcher =
        new QDBusPendingCallWatcher(bus().asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        // The list is emptied before the loops run, because delivered() may lead a slot to call
        // notify() again; such a message joins the new list, not the one being walked.
        const QList<Pending> waiting = std::exchange(m_waiting, {});
        // m_capabilitiesKnown stays false here, so the next message asks again.
        if (reply.isError()) {
            for (const Pending &message : waiting)
                fallBack(message);
            return;
        }
        m_capabilitiesKnown = true;
        m_capabilities = reply.value();
        // Connected before the first send, so that no click or closing is missed. The slots are
        // matched by name and signature at run time; renaming one compiles but breaks the
        // connection.
        bus().connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        bus().connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
        for (const Pending &message : waiting)
            send(message);
    });
}

void DesktopNotifier::send(const Pending &message)
{
    // Keys and labels alternate in one flat list: a single action "join"/"Join" gives default,
    // Show, join, Join. Without the "actions" capability the list stays empty.
    QStringList actions;
    if (m_capabilities.contains(QStringLiteral("actions"))) {
        actions << DefaultAction << tr("Show");
        for (const Action &action : message.actions)
            actions << action.key << action.label;
    }
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("org.tarnbytool.tarnbytool")}};
    // The sentence is the body, as the tray's balloon has it under the program's name: the body
    // is the one part whose markup the service tells (a summary is plain by the protocol, yet
    // some services read markup there too). Where the body is read as markup, names in it are
    // escaped.
    const QString body = m_capabilities.contains(QStringLiteral("body-markup"))
                             ? OutsideText::escaped(message.text)
                             : message.text;
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // The order and exact types of the arguments form the D-Bus signature, hence the casts. The 0
    // asks for a new notification instead of replacing one; the -1 leaves the display time to the
    // service.
    notify << QStringLiteral("TarnbyTool") << uint(0) << QStringLiteral("org.tarnbytool.tarnbytool")
           << QStringLiteral("TarnbyTool") << body << actions << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(notify), this);
    // The message is captured by copy, since the reference passed in is gone by the time the reply
    // comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, message] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            // The service went away: ask again next time.
            m_capabilitiesKnown = false;
            fallBack(message);
            return;
        }
        if (message.handler)
            m_handlers.insert(reply.value(), message.handler);
        Q_EMIT delivered(message.text, QStringLiteral("notification service"));
    });
}

void DesktopNotifier::fallBack(const Pending &message)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // One icon is made and reused for all later messages.
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
            connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
                if (m_trayHandler)
                    m_trayHandler(DefaultAction);
            });
        }
        m_tray->show();
        // messageClicked doesn't tell which balloon was clicked, so only the newest message's
        // handler is held. It is replaced even by an empty one, so an older handler can't answer
        // for this message.
        m_trayHandler = message.handler;
        m_tray->showMessage(QStringLiteral("TarnbyTool"), message.text);
        Q_EMIT delivered(message.text, QStringLiteral("system tray"));
        return;
    }
    if (m_statusBar)
        m_statusBar->showMessage(message.text);
    Q_EMIT delivered(message.text, QStringLiteral("status bar"));
}

void DesktopNotifier::onActionInvoked(uint id, const QString &key)
{
    // Ids without a stored handler are ignored.
    const auto it = m_handlers.constFind(id);
    if (it != m_handlers.cend() && *it)
        (*it)(key);
}

void DesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // The entry goes whatever the reason, or the hash would grow with each notification.
    m_handlers.remove(id);
}
