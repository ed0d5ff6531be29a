// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "core/settings/PasswordKey.h"

// The password's key in the desktop's keyring (the Secret Service: GNOME Keyring, KWallet,
// KeePassXC), under the program's name. Every request is one asynchronous job; its answer
// comes as a signal, so the window never waits for the keyring, which may first ask the user
// to unlock it.
class DesktopKeyring final : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Found,  // the key is in the keyring; key holds it
        NoKey,  // the keyring answers and is open, but holds no key of ours
        Locked, // the keyring is locked, or the user refused to unlock it
        Absent  // no keyring answers, or it failed; detail says how
    };
    struct Answer
    {
        State state = State::Absent;
        std::optional<PasswordKey> key;
        QString detail;
    };

    explicit DesktopKeyring(QObject *parent = nullptr);

    static QString serviceName();
    static QString entryName();

    void readKey();
    void writeKey(const PasswordKey &key);

Q_SIGNALS:
    void keyRead(const DesktopKeyring::Answer &answer);
    void keyWritten(const DesktopKeyring::Answer &answer);

private:
    void askWhetherLocked();
};
