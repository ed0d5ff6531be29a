// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationService.h"

#include <QDBusMessage>

namespace {

// Answers the notification calls on a given bus and keeps each one in a list for the test to read.
// The constructor exports the slots and takes the service name, Notify() appends a record and
// emits notified(), and invoke() plays the user's part by sending signals back.
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

NotificationService::NotificationService(const QString &busAddress, const QStringList &capabilities)
    : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-service"))),
      m_capabilities(capabilities)
{
    // The object is exported before the name is taken, so a client that sees the name finds the
    // object behind it. The first step to fail skips the rest.
    m_registered = m_bus.isConnected() &&
                   m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(Service);
}

NotificationService::~NotificationService()
{
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
}

void NotificationService::invoke(uint id, const QString &key)
{
    QDBusMessage invoked =
        QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
    invoked << id << key;
    m_bus.send(invoked);
    QDBusMessage closed =
        QDBusMessage::createSignal(Path, Service, QStringLiteral("NotificationClosed"));
    // The cast matters: a plain int would go out as D-Bus type i, not u.
    closed << id << uint(2);
    m_bus.send(closed);
}

QStringList NotificationService::GetCapabilities()
{
    return m_capabilities;
}

uint NotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                 const QString &summary, const QString &body,
                                 const QStringList &actions, const QVariantMap &hints,
                                 int expireTimeout)
{
    Q_UNUSED(replacesId);
    Q_UNUSED(appIcon);
    Q_UNUSED(hints);
    Q_UNUSED(expireTimeout);
    // Ids count from 1 and records are not removed, so the third notification gets id 3. A
    // replacement is recorded as a new one too.
    const uint id = uint(m_notifications.size() + 1);
    m_notifications.append({id, appName, summary, body, actions});
    // Emitted after the append, so a directly connected slot already finds the record.
    Q_EMIT notified();
    return id;
}

void NotificationService::CloseNotification(uint id)
{
    Q_UNUSED(id);
}

QString NotificationService::GetServerInformation(QString &vendor, QString &version,
                                                  QString &specVersion)
{
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    // The return value is the first D-Bus result; the reference parameters follow it in order.
    return QStringLiteral("recording notification service");
}
