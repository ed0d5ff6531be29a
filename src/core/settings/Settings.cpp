#include "core/settings/Settings.h"

#include <cerrno>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/settings/RecentBasestations.h"

namespace {

const QString hostSection = QStringLiteral("host");
const QString programsSection = QStringLiteral("programs");
const QString joinCommandsSection = QStringLiteral("join-commands");
const QString hostCommandsSection = QStringLiteral("host-commands");
const QString joinOptionsSection = QStringLiteral("join-options");
const QString hostOptionsSection = QStringLiteral("host-options");
const QString defaultAddress = QStringLiteral("127.0.0.1");

} // namespace

QString SettingsFiles::readPath() const
{
    return fallbackPath.isEmpty() || QFileInfo::exists(savePath) ? savePath : fallbackPath;
}

Settings::Settings(const SettingsFiles &files, const QString &keyFilePath, Keyring keyring)
    : m_files(files), m_keys(keyFilePath, keyring == Keyring::Desktop)
{
    connect(&m_keys, &PasswordKeyStore::changed, this, &Settings::keysChanged);
}

Settings::Settings(const QString &settingsPath, const QString &keyFilePath, Keyring keyring)
    : Settings(SettingsFiles{settingsPath, {}}, keyFilePath, keyring)
{}

SettingsFiles Settings::defaultSettingsFiles()
{
    return settingsFilesFor(QCoreApplication::applicationFilePath());
}

QString Settings::defaultKeyFilePath()
{
    return userConfigFolder() + QStringLiteral("/password.key");
}

QString Settings::userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarnbytool");
}

bool Settings::folderTakesSaves(const QString &folder)
{
    const QFileInfo info(folder);
    return info.absoluteFilePath() != QStringLiteral(TARNBY_INSTALL_BINDIR) && info.isDir() &&
           info.isWritable();
}

SettingsFiles Settings::settingsFilesFor(const QString &executablePath, const QString &userFolder)
{
    return settingsFilesFor(executablePath,
                            folderTakesSaves(QFileInfo(executablePath).absolutePath()), userFolder);
}

SettingsFiles Settings::settingsFilesFor(const QString &executablePath, bool takesSaves,
                                         const QString &userFolder)
{
    const QFileInfo executable(executablePath);
    const QString fileName =
        (executable.suffix().isEmpty() ? executable.fileName() : executable.completeBaseName()) +
        QStringLiteral(".ini");
    const QString beside = executable.absolutePath() + QLatin1Char('/') + fileName;
    if (takesSaves)
        return {beside, {}};
    // A settings file that came with a read-only copy still counts until the user saves.
    return {userFolder + QLatin1Char('/') + fileName, beside};
}

QString Settings::gameName(int index) const
{
    return gameNames.data(gameNames.index(index), Qt::DisplayRole).toString();
}

// The four lists change before gameNames, so a view that reacts to gameNames' signals finds
// the five lists of equal length.
void Settings::appendGame(const QString &name)
{
    joinCommands.append(QString());
    hostCommands.append(QString());
    joinOptions.append(QString());
    hostOptions.append(QString());
    const int row = gameNames.rowCount();
    gameNames.insertRows(row, 1);
    gameNames.setData(gameNames.index(row), name);
}

void Settings::setGame(int index, const QString &name, const QString &joinCommand,
                       const QString &joinOptions, const QString &hostCommand,
                       const QString &hostOptions)
{
    if (index < 0 || index >= gameCount())
        return;
    joinCommands[index] = joinCommand;
    this->joinOptions[index] = joinOptions;
    hostCommands[index] = hostCommand;
    this->hostOptions[index] = hostOptions;
    gameNames.setData(gameNames.index(index), name);
}

void Settings::removeGameAt(int index)
{
    if (index < 0 || index >= gameCount())
        return;
    joinCommands.removeAt(index);
    joinOptions.removeAt(index);
    hostCommands.removeAt(index);
    hostOptions.removeAt(index);
    gameNames.removeRows(index, 1);
}

