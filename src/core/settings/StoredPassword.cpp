// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/StoredPassword.h"

#include "core/settings/IniFile.h"
#include "core/settings/Secretbox.h"

namespace {

const QString hostSection = QStringLiteral("host");
const QString passwordKey = QStringLiteral("password");

} // namespace

StoredPassword::StoredPassword(const QString &keyFilePath, bool useDesktopKeyring)
    : m_keys(keyFilePath, useDesktopKeyring)
{
    connect(&m_keys, &PasswordKeyStore::changed, this, &StoredPassword::keysChanged);
}

void StoredPassword::setPassword(const QString &password)
{
    m_entered = true;
    m_password = password;
    m_unread = false;
    m_problem.clear();
}

void StoredPassword::load(const IniFile &ini)
{
    m_inFile = ini.readString(hostSection, passwordKey, {});
    read(*m_inFile, ini.path());
}

Result<StoredPassword::ToStore> StoredPassword::write(IniFile &ini)
{
    const QString inFile = ini.readString(hostSection, passwordKey, {});
    Result<ToStore> value = ToStore{inFile, {}};
    if (!m_entered && m_inFile && inFile != *m_inFile) {
        m_inFile = inFile;
        read(inFile, ini.path());
    } else {
        value = toStore();
    }
    if (value)
        ini.writeString(hostSection, passwordKey, value->value);
    return value;
}

void StoredPassword::saved(const IniFile &ini, const ToStore &written)
{
    m_inFile = ini.readString(hostSection, passwordKey, {});
    m_entered = false;
    stored(written);
}

void StoredPassword::storedLater(const ToStore &written)
{
    m_inFile = written.value;
    stored(written);
}

void StoredPassword::read(const QString &stored, const QString &source)
{
    if (stored != m_stored || source != m_source)
        m_problem.clear();
    m_stored = stored;
    m_source = source;
    // Without a stored value no key is needed until a save brings one.
    if (!stored.isEmpty())
        m_keys.askKeyring();
    // A password still on its way to the keyring is the user's, whatever the file holds.
    if (m_waiting)
        m_password = *m_waiting;
    else
        open();
}

void StoredPassword::open()
{
    const PasswordKeyStore::Opened opened = m_keys.open(m_stored);
    m_unread = !opened.password;
    m_password = opened.password.value_or(QString());
    // While the keyring's answer is to come, the reason found last for this value stands.
    if (!m_unread)
        m_problem.clear();
    else if (!opened.reason.isEmpty())
        m_problem = tr("The stored password in %1 could not be read: %2. It is kept until you "
                       "enter a new one.")
                        .arg(m_source, opened.reason);
}

void StoredPassword::keysChanged()
{
    // Unless the user has entered a password meanwhile.
    if (m_unread && !m_waiting && m_password.isEmpty()) {
        const QString problem = m_problem;
        open();
        if (!m_unread)
            Q_EMIT passwordRead();
        if (m_problem != problem)
            Q_EMIT problemChanged();
    }
    if (!m_waiting)
        return;
    const QString password = *m_waiting;
    const Result<std::optional<QString>> value = m_keys.protect(password);
    if (value && !*value)
        return;
    m_waiting.reset();
    if (!value) {
        Q_EMIT notice(value.error());
        return;
    }
    Q_EMIT storeLater(ToStore{**value, fallbackNotice(password)});
}

Result<StoredPassword::ToStore> StoredPassword::toStore()
{
    // Writing the empty password in place of one that could not be read would lose it for
    // good; it may be readable again once its key is put right.
    if (m_unread && m_password.isEmpty())
        return ToStore{m_stored, {}};
    const Result<std::optional<QString>> value = m_keys.protect(m_password);
    if (!value)
        return Result<ToStore>::failure(value.error());
    if (*value) {
        m_waiting.reset();
        return ToStore{**value, fallbackNotice(m_password)};
    }
    m_keys.needKey();
    // A clear password from an older file must not stay there while the keyring makes up its
    // mind: the key file protects it now, and a later save moves it to the keyring.
    // A key file that cannot serve leaves it to the keyring, as for a sealed value.
    if (!m_stored.isEmpty() && !Secretbox::isSealed(m_stored)) {
        if (const Result<QString> sealed = m_keys.protectWithKeyFile(m_password)) {
            m_waiting.reset();
            return ToStore{*sealed, {}};
        }
    }
    // The file keeps the value it holds, which still opens; the password follows when the
    // keyring's key is there, or goes to the key file when it does not come in time.
    m_waiting = m_password;
    return ToStore{m_stored, {}};
}

void StoredPassword::stored(const ToStore &written)
{
    if (written.value != m_stored) {
        m_stored = written.value;
        m_unread = false;
        m_problem.clear();
    }
    if (!written.notice.isEmpty())
        Q_EMIT notice(written.notice);
}

std::optional<QString> StoredPassword::waitingWithKeyFile() const
{
    if (!m_waiting)
        return std::nullopt;
    const Result<QString> sealed = m_keys.protectWithKeyFile(*m_waiting);
    if (!sealed)
        return std::nullopt;
    return *sealed;
}

QString StoredPassword::fallbackNotice(const QString &password) const
{
    const QString reason = password.isEmpty() ? QString() : m_keys.fallbackReason();
    if (reason.isEmpty())
        return {};
    return tr("The password is protected with the key file: %1.").arg(reason);
}
