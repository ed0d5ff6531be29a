// SPDX-License-Identifier: GPL-3.0-or-later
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
    : m_files(files), m_password(keyFilePath, keyring == Keyring::Desktop)
{
    connect(&m_password, &StoredPassword::passwordRead, this, &Settings::passwordRead);
    connect(&m_password, &StoredPassword::problemChanged, this, &Settings::passwordProblemChanged);
    connect(&m_password, &StoredPassword::notice, this, &Settings::passwordNotice);
    connect(&m_password, &StoredPassword::storeLater, this, &Settings::storePassword);
}

Settings::Settings(const QString &settingsPath, const QString &keyFilePath, Keyring keyring)
    : Settings(SettingsFiles{settingsPath, {}}, keyFilePath, keyring)
{}

// Closing never waits for the keyring: a password still waiting for it goes to the key file, so
// that the file holds what the user entered.
Settings::~Settings()
{
    if (const std::optional<QString> sealed = m_password.waitingWithKeyFile())
        (void)writePassword(*sealed);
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
    // Only a folder of a build tree: an installed or copied program never writes beside itself,
    // not even as root, for whom every folder is writable.
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable() ||
        info.absoluteFilePath() == QStringLiteral(TARNBY_INSTALL_BINDIR))
        return false;
    for (QDir up(info.canonicalFilePath());;) {
        if (QFileInfo::exists(up.filePath(QStringLiteral(".tarnbytool-build-tree"))))
            return true;
        if (!up.cdUp())
            return false;
    }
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

void Settings::load()
{
    const Result<IniFile> read = m_files.read();
    m_fileProblem = read ? QString() : unsavedBecause(read.error());
    // A file that cannot be read leaves the defaults, and no save writes over it.
    const IniFile ini = read ? *read : IniFile(QString());
    m_storedAddress = ini.readString(hostSection, QStringLiteral("address"), defaultAddress);
    m_address = m_sessionAddress.value_or(*m_storedAddress);
    m_recentBasestations = readRecentBasestations(ini);
    m_storedPassword = ini.readString(hostSection, QStringLiteral("password"), {});
    m_password.read(*m_storedPassword, ini.path());
    m_storedGames = readGames(ini);
    m_gamesAsStored = *m_storedGames;
    m_games.setGames(m_gamesAsStored);
}

QList<Game> Settings::readGames(const IniFile &ini)
{
    // One game for each key of [programs], its values under the same key in the other sections.
    QList<Game> games;
    for (const QString &key : ini.readSection(programsSection)) {
        const auto value = [&](const QString &section) {
            return ini.readString(section, key, QString());
        };
        games.append(Game{value(programsSection), value(joinCommandsSection),
                          value(joinOptionsSection), value(hostCommandsSection),
                          value(hostOptionsSection)});
    }
    return games;
}

void Settings::setBasestationPassword(const QString &password)
{
    m_password.setPassword(password);
    m_passwordEntered = true;
}

bool Settings::takeOtherCopysChanges(const IniFile &ini)
{
    bool keepFilePassword = false;
    const QString filePassword = ini.readString(hostSection, QStringLiteral("password"), {});
    if (!m_passwordEntered && m_storedPassword && filePassword != *m_storedPassword) {
        m_storedPassword = filePassword;
        m_password.read(filePassword, ini.path());
        keepFilePassword = true;
    }
    if (m_storedGames && m_games.games() == m_gamesAsStored) {
        const QList<Game> fileGames = readGames(ini);
        if (fileGames != *m_storedGames) {
            // Row for row, so that a game chosen in a view stays chosen where its row stays.
            QList<GameList::EditedGame> copy;
            for (qsizetype row = 0; row < fileGames.size(); ++row)
                copy.append({fileGames.at(row), row < m_games.size() ? int(row) : -1});
            m_games.applyCopy(copy);
            m_storedGames = fileGames;
            m_gamesAsStored = fileGames;
        }
    }
    return keepFilePassword;
}

Result<> Settings::writePassword(const QString &value)
{
    Result<IniFile> read = readForSave();
    if (!read)
        return Result<>::from(read);
    IniFile ini = *read;
    ini.writeString(hostSection, QStringLiteral("password"), value);
    return m_files.write(ini);
}

