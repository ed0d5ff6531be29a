// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/DesktopKeyring.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <qt6keychain/keychain.h>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");

DesktopKeyring::Answer failure(QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return {DesktopKeyring::State::Locked, std::nullopt, job->errorString()};
    default:
        return {DesktopKeyring::State::Absent, std::nullopt, job->errorString()};
    }
}

} // namespace

DesktopKeyring::DesktopKeyring(QObject *parent) : QObject(parent)
{}

QString DesktopKeyring::serviceName()
{
    return QStringLiteral("tarnbytool");
}

QString DesktopKeyring::entryName()
{
    return QStringLiteral("password-key");
}

// Jobs have no parent and delete themselves when done: the keyring library calls back into a
// job it started, so a job must never be deleted while it runs.
void DesktopKeyring::readKey()
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(entryName());
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        if (job->error() == QKeychain::NoError) {
            if (std::optional<PasswordKey> key = PasswordKey::fromBytes(job->binaryData()))
                Q_EMIT keyRead({State::Found, key, {}});
            else
                Q_EMIT keyRead({State::Absent, std::nullopt,
                                tr("the keyring's entry %1 is not a key").arg(entryName())});
        } else if (job->error() == QKeychain::EntryNotFound) {
            askWhetherLocked();
        } else {
            Q_EMIT keyRead(failure(job));
        }
    });
    job->start();
}

// A locked keyring hides its entries, so the keyring library reports a locked key as missing.
// The Secret Service tells the two apart: is the default collection locked?
void DesktopKeyring::askWhetherLocked()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage alias = QDBusMessage::createMethodCall(
        secretsService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    auto *aliasWatcher = new QDBusPendingCallWatcher(bus.asyncCall(alias), this);
    connect(aliasWatcher, &QDBusPendingCallWatcher::finished, this, [this, bus](auto *watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> collection = *watcher;
        // No Secret Service, or one without a default collection: another kind of keyring
        // answered, and it holds no key.
        if (collection.isError() || collection.value().path() == QLatin1String("/")) {
            Q_EMIT keyRead({State::NoKey, std::nullopt, {}});
            return;
        }
        QDBusMessage locked = QDBusMessage::createMethodCall(
            secretsService, collection.value().path(),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        auto *lockedWatcher = new QDBusPendingCallWatcher(bus.asyncCall(locked), this);
        connect(lockedWatcher, &QDBusPendingCallWatcher::finished, this, [this](auto *watcher) {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            const bool isLocked = !reply.isError() && reply.value().variant().toBool();
            Q_EMIT keyRead({isLocked ? State::Locked : State::NoKey, std::nullopt, {}});
        });
    });
}

void DesktopKeyring::writeKey(const PasswordKey &key)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(entryName());
    job->setBinaryData(key.toBytes());
    connect(job, &QKeychain::Job::finished, this, [this, job, key] {
        if (job->error() == QKeychain::NoError)
            Q_EMIT keyWritten({State::Found, key, {}});
        else
            Q_EMIT keyWritten(failure(job));
    });
    job->start();
}
