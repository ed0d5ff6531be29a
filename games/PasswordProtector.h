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

    // What a stored value gave: the password, or why it could not be read back.
    struct ReadBack
    {
        QString password;
        // Empty when the password was read; else what is wrong, naming the file at fault.
        QString problem;
    };

    // The password of a stored value. A value without the marker is a clear password from an
    // older file and comes back as it is. A marked value that cannot be opened (damaged, another
    // user's, no usable key) gives an empty password and the reason.
    ReadBack unprotect(const QString &stored) const;

private:
    enum class KeyState
    {
        Ok,
        Missing,
        Refused
    };
    struct KeyRead
    {
        KeyState state = KeyState::Ok;
        QString problem; // for Missing and Refused
    };
    KeyRead readKey(unsigned char *key) const;
    void createKey(unsigned char *key) const;

    QString m_keyFilePath;
};
