// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus and a GNOME Keyring of the test's own, unlocked with a test password, in a
// temporary home: HOME, the XDG folders and DBUS_SESSION_BUS_ADDRESS of this process point
// into it, so nothing touches the user's keyring. Start it before anything in the process
// talks to D-Bus: the keyring library keeps its first bus and session for good.
class PrivateKeyring final
{
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // Empty when both daemons run; else what went wrong.
    QString error() const { return m_error; }
    QString home() const { return m_home.path(); }
    QString configFolder() const;

    // The Secret Service's Lock and the daemon's own unlock with the test password.
    bool lock();
    bool unlock();
    // Stops the keyring daemon (SIGSTOP) as an unlock prompt nobody sees would hold it: requests
    // reach it and wait. resume() lets it answer them.
    bool stop();
    bool resume();

    // Requests that reached the keyring since watchRequests(): searches for entries (a lookup
    // may take more than one) and items created (one for each store).
    struct Requests
    {
        int searches = 0;
        int stores = 0;
        bool operator==(const Requests &) const = default;
        Requests operator+(const Requests &other) const
        {
            return {searches + other.searches, stores + other.stores};
        }
    };
    bool watchRequests();
    // Counts what was sent before the call, on any connection.
    Requests requests();

    // The program's entry in the keyring, read and changed as any other client would.
    std::optional<QByteArray> entry() const;
    bool setEntry(const QByteArray &bytes);
    bool removeEntry();

private:
    bool start();

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_monitor;
    QByteArray m_seen;
    int m_flushes = 0;
    QString m_address;
    QString m_error;
};