void Settings::setBasestationPassword(const QString &password)
{
    basestationPassword = password;
    m_passwordUnread = false;
    m_passwordProblem.clear();
}

void Settings::load()
{
    const IniFile ini(m_files.readPath());
    m_storedAddress = ini.readString(hostSection, QStringLiteral("address"), defaultAddress);
    basestationAddress = m_sessionAddress.value_or(*m_storedAddress);
    recentBasestations = readRecentBasestations(ini);
    const QString storedPassword = ini.readString(hostSection, QStringLiteral("password"), {});
    if (storedPassword != m_storedPassword || ini.path() != m_passwordSource)
        m_passwordProblem.clear();
    m_storedPassword = storedPassword;
    m_passwordSource = ini.path();
    // Without a stored password no key is needed until a save brings one.
    if (!storedPassword.isEmpty())
        m_keys.askKeyring();
    // A password still on its way to the keyring is the user's, whatever the file holds.
    if (m_pendingPassword)
        basestationPassword = *m_pendingPassword;
    else
        openStoredPassword();

    const QStringList keys = ini.readSection(programsSection);
    const auto readAll = [&](const QString &section) {
        QStringList values;
        values.reserve(keys.size());
        for (const QString &key : keys)
            values.append(ini.readString(section, key, QString()));
        return values;
    };
    const QStringList names = readAll(programsSection);
    joinCommands = readAll(joinCommandsSection);
    hostCommands = readAll(hostCommandsSection);
    joinOptions = readAll(joinOptionsSection);
    hostOptions = readAll(hostOptionsSection);
    gameNames.setStringList(names);
}

void Settings::openStoredPassword()
{
    const PasswordKeyStore::Opened opened = m_keys.open(m_storedPassword);
    m_passwordUnread = !opened.password;
    basestationPassword = opened.password.value_or(QString());
    // While the keyring's answer is to come, the reason found last for this value stands.
    if (!m_passwordUnread)
        m_passwordProblem.clear();
    else if (!opened.reason.isEmpty())
        m_passwordProblem = tr("The stored password in %1 could not be read: %2. It is kept "
                               "until you enter a new one.")
                                .arg(m_passwordSource, opened.reason);
}

void Settings::keysChanged()
{
    // Unless the user has entered a password meanwhile.
    if (m_passwordUnread && !m_pendingPassword && basestationPassword.isEmpty()) {
        const QString problem = m_passwordProblem;
        openStoredPassword();
        if (!m_passwordUnread)
            Q_EMIT passwordRead();
        if (m_passwordProblem != problem)
            Q_EMIT passwordProblemChanged();
    }
    if (m_pendingPassword)
        storePendingPassword();
}

Result<Settings::PasswordToStore> Settings::passwordToStore()
{
    // Writing the empty password in place of one that could not be read would lose it for
    // good; it may be readable again once its key is put right.
    if (m_passwordUnread && basestationPassword.isEmpty())
        return PasswordToStore{m_storedPassword, {}};
    const Result<std::optional<QString>> value = m_keys.protect(basestationPassword);
    if (!value)
        return Result<PasswordToStore>::failure(value.error());
    if (!*value) {
        // The file keeps the value it holds, which still opens; the password follows when the
        // keyring's key is there.
        m_pendingPassword = basestationPassword;
        m_keys.needKey();
        return PasswordToStore{m_storedPassword, {}};
    }
    m_pendingPassword.reset();
    return PasswordToStore{**value, fallbackNotice(basestationPassword)};
}

QString Settings::fallbackNotice(const QString &password) const
{
    const QString reason = password.isEmpty() ? QString() : m_keys.fallbackReason();
    if (reason.isEmpty())
        return {};
    return tr("The password is protected with the key file: %1.").arg(reason);
}

void Settings::passwordStored(const QString &value)
{
    m_storedPassword = value;
    m_passwordUnread = false;
    m_passwordProblem.clear();
}

void Settings::passwordWritten(const PasswordToStore &written)
{
    if (written.value != m_storedPassword)
        passwordStored(written.value);
    if (!written.notice.isEmpty())
        Q_EMIT passwordNotice(written.notice);
}