void Settings::storePassword(const StoredPassword::ToStore &written)
{
    if (const Result<> saved = writePassword(written.value); !saved) {
        Q_EMIT passwordNotice(saved.error());
        return;
    }
    m_storedPassword = written.value;
    m_password.stored(written);
}

Result<StoredPassword::ToStore> Settings::writeModel(IniFile &ini, bool keepFilePassword)
{
    // The address as the file holds it now: another copy may have changed it since.
    const QString fileAddress =
        ini.readString(hostSection, QStringLiteral("address"), defaultAddress);
    const bool addressChanged = !m_storedAddress || addressToStore() != *m_storedAddress;
    if (addressChanged ||
        !ini.readSection(hostSection).contains(QStringLiteral("address"), Qt::CaseInsensitive))
        ini.writeString(hostSection, QStringLiteral("address"), addressToStore());
    const Result<StoredPassword::ToStore> password =
        keepFilePassword ? StoredPassword::ToStore{*m_storedPassword, {}} : m_password.toStore();
    if (!password)
        return password;
    ini.writeString(hostSection, QStringLiteral("password"), password->value);

    const auto writeAll = [&](const QString &section, QString Game::*field) {
        for (int i = 0; i < m_games.size(); ++i)
            ini.writeString(section, QString::number(i), m_games.at(i).*field);
    };
    writeAll(programsSection, &Game::name);
    writeAll(joinCommandsSection, &Game::joinCommand);
    writeAll(hostCommandsSection, &Game::hostCommand);
    writeAll(joinOptionsSection, &Game::joinOptions);
    writeAll(hostOptionsSection, &Game::hostOptions);

    // A file that never had the list gets none until an address change starts it. The change
    // goes into the list as the file holds it, which other copies may have changed.
    if (m_storedAddress && addressChanged)
        writeRecentBasestations(
            ini,
            withRecentBasestation(withRecentBasestation(readRecentBasestations(ini), fileAddress),
                                  addressToStore()));
    return password;
}

QString Settings::addressToStore() const
{
    if (m_sessionAddress && m_address == *m_sessionAddress)
        return m_storedAddress.value_or(defaultAddress);
    return m_address;
}

void Settings::noteSaved(const IniFile &saved)
{
    m_recentBasestations = readRecentBasestations(saved);
    m_storedAddress = addressToStore();
    m_storedPassword = saved.readString(hostSection, QStringLiteral("password"), {});
    m_storedGames = readGames(saved);
    m_gamesAsStored = m_games.games();
    m_passwordEntered = false;
    if (m_sessionAddress && m_address != *m_sessionAddress)
        m_sessionAddress.reset();
}

void Settings::setSessionAddress(const QString &address)
{
    if (!m_storedAddress)
        m_storedAddress = IniFile(m_files.readPath())
                              .readString(hostSection, QStringLiteral("address"), defaultAddress);
    m_sessionAddress = address;
    m_address = address;
}

void Settings::chooseBasestationAddress(const QString &address)
{
    m_sessionAddress.reset();
    m_address = address;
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

Result<> Settings::saveModel(IniFile &ini, bool keepFilePassword)
{
    const Result<StoredPassword::ToStore> password = writeModel(ini, keepFilePassword);
    if (!password)
        return Result<>::from(password);
    if (const Result<> saved = m_files.write(ini); !saved)
        return saved;
    noteSaved(ini);
    m_password.stored(*password);
    return {};
}

Result<> Settings::save()
{
    Result<IniFile> read = readForSave();
    if (!read)
        return Result<>::from(read);
    IniFile ini = *read;
    const bool keepFilePassword = takeOtherCopysChanges(ini);
    return saveModel(ini, keepFilePassword);
}

Result<> Settings::rewriteGameSections()
{
    Result<IniFile> read = readForSave();
    if (!read)
        return Result<>::from(read);
    IniFile ini = *read;
    const bool keepFilePassword = takeOtherCopysChanges(ini);
    for (const QString &section : {programsSection, joinCommandsSection, hostCommandsSection,
                                   joinOptionsSection, hostOptionsSection})
        ini.deleteKeys(section);
    return saveModel(ini, keepFilePassword);
}
