// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// The freedesktop notification service as a test needs it: records every notification it is
// sent and invokes actions on request, as a user choosing them would.
class NotificationService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        uint id;
        QString appName;
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label, ...
    };

    // Connects to the bus at address under a connection of its own and takes the service name.
    NotificationService(const QString &busAddress, const QStringList &capabilities);
    ~NotificationService() override;

    bool isRegistered() const { return m_registered; }
    QList<Notification> notifications() const { return m_notifications; }
    // Emits ActionInvoked for the notification, then NotificationClosed, as services do.
    void invoke(uint id, const QString &key);

public Q_SLOTS:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

Q_SIGNALS:
    void notified();

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
    QList<Notification> m_notifications;
    bool m_registered = false;
};
