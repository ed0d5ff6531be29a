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

Settings::Settings(const SettingsFiles &files, const QString &keyFilePath, Keyring keyring)
    : m_files(files), m_keys(keyFilePath, keyring == Keyring::Desktop)
{
    connect(&m_keys, &PasswordKeyStore::changed, this, &Settings::keysChanged);
}

Settings::Settings(const QString &settingsPath, const QString &keyFilePath, Keyring keyring)
    : Settings(SettingsFiles{settingsPath, {}}, keyFilePath, keyring)
{}

// Closing never waits for the keyring: a password still waiting for it goes to the key file, so
// that the file holds what the user entered.
Settings::~Settings()
{
    if (!m_pendingPassword)
        return;
    const Result<QString> sealed = m_keys.protectWithKeyFile(*m_pendingPassword);
    Result<IniFile> ini = readForSave();
    if (!sealed || !ini)
        return;
    IniFile changed = *ini;
    changed.writeString(hostSection, QStringLiteral("password"), *sealed);
    (void)m_files.write(changed);
}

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
    // Only the build tree this copy was built in: an installed or copied program never writes
    // beside itself, not even as root, for whom every folder is writable.
    const QFileInfo info(folder);
    const QString buildTree = QFileInfo(QStringLiteral(TARNBY_BUILD_DIR)).canonicalFilePath();
    const QString path = info.canonicalFilePath();
    return info.isDir() && info.isWritable() && !buildTree.isEmpty() &&
           (path == buildTree || path.startsWith(buildTree + QLatin1Char('/'))) &&
           info.absoluteFilePath() != QStringLiteral(TARNBY_INSTALL_BINDIR);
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
    const Result<IniFile> read = m_files.read();
    m_fileProblem = read ? QString() : unsavedBecause(read.error());
    // A file that cannot be read leaves the defaults, and no save writes over it.
    const IniFile ini = read ? *read : IniFile(QString());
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
        m_keys.needKey();
        // A clear password from an older file must not stay there while the keyring makes up
        // its mind: the key file protects it now, and a later save moves it to the keyring.
        if (!m_storedPassword.isEmpty() && !m_storedPassword.startsWith(PasswordProtector::marker())) {
            const Result<QString> sealed = m_keys.protectWithKeyFile(basestationPassword);
            if (!sealed)
                return Result<PasswordToStore>::failure(sealed.error());
            m_pendingPassword.reset();
            return PasswordToStore{*sealed, {}};
        }
        // The file keeps the value it holds, which still opens; the password follows when the
        // keyring's key is there, or goes to the key file when it does not come in time.
        m_pendingPassword = basestationPassword;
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
        Result<IniFile> read = readForSave();
        saved = Result<>::from(read);
        if (read) {
            IniFile ini = *read;
            ini.writeString(hostSection, QStringLiteral("password"), **protectedValue);
            saved = m_files.write(ini);
        }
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
    // The address as the file holds it now: another copy may have changed it since.
    const QString fileAddress = ini.readString(hostSection, QStringLiteral("address"), defaultAddress);
    const bool addressChanged = !m_storedAddress || addressToStore() != *m_storedAddress;
    if (addressChanged || !ini.readSection(hostSection).contains(QStringLiteral("address"),
                                                                 Qt::CaseInsensitive))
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

    // A file that never had the list gets none until an address change starts it. The change
    // goes into the list as the file holds it, which other copies may have changed.
    if (m_storedAddress && addressChanged)
        writeRecentBasestations(
            ini, withRecentBasestation(
                     withRecentBasestation(readRecentBasestations(ini), fileAddress),
                     addressToStore()));
    return password;
}

QString Settings::addressToStore() const
{
    if (m_sessionAddress && basestationAddress == *m_sessionAddress)
        return m_storedAddress.value_or(defaultAddress);
    return basestationAddress;
}

void Settings::noteSaved(const IniFile &saved)
{
    recentBasestations = readRecentBasestations(saved);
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

void Settings::chooseBasestationAddress(const QString &address)
{
    m_sessionAddress.reset();
    basestationAddress = address;
}

QString Settings::unsavedBecause(const QString &readError)
{
    return tr("%1. Settings are not saved to it, so that nothing it holds is lost.").arg(readError);
}

Result<IniFile> Settings::readForSave() const
{
    if (!m_fileProblem.isEmpty())
        return Result<IniFile>::failure(m_fileProblem);
    Result<IniFile> ini = m_files.read();
    if (!ini)
        return Result<IniFile>::failure(unsavedBecause(ini.error()));
    return ini;
}

Result<> Settings::saveModel(IniFile &ini)
{
    const Result<PasswordToStore> password = writeModel(ini);
    if (!password)
        return Result<>::from(password);
    if (const Result<> saved = m_files.write(ini); !saved)
        return saved;
    noteSaved(ini);
    passwordWritten(*password);
    return {};
}

Result<> Settings::save()
{
    Result<IniFile> read = readForSave();
    if (!read)
        return Result<>::from(read);
    IniFile ini = *read;
    return saveModel(ini);
}

Result<> Settings::rewriteGameSections()
{
    Result<IniFile> read = readForSave();
    if (!read)
        return Result<>::from(read);
    IniFile ini = *read;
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
