// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PasswordKeyStore.h"

// Chooses between the keyring's key and the key file's for opening and sealing the password, by
// tracking one request to the keyring at a time. askKeyring() and needKey() start requests through
// send(); the answers arrive in keyRead() and keyWritten(), where take() turns them into m_keyring
// and m_key, and changed() tells callers to try again. A timer marks a slow request as overdue
// without ending it. open() and protect() only look at this state and never ask the keyring
// themselves.
PasswordKeyStore::PasswordKeyStore(const QString &keyFilePath, bool useDesktopKeyring)
    : m_keyFile(keyFilePath)
{
    m_answerTime.setSingleShot(true);
    m_answerTime.setInterval(DefaultAnswerTimeMs);
    connect(&m_answerTime, &QTimer::timeout, this, &PasswordKeyStore::answerOverdue);
    if (!useDesktopKeyring)
        return;
    m_desktop = new DesktopKeyring(this);
    // From here waiting() is true until a request is sent and answered or overdue. Without a
    // desktop keyring the state stays Absent, which sends protect() straight to the key file.
    m_keyring = Keyring::Unasked;
    connect(m_desktop, &DesktopKeyring::keyRead, this, &PasswordKeyStore::keyRead);
    connect(m_desktop, &DesktopKeyring::keyWritten, this, &PasswordKeyStore::keyWritten);
}

bool PasswordKeyStore::stalled() const
{
    return (m_keyring == Keyring::Reading || m_keyring == Keyring::Writing) && m_overdue;
}

bool PasswordKeyStore::waiting() const
{
    return m_keyring == Keyring::Unasked ||
           ((m_keyring == Keyring::Reading || m_keyring == Keyring::Writing) && !stalled());
}

PasswordKeyStore::Opened PasswordKeyStore::open(const QString &stored) const
{
    if (!stored.startsWith(Secretbox::marker()))
        return {stored, {}};
    if (!Secretbox::isWellFormed(stored))
        return {std::nullopt, tr("the stored value is damaged")};
    // A failure here is not final: the value may have been sealed under the key file, which is
    // tried next.
    if (m_key) {
        if (std::optional<QString> password = Secretbox::open(stored, *m_key))
            return {password, {}};
    }
    PasswordKey fileKey;
    const KeyFile::KeyRead keyFile = m_keyFile.readKey(fileKey);
    if (keyFile.state == KeyFile::KeyState::Ok) {
        if (std::optional<QString> password = Secretbox::open(stored, fileKey))
            return {password, {}};
    }
    // No key in hand fits, but the keyring may still bring one. The empty reason tells the caller
    // to wait for changed() rather than show an error.
    if (waiting())
        return {};

    const QString keyFileWord =
        keyFile.state == KeyFile::KeyState::Ok ? m_keyFile.wrongKeyProblem() : keyFile.problem;
    if (!m_desktop)
        return {std::nullopt, keyFileWord};
    if (stalled())
        return {std::nullopt, tr("the desktop's keyring does not answer, and %1").arg(keyFileWord)};
    // Unasked, Reading and Writing have all returned above, through waiting() or stalled(), so the
    // default case stands for Found with a key that does not fit.
    switch (m_keyring) {
    case Keyring::Locked:
        if (keyFile.state == KeyFile::KeyState::Refused)
            return {std::nullopt, tr("the desktop's keyring is locked, and %1").arg(keyFileWord)};
        return {std::nullopt, tr("the desktop's keyring is locked")};
    case Keyring::Absent:
        if (keyFile.state == KeyFile::KeyState::Missing)
            return {std::nullopt,
                    tr("no keyring and no key file (%1)").arg(m_keyFile.keyFilePath())};
        return {std::nullopt, tr("no keyring, and %1").arg(keyFileWord)};
    case Keyring::NoKey:
        return {std::nullopt, tr("the desktop's keyring holds no key, and %1").arg(keyFileWord)};
    default:
        return {std::nullopt,
                tr("the key in the desktop's keyring does not open it, and %1").arg(keyFileWord)};
    }
}

