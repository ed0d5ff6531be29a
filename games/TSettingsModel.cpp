#include "games/TSettingsModel.h"

#include <cerrno>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "games/RecentBasestations.h"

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

TSettingsModel::TSettingsModel(const SettingsFiles &files, const QString &keyFilePath,
                               Keyring keyring)
    : m_files(files), m_keys(keyFilePath, keyring == Keyring::Desktop)
{
    connect(&m_keys, &PasswordKeyStore::changed, this, &TSettingsModel::keysChanged);
}

TSettingsModel::TSettingsModel(const QString &settingsPath, const QString &keyFilePath,
                               Keyring keyring)
    : TSettingsModel(SettingsFiles{settingsPath, {}}, keyFilePath, keyring)
{}

SettingsFiles TSettingsModel::defaultSettingsFiles()
{
    return settingsFilesFor(QCoreApplication::applicationFilePath());
}

QString TSettingsModel::defaultKeyFilePath()
{
    return userConfigFolder() + QStringLiteral("/password.key");
}

QString TSettingsModel::userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarnbytool");
}

bool TSettingsModel::folderTakesSaves(const QString &folder)
{
    const QFileInfo info(folder);
    return info.absoluteFilePath() != QStringLiteral(TARNBY_INSTALL_BINDIR) && info.isDir() &&
           info.isWritable();
}

SettingsFiles TSettingsModel::settingsFilesFor(const QString &executablePath,
                                               const QString &userFolder)
{
    return settingsFilesFor(executablePath,
                            folderTakesSaves(QFileInfo(executablePath).absolutePath()), userFolder);
}

