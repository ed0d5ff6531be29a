// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusNotifierWatcher.h"

namespace {

// Puts a watcher on the test's bus that keeps the registered items and announces changes. The
// connection lasts as long as the object, while start() and stop() only take and give up the name,
// so one object can play several runs of a panel.
const QString Service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString Path = QStringLiteral("/StatusNotifierWatcher");
const QString ConnectionName = QStringLiteral("status-notifier-watcher");

} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, ConnectionName))
{}

StatusNotifierWatcher::~StatusNotifierWatcher()
{
    stop();
    QDBusConnection::disconnectFromBus(ConnectionName);
}

bool StatusNotifierWatcher::start(bool withHost)
{
    m_host = withHost;
    // The object is exported before the name is taken, so clients that react to the name can call
    // it and read its properties at once.
    m_running =
        m_bus.isConnected() &&
        m_bus.registerObject(Path, this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                 QDBusConnection::ExportAllProperties) &&
        m_bus.registerService(Service);
    return m_running;
}

void StatusNotifierWatcher::stop()
{
    // Lets the destructor call this after an explicit stop().
    if (!m_running)
        return;
    m_running = false;
    m_bus.unregisterService(Service);
    m_bus.unregisterObject(Path);
    m_host = false;
    // A restarted watcher knows no items; they have to register again.
    m_items.clear();
}

void StatusNotifierWatcher::setHostRegistered(bool registered)
{
    // Set before the signal, so a client that then reads the property gets the new value.
    m_host = registered;
    if (registered)
        Q_EMIT StatusNotifierHostRegistered();
    else
        Q_EMIT StatusNotifierHostUnregistered();
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // Kept as sent; an item that registers twice is listed twice.
    m_items.append(service);
    Q_EMIT StatusNotifierItemRegistered(service);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    setHostRegistered(true);
}
