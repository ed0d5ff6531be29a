#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "core/settings/PasswordKey.h"
#include "core/Result.h"

// Keeps the basestation password out of the settings file in clear: a secretbox under a random
// per-user key. Stored form: marker, then Base64 of nonce and ciphertext; a fresh nonce on every
// seal. The key comes from the desktop's keyring (PasswordKeyStore) or from the key file that
// this class keeps (mode 0600, folder 0700), which only this user can read.
class PasswordProtector final
{
public:
    explicit PasswordProtector(const QString &keyFilePath);

    static QString marker();

    // The stored form of a non-empty password under key.
    static Result<QString> seal(const QString &password, const PasswordKey &key);
    // The password of a marked value that key opens; nothing when it does not.
    static std::optional<QString> open(const QString &stored, const PasswordKey &key);
    // A marked value whose Base64 text could hold a sealed password at all.
    static bool isWellFormed(const QString &stored);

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

    // What a stored value gave: the password, or why it could not be read back.
    struct ReadBack
    {
        QString password;
        // Empty when the password was read; else what is wrong, naming the file at fault.
        QString problem;
    };

    // The password of a stored value under the key file. A value without the marker is a clear
    // password from an older file and comes back as it is. A marked value that cannot be opened
    // (damaged, another user's, no usable key) gives an empty password and the reason.
    ReadBack unprotect(const QString &stored) const;

private:
    Result<> createKey(PasswordKey &key) const;

    QString m_keyFilePath;
};
