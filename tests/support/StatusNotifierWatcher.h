// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// A stand-in for a desktop panel's status notifier watcher on a test's own session bus: started
// and stopped as a panel that starts late, quits or restarts, with or without a tray host.
class StatusNotifierWatcher final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(const QString &busAddress);
    ~StatusNotifierWatcher() override;

    // Takes the watcher's name on the bus, a host registered or not; false when it could not.
    bool start(bool withHost);
    // Gives the name up, as a panel that quits.
    void stop();
    // A host comes or goes while the watcher runs.
    void setHostRegistered(bool registered);

    bool isHostRegistered() const { return m_host; }
    QStringList items() const { return m_items; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QDBusConnection m_bus;
    bool m_host = false;
    bool m_running = false;
    QStringList m_items;
};
