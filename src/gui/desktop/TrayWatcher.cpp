// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/desktop/TrayWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

// Tracks whether a status notifier host is registered, by asking the watcher service for its
// property again at each hint of change. Owner changes and the two host signals lead to
// askWatcher(), whose asynchronous answer ends in setHasTray(). A running question number ties
// each answer to the newest state.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

TrayWatcher::TrayWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus),
      m_service(new QDBusServiceWatcher(watcherService, bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // An empty new owner means the service has left the bus, so there is nobody to ask. Raising
    // the number also voids a question still under way: if question 1 is pending, m_question
    // becomes 2 and its late answer is dropped.
    connect(m_service, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                if (owner.isEmpty()) {
                    ++m_question;
                    setHasTray(false);
                } else {
                    askWatcher();
                }
            });
    // QtDBus takes a slot by its signature only; the sender is left open so that a watcher
    // that starts later is heard too.
    m_bus.connect(QString(), watcherPath, watcherInterface,
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(askWatcher()));
    m_bus.connect(QString(), watcherPath, watcherInterface,
                  QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(askWatcher()));
    // Asked after the subscriptions, so a change in between isn't lost. The answer comes through
    // the event loop, which leaves the creator time to connect to trayChanged().
    askWatcher();
}

void TrayWatcher::askWatcher()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 question = ++m_question;
    auto *answer = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                if (question != m_question)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // An error, such as no watcher running, counts as no tray.
                setHasTray(!reply.isError() && reply.value().variant().toBool());
            });
}

void TrayWatcher::setHasTray(bool hasTray)
{
    if (hasTray == m_hasTray)
        return;
    // Stored before the signal, so a slot that calls hasTray() reads the new value. A first answer
    // of false emits nothing, as the state starts false.
    m_hasTray = hasTray;
    Q_EMIT trayChanged(hasTray);
}