SettingsFiles TSettingsModel::settingsFilesFor(const QString &executablePath, bool takesSaves,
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

QString TSettingsModel::gameName(int index) const
{
    return GameNames.data(GameNames.index(index), Qt::DisplayRole).toString();
}

// The four lists change before GameNames, so a view that reacts to GameNames' signals finds
// the five lists of equal length.
void TSettingsModel::appendGame(const QString &name)
{
    JoinCommands.append(QString());
    HostCommands.append(QString());
    JoinOptions.append(QString());
    HostOptions.append(QString());
    const int row = GameNames.rowCount();
    GameNames.insertRows(row, 1);
    GameNames.setData(GameNames.index(row), name);
}

void TSettingsModel::setGame(int index, const QString &name, const QString &joinCommand,
                             const QString &joinOptions, const QString &hostCommand,
                             const QString &hostOptions)
{
    if (index < 0 || index >= gameCount())
        return;
    JoinCommands[index] = joinCommand;
    JoinOptions[index] = joinOptions;
    HostCommands[index] = hostCommand;
    HostOptions[index] = hostOptions;
    GameNames.setData(GameNames.index(index), name);
}

void TSettingsModel::removeGameAt(int index)
{
    if (index < 0 || index >= gameCount())
        return;
    JoinCommands.removeAt(index);
    JoinOptions.removeAt(index);
    HostCommands.removeAt(index);
    HostOptions.removeAt(index);
    GameNames.removeRows(index, 1);
}

void TSettingsModel::setBasestationPassword(const QString &password)
{
    BasestationPassword = password;
    m_passwordUnread = false;
    m_passwordProblem.clear();
}

void TSettingsModel::LoadSettings()
{
    const IniFile ini(m_files.readPath());
    m_storedAddress = ini.ReadString(hostSection, QStringLiteral("address"), defaultAddress);
    BasestationAddress = m_sessionAddress.value_or(*m_storedAddress);
    RecentBasestations = ReadRecentBasestations(ini);
    const QString storedPassword = ini.ReadString(hostSection, QStringLiteral("password"), {});
    if (storedPassword != m_storedPassword || ini.path() != m_passwordSource)
        m_passwordProblem.clear();
    m_storedPassword = storedPassword;
    m_passwordSource = ini.path();
    m_keys.askKeyring();
    // A password still on its way to the keyring is the user's, whatever the file holds.
    if (m_pendingPassword)
        BasestationPassword = *m_pendingPassword;
    else
        openStoredPassword();

    const QStringList keys = ini.ReadSection(programsSection);
    const auto readAll = [&](const QString &section) {
        QStringList values;
        values.reserve(keys.size());
        for (const QString &key : keys)
            values.append(ini.ReadString(section, key, QString()));
        return values;
    };
    const QStringList names = readAll(programsSection);
    JoinCommands = readAll(joinCommandsSection);
    HostCommands = readAll(hostCommandsSection);
    JoinOptions = readAll(joinOptionsSection);
    HostOptions = readAll(hostOptionsSection);
    GameNames.setStringList(names);
}

void TSettingsModel::openStoredPassword()
{
    const PasswordKeyStore::Opened opened = m_keys.open(m_storedPassword);
    m_passwordUnread = !opened.password;
    BasestationPassword = opened.password.value_or(QString());
    // While the keyring's answer is to come, the reason found last for this value stands.
    if (!m_passwordUnread)
        m_passwordProblem.clear();
    else if (!opened.reason.isEmpty())
        m_passwordProblem = tr("The stored password in %1 could not be read: %2. It is kept "
                               "until you enter a new one.")
                                .arg(m_passwordSource, opened.reason);
}

void TSettingsModel::keysChanged()
{
    // Unless the user has entered a password meanwhile.
    if (m_passwordUnread && !m_pendingPassword && BasestationPassword.isEmpty()) {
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

TSettingsModel::PasswordToStore TSettingsModel::passwordToStore()
{
    // Writing the empty password in place of one that could not be read would lose it for
    // good; it may be readable again once its key is put right.
    if (m_passwordUnread && BasestationPassword.isEmpty())
        return {m_storedPassword, {}};
    const std::optional<QString> value = m_keys.protect(BasestationPassword);
    if (!value) {
        // The file keeps the value it holds, which still opens; the password follows when the
        // keyring's key is there.
        m_pendingPassword = BasestationPassword;
        m_keys.needKey();
        return {m_storedPassword, {}};
    }
    m_pendingPassword.reset();
    return {*value, fallbackNotice(BasestationPassword)};
}

QString TSettingsModel::fallbackNotice(const QString &password) const
{
    const QString reason = password.isEmpty() ? QString() : m_keys.fallbackReason();
    if (reason.isEmpty())
        return {};
    return tr("The password is protected with the key file: %1.").arg(reason);
}

void TSettingsModel::passwordStored(const QString &value)
{
    m_storedPassword = value;
    m_passwordUnread = false;
    m_passwordProblem.clear();
}

void TSettingsModel::passwordWritten(const PasswordToStore &written)
{
    if (written.value != m_storedPassword)
        passwordStored(written.value);
    if (!written.notice.isEmpty())
        Q_EMIT passwordNotice(written.notice);
}

void TSettingsModel::storePendingPassword()
{
    const QString password = *m_pendingPassword;
    QString value;
    try {
        const std::optional<QString> protectedValue = m_keys.protect(password);
        if (!protectedValue)
            return;
        value = *protectedValue;
        IniFile ini(m_files.readPath());
        ini.WriteString(hostSection, QStringLiteral("password"), value);
        saveIni(ini);
    } catch (const std::exception &failure) {
        m_pendingPassword.reset();
        Q_EMIT passwordNotice(QString::fromUtf8(failure.what()));
        return;
    }
    m_pendingPassword.reset();
    passwordStored(value);
    const QString notice = fallbackNotice(password);
    if (!notice.isEmpty())
        Q_EMIT passwordNotice(notice);
}

TSettingsModel::PasswordToStore TSettingsModel::writeModel(IniFile &ini)
{
    ini.WriteString(hostSection, QStringLiteral("address"), addressToStore());
    const PasswordToStore password = passwordToStore();
    ini.WriteString(hostSection, QStringLiteral("password"), password.value);

    const QStringList names = GameNames.stringList();
    const auto writeAll = [&](const QString &section, const QStringList &values) {
        for (int i = 0; i < names.size(); ++i)
            ini.WriteString(section, QString::number(i), values.value(i));
    };
    writeAll(programsSection, names);
    writeAll(joinCommandsSection, JoinCommands);
    writeAll(hostCommandsSection, HostCommands);
    writeAll(joinOptionsSection, JoinOptions);
    writeAll(hostOptionsSection, HostOptions);

    // A file that never had the list gets none until an address change starts it.
    if (m_storedAddress && addressToStore() != *m_storedAddress)
        WriteRecentBasestations(ini, recentToStore());
    return password;
}

QString TSettingsModel::addressToStore() const
{
    if (m_sessionAddress && BasestationAddress == *m_sessionAddress)
        return m_storedAddress.value_or(defaultAddress);
    return BasestationAddress;
}

QStringList TSettingsModel::recentToStore() const
{
    const QString address = addressToStore();
    if (!m_storedAddress || address == *m_storedAddress)
        return RecentBasestations;
    return WithRecentBasestation(WithRecentBasestation(RecentBasestations, *m_storedAddress),
                                 address);
}

void TSettingsModel::noteSaved()
{
    RecentBasestations = recentToStore();
    m_storedAddress = addressToStore();
    if (m_sessionAddress && BasestationAddress != *m_sessionAddress)
        m_sessionAddress.reset();
}

void TSettingsModel::setSessionAddress(const QString &address)
{
    if (!m_storedAddress)
        m_storedAddress = IniFile(m_files.readPath())
                              .ReadString(hostSection, QStringLiteral("address"), defaultAddress);
    m_sessionAddress = address;
    BasestationAddress = address;
}

void TSettingsModel::saveIni(const IniFile &ini) const
{
    // The per-user folder is ours to create; any other missing folder is a failure.
    const QString folder = QFileInfo(m_files.savePath).absolutePath();
    if (!m_files.fallbackPath.isEmpty() && !QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    // The first save of a read-only copy's settings carries the whole file over, lines the
    // model does not know included.
    ini.save(m_files.savePath);
}

void TSettingsModel::SaveSettings()
{
    IniFile ini(m_files.readPath());
    const PasswordToStore password = writeModel(ini);
    saveIni(ini);
    noteSaved();
    passwordWritten(password);
}

void TSettingsModel::rewriteGameSections()
{
    IniFile ini(m_files.readPath());
    for (const QString &section : {programsSection, joinCommandsSection, hostCommandsSection,
                                   joinOptionsSection, hostOptionsSection})
        ini.deleteKeys(section);
    const PasswordToStore password = writeModel(ini);
    saveIni(ini);
    noteSaved();
    passwordWritten(password);
}

void TSettingsModel::RemoveGame(int index)
{
    removeGameAt(index);
    rewriteGameSections();
}
