#include "core/settings/PasswordKeyStore.h"

PasswordKeyStore::PasswordKeyStore(const QString &keyFilePath, bool useDesktopKeyring)
    : m_keyFile(keyFilePath)
{
    if (!useDesktopKeyring)
        return;
    m_desktop = new DesktopKeyring(this);
    m_keyring = Keyring::Unasked;
    connect(m_desktop, &DesktopKeyring::keyRead, this, &PasswordKeyStore::keyRead);
    connect(m_desktop, &DesktopKeyring::keyWritten, this, &PasswordKeyStore::keyWritten);
}

bool PasswordKeyStore::waiting() const
{
    return m_keyring == Keyring::Unasked || m_keyring == Keyring::Reading ||
           m_keyring == Keyring::Writing;
}

PasswordKeyStore::Opened PasswordKeyStore::open(const QString &stored) const
{
    if (!stored.startsWith(PasswordProtector::marker()))
        return {stored, {}};
    if (!PasswordProtector::isWellFormed(stored))
        return {std::nullopt, tr("the stored value is damaged")};
    if (m_key) {
        if (std::optional<QString> password = PasswordProtector::open(stored, *m_key))
            return {password, {}};
    }
    PasswordKey fileKey;
    const PasswordProtector::KeyRead keyFile = m_keyFile.readKey(fileKey);
    if (keyFile.state == PasswordProtector::KeyState::Ok) {
        if (std::optional<QString> password = PasswordProtector::open(stored, fileKey))
            return {password, {}};
    }
    if (waiting())
        return {};

    const QString keyFileWord = keyFile.state == PasswordProtector::KeyState::Ok
                                    ? m_keyFile.wrongKeyProblem()
                                    : keyFile.problem;
    if (!m_desktop)
        return {std::nullopt, keyFileWord};
    switch (m_keyring) {
    case Keyring::Locked:
        if (keyFile.state == PasswordProtector::KeyState::Refused)
            return {std::nullopt, tr("the desktop's keyring is locked, and %1").arg(keyFileWord)};
        return {std::nullopt, tr("the desktop's keyring is locked")};
    case Keyring::Absent:
        if (keyFile.state == PasswordProtector::KeyState::Missing)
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
    std::optional<Result<QString>> sealed;
    if (m_key)
        sealed = PasswordProtector::seal(password, *m_key);
    else if (m_keyring == Keyring::Locked || m_keyring == Keyring::Absent)
        sealed = m_keyFile.protect(password);
    if (!sealed)
        return std::optional<QString>();
    if (!*sealed)
        return Protected::failure(sealed->error());
    return std::optional<QString>(sealed->value());
}

QString PasswordKeyStore::fallbackReason() const
{
    return !m_key && m_keyring == Keyring::Locked ? tr("the desktop's keyring is locked")
                                                  : QString();
}

void PasswordKeyStore::askKeyring()
{
    if (!m_desktop || m_key || m_keyring == Keyring::Reading || m_keyring == Keyring::Writing)
        return;
    m_keyring = Keyring::Reading;
    m_desktop->readKey();
}

void PasswordKeyStore::needKey()
{
    m_keyWanted = true;
    if (m_keyring == Keyring::Unasked)
        askKeyring();
    else if (m_keyring == Keyring::NoKey)
        writeNewKey();
}

void PasswordKeyStore::writeNewKey()
{
    m_keyWanted = false;
    m_keyring = Keyring::Writing;
    m_desktop->writeKey(PasswordKey::random());
}

void PasswordKeyStore::take(const DesktopKeyring::Answer &answer)
{
    switch (answer.state) {
    case DesktopKeyring::State::Found:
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
    if (m_keyring == Keyring::NoKey && m_keyWanted)
        writeNewKey();
    Q_EMIT changed();
}

void PasswordKeyStore::keyWritten(const DesktopKeyring::Answer &answer)
{
    // A keyring that took no key, although it answered without one: the key file serves.
    take(answer);
    if (m_keyring == Keyring::NoKey)
        m_keyring = Keyring::Absent;
    Q_EMIT changed();
}
