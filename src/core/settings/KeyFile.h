// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "core/Result.h"
#include "core/settings/PasswordKey.h"

// The password's key where the desktop has no keyring: a file of its own in the user's config
// folder (mode 0600, folder 0700), which only this user can read, made on first use.
class KeyFile final
{
public:
    explicit KeyFile(const QString &path);

    enum class KeyState
    {
        Ok,
        Missing,
        Refused
    };
    struct KeyRead
    {
        KeyState state = KeyState::Ok;
        QString problem; // for Missing and Refused, naming the file
    };
    QString keyFilePath() const { return m_keyFilePath; }
    KeyRead readKey(PasswordKey &key) const;
    // Why the key file's key does not open a well-formed value.
    QString wrongKeyProblem() const;

    // The stored form of a password under the key file; empty for an empty password. Creates
    // the key file when there is none yet. Fails when no usable key can be had.
    Result<QString> protect(const QString &password) const;

private:
    Result<> createKey(PasswordKey &key) const;

    QString m_keyFilePath;
};