void Settings::storePendingPassword()
{
    const QString password = *m_pendingPassword;
    const Result<std::optional<QString>> protectedValue = m_keys.protect(password);
    if (protectedValue && !*protectedValue)
        return;
    Result<> saved = Result<>::from(protectedValue);
    if (saved) {
        IniFile ini(m_files.readPath());
        ini.writeString(hostSection, QStringLiteral("password"), **protectedValue);
        saved = saveIni(ini);
    }
    m_pendingPassword.reset();
    if (!saved) {
        Q_EMIT passwordNotice(saved.error());
        return;
    }
    const QString value = **protectedValue;
    passwordStored(value);
    const QString notice = fallbackNotice(password);
    if (!notice.isEmpty())
        Q_EMIT passwordNotice(notice);
}

Result<Settings::PasswordToStore> Settings::writeModel(IniFile &ini)
{
    ini.writeString(hostSection, QStringLiteral("address"), addressToStore());
    const Result<PasswordToStore> password = passwordToStore();
    if (!password)
        return password;
    ini.writeString(hostSection, QStringLiteral("password"), password->value);

    const QStringList names = gameNames.stringList();
    const auto writeAll = [&](const QString &section, const QStringList &values) {
        for (int i = 0; i < names.size(); ++i)
            ini.writeString(section, QString::number(i), values.value(i));
    };
    writeAll(programsSection, names);
    writeAll(joinCommandsSection, joinCommands);
    writeAll(hostCommandsSection, hostCommands);
    writeAll(joinOptionsSection, joinOptions);
    writeAll(hostOptionsSection, hostOptions);

    // A file that never had the list gets none until an address change starts it.
    if (m_storedAddress && addressToStore() != *m_storedAddress)
        writeRecentBasestations(ini, recentToStore());
    return password;
}

QString Settings::addressToStore() const
{
    if (m_sessionAddress && basestationAddress == *m_sessionAddress)
        return m_storedAddress.value_or(defaultAddress);
    return basestationAddress;
}

QStringList Settings::recentToStore() const
{
    const QString address = addressToStore();
    if (!m_storedAddress || address == *m_storedAddress)
        return recentBasestations;
    return withRecentBasestation(withRecentBasestation(recentBasestations, *m_storedAddress),
                                 address);
}

void Settings::noteSaved()
{
    recentBasestations = recentToStore();
    m_storedAddress = addressToStore();
    if (m_sessionAddress && basestationAddress != *m_sessionAddress)
        m_sessionAddress.reset();
}

void Settings::setSessionAddress(const QString &address)
{
    if (!m_storedAddress)
        m_storedAddress = IniFile(m_files.readPath())
                              .readString(hostSection, QStringLiteral("address"), defaultAddress);
    m_sessionAddress = address;
    basestationAddress = address;
}

Result<> Settings::saveIni(const IniFile &ini) const
{
    // The per-user folder is ours to create; any other missing folder is a failure.
    const QString folder = QFileInfo(m_files.savePath).absolutePath();
    if (!m_files.fallbackPath.isEmpty() && !QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    // The first save of a read-only copy's settings carries the whole file over, lines the
    // model does not know included.
    return ini.save(m_files.savePath);
}

Result<> Settings::saveModel(IniFile &ini)
{
    const Result<PasswordToStore> password = writeModel(ini);
    if (!password)
        return Result<>::from(password);
    if (const Result<> saved = saveIni(ini); !saved)
        return saved;
    noteSaved();
    passwordWritten(*password);
    return {};
}

Result<> Settings::save()
{
    IniFile ini(m_files.readPath());
    return saveModel(ini);
}

Result<> Settings::rewriteGameSections()
{
    IniFile ini(m_files.readPath());
    for (const QString &section : {programsSection, joinCommandsSection, hostCommandsSection,
                                   joinOptionsSection, hostOptionsSection})
        ini.deleteKeys(section);
    return saveModel(ini);
}

Result<> Settings::removeGame(int index)
{
    removeGameAt(index);
    return rewriteGameSections();
}
