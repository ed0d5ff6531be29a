// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "core/Result.h"
#include "core/settings/PasswordKeyStore.h"

class IniFile;

// The basestation password and its stored form, [host] password of the settings file: what the
// file holds, the password read from it or why it cannot be read, and what a save may write
// back. A stored value that cannot be read is kept as it stands until the user enters a new
// password; a password that waits for the keyring's key goes to the key file when the keyring
// does not answer in time.
class StoredPassword final : public QObject
{
    Q_OBJECT

public:
    StoredPassword(const QString &keyFilePath, bool useDesktopKeyring);

    QString password() const { return m_password; }
    // The password the user entered. It replaces a stored value that could not be read.
    void setPassword(const QString &password);
    // Why the stored value could not be read, naming the file at fault; empty when it was read,
    // or while the keyring's answer is still to come.
    QString problem() const { return m_problem; }
    void setKeyringAnswerTime(int ms) { m_keys.setAnswerTime(ms); }

    // For a load: the [host] password of ini.
    void load(const IniFile &ini);

    struct ToStore
    {
        QString value;
        QString notice; // for the status bar: the key file protects it, and why
    };
    // Writes [host] password for a save into ini as it is now: what this copy's user entered
    // (toStore), or, where the user left it alone, what another copy stored since this one last
    // read or wrote the file, which then becomes this copy's.
    Result<ToStore> write(IniFile &ini);
    // The save of what write() gave went through, ini as written.
    void saved(const IniFile &ini, const ToStore &written);
    // The file's [host] password became what storeLater() gave.
    void storedLater(const ToStore &written);
    // The stored form of a password still waiting for the keyring, under the key file: for the
    // program's end, which never waits for the keyring.
    std::optional<QString> waitingWithKeyFile() const;

Q_SIGNALS:
    // The keyring's key came after the load and opened the stored value.
    void passwordRead();
    // The keyring's answer came after the load and told why the stored value cannot be read.
    void problemChanged();
    // A password that waited for the keyring can be written now: the file's [host] password is
    // to become written.value, then stored(written) follows.
    void storeLater(const StoredPassword::ToStore &written);
    // A word for the status bar about a password that could not be stored.
    void notice(const QString &text);

private:
    void read(const QString &stored, const QString &source);
    // What a save writes now. A password that waits for the keyring's key leaves the value the
    // file holds, and comes later by storeLater().
    Result<ToStore> toStore();
    void stored(const ToStore &written);
    void open();
    void keysChanged();
    QString fallbackNotice(const QString &password) const;

    PasswordKeyStore m_keys;
    QString m_password;
    // The value as the file holds it (the load's file: m_source). While it cannot be read back,
    // every save writes it again as it is.
    QString m_stored;
    QString m_source;
    bool m_unread = false;
    QString m_problem;
    // A password that waits for the keyring's key; meanwhile the file keeps m_stored.
    std::optional<QString> m_waiting;
    // The value as the file held it when this copy last read or wrote it (unknown before a
    // load), and whether the user entered a password since.
    std::optional<QString> m_inFile;
    bool m_entered = false;
};
