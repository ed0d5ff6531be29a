// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/Result.h"
#include "core/settings/DesktopKeyring.h"
#include "core/settings/KeyFile.h"
#include "core/settings/PasswordKey.h"
#include "core/settings/Secretbox.h"

// Which key protects the stored password: the key in the desktop's keyring where one answers,
// else the key file's. A value from the key-file era still opens with the key file, and the next
// protect() seals it with the keyring's key. The keyring's answer is kept: a load asks the
// keyring once, and a save asks it only to store a new key, once.
//
// Several copies of the program share the keyring's entry: it is read again before a new key is
// stored, a key found there is used, and the entry is never written over. A keyring that has not
// answered within answerTime() (stuck behind an unlock prompt) counts as locked until it answers:
// the key file serves meanwhile.
class PasswordKeyStore final : public QObject
{
    Q_OBJECT

public:
    // Without the desktop's keyring, the key file alone.
    PasswordKeyStore(const QString &keyFilePath, bool useDesktopKeyring);

    static constexpr int DefaultAnswerTimeMs = 3000;
    int answerTime() const { return m_answerTime.interval(); }
    void setAnswerTime(int ms) { m_answerTime.setInterval(ms); }

    struct Opened
    {
        std::optional<QString> password; // nothing when the value cannot be read now
        QString reason;                  // why not; empty while the keyring's answer is to come
    };
    // The password of a stored value: clear text from an older file as it is, a sealed one
    // opened by the keyring's key or the key file's.
    Opened open(const QString &stored) const;

    // Whether the keyring has yet to answer, and has had less than answerTime() to do so.
    bool waiting() const;

    // The stored form of a password, or nothing while the keyring's key is still to come: then
    // needKey() and wait for changed(). Fails when the key file must serve and cannot.
    Result<std::optional<QString>> protect(const QString &password) const;
    // The stored form of a password under the key file, whatever the keyring does.
    Result<QString> protectWithKeyFile(const QString &password) const;
    // Why protect() uses the key file although the desktop has a keyring; empty when it does not.
    QString fallbackReason() const;

    // For a load: reads the keyring's key unless it is in hand or on its way.
    void askKeyring();
    // For a save that protect() could not serve: reads the keyring's entry again and stores a
    // new key only where it still holds none.
    void needKey();

Q_SIGNALS:
    // The keyring answered, or did not in time: protect() and open() may now give what they
    // could not.
    void changed();

private:
    enum class Keyring
    {
        Unasked,
        Reading,
        Writing,
        Found,
        NoKey,
        Locked,
        Absent
    };
    void send(Keyring request);
    void keyRead(const DesktopKeyring::Answer &answer);
    void keyWritten(const DesktopKeyring::Answer &answer);
    void take(const DesktopKeyring::Answer &answer);
    void answerOverdue();
    bool stalled() const;

    KeyFile m_keyFile;
    DesktopKeyring *m_desktop = nullptr;
    Keyring m_keyring = Keyring::Absent;
    std::optional<PasswordKey> m_key;
    bool m_keyWanted = false;
    // The read on its way was sent for a key wanted, not for a load.
    bool m_readForKey = false;
    // The request now on its way has had answerTime() to answer, and has not.
    bool m_overdue = false;
    QTimer m_answerTime;
};