Result<std::optional<QString>> PasswordKeyStore::protect(const QString &password) const
{
    using Protected = Result<std::optional<QString>>;
    if (password.isEmpty())
        return std::optional<QString>(QString());
    // Stays unset while the keyring is unasked, within its answer time, or known to hold no key;
    // the caller then gets nothing and should call needKey().
    std::optional<Result<QString>> sealed;
    if (m_key)
        sealed = Secretbox::seal(password, *m_key);
    else if (m_keyring == Keyring::Locked || m_keyring == Keyring::Absent || stalled())
        sealed = m_keyFile.protect(password);
    if (!sealed)
        return std::optional<QString>();
    if (!*sealed)
        return Protected::failure(sealed->error());
    return std::optional<QString>(sealed->value());
}

Result<QString> PasswordKeyStore::protectWithKeyFile(const QString &password) const
{
    if (m_key)
        return Secretbox::seal(password, *m_key);
    return m_keyFile.protect(password);
}

QString PasswordKeyStore::fallbackReason() const
{
    if (m_key || !m_desktop)
        return {};
    if (m_keyring == Keyring::Locked)
        return tr("the desktop's keyring is locked");
    if (stalled())
        return tr("the desktop's keyring does not answer");
    return {};
}

void PasswordKeyStore::send(Keyring request)
{
    m_keyring = request;
    // The flag and the timer belong to one request, so both start afresh; a leftover true would
    // make the new request look stalled at once.
    m_overdue = false;
    m_answerTime.start();
    if (request == Keyring::Reading) {
        // Remembers whether the key was already wanted when this read left, which keyRead() needs
        // to judge how fresh a NoKey answer is.
        m_readForKey = m_keyWanted;
        m_desktop->readKey();
    } else {
        // Cleared as the write goes out, so one wish for a key leads to one write at most.
        m_keyWanted = false;
        m_desktop->writeKey(PasswordKey::random());
    }
}

void PasswordKeyStore::askKeyring()
{
    if (!m_desktop || m_key || m_keyring == Keyring::Reading || m_keyring == Keyring::Writing)
        return;
    send(Keyring::Reading);
}

void PasswordKeyStore::needKey()
{
    if (!m_desktop || m_key)
        return;
    // Set even when a read is already on its way and nothing is sent now; keyRead() then acts on
    // it.
    m_keyWanted = true;
    // What this copy learnt before may be old: another copy may have stored a key since.
    if (m_keyring == Keyring::Unasked || m_keyring == Keyring::NoKey)
        send(Keyring::Reading);
}

void PasswordKeyStore::take(const DesktopKeyring::Answer &answer)
{
    // A late answer comes through here too and lifts the overdue mark, so a stalled keyring is
    // back in use once it answers.
    m_answerTime.stop();
    m_overdue = false;
    switch (answer.state) {
    case DesktopKeyring::State::Found:
        // A key that differs from the one in hand replaces it before anything more is sealed.
        m_key = answer.key;
        m_keyring = Keyring::Found;
        break;
    case DesktopKeyring::State::NoKey:
        m_keyring = Keyring::NoKey;
        break;
    case DesktopKeyring::State::Locked:
        m_keyring = Keyring::Locked;
        break;
    case DesktopKeyring::State::Absent:
        m_keyring = Keyring::Absent;
        break;
    }
}

void PasswordKeyStore::keyRead(const DesktopKeyring::Answer &answer)
{
    take(answer);
    // A read sent before the key was wanted may be older than another copy's new key.
    if (m_keyring == Keyring::NoKey && m_keyWanted) {
        // A load's read that finds no key, with needKey() called meanwhile, leads to a second
        // read; only when that one finds none as well is a key written.
        send(m_readForKey ? Keyring::Writing : Keyring::Reading);
        return;
    }
    Q_EMIT changed();
}

void PasswordKeyStore::keyWritten(const DesktopKeyring::Answer &answer)
{
    // A keyring that took no key, although it answered without one: the key file serves.
    take(answer);
    // Left at NoKey, protect() would keep giving nothing and needKey() would ask again; Absent
    // makes the key file serve.
    if (m_keyring == Keyring::NoKey)
        m_keyring = Keyring::Absent;
    Q_EMIT changed();
}

void PasswordKeyStore::answerOverdue()
{
    // m_keyring keeps its value, as the request is still out; only stalled() and waiting() change
    // their answer.
    m_overdue = true;
    if (stalled())
        Q_EMIT changed();
}
