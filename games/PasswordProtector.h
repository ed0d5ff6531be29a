#pragma once

#include <QByteArray>
#include <QString>

// Keeps the basestation password out of the settings file in clear: a secretbox under a random
// per-user key held in a key file (mode 0600, folder 0700) that only this user can read.
// Stored form: marker, then Base64 of nonce and ciphertext. A fresh nonce on every protect().
class PasswordProtector final
{
public:
    explicit PasswordProtector(const QString &keyFilePath);

    static QString marker();

    // The stored form of a password; empty for an empty password. Creates the key file when
    // there is none yet. Throws EIniFileError when no usable key can be had.
    QString protect(const QString &password) const;

    // The password of a stored value. A value without the marker is a clear password from an
    // older file and comes back as it is; a marked value that cannot be opened (damaged, another
    // user's, no key) gives an empty password.
    QString unprotect(const QString &stored) const;

private:
    enum class KeyState
    {
        Ok,
        Missing,
        Refused
    };
    KeyState readKey(unsigned char *key) const;
    void createKey(unsigned char *key) const;

    QString m_keyFilePath;
};
