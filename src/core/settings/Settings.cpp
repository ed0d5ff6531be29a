// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/Settings.h"

#include <cerrno>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Keeps the settings in memory and passes each load, save and late password write through
// SettingsFiles to the parts that own a section. A load hands one IniFile to the address, the
// password and the games. A save lets them edit the file as it is now, and tells them it went
// through only after the write succeeded. A file that could not be read sets m_fileProblem, which
// blocks writes until a later load succeeds.
const QString hostSection = QStringLiteral("host");

} // namespace

Settings::Settings(const SettingsFiles &files, const QString &keyFilePath, Keyring keyring)
    : m_files(files), m_password(keyFilePath, keyring == Keyring::Desktop)
{
    connect(&m_password, &StoredPassword::passwordRead, this, &Settings::passwordRead);
    connect(&m_password, &StoredPassword::problemChanged, this, &Settings::passwordProblemChanged);
    connect(&m_password, &StoredPassword::notice, this, &Settings::passwordNotice);
    // Unlike the signals passed on above, this one is handled here: storePassword() writes the
    // value, then reports back through storedLater().
    connect(&m_password, &StoredPassword::storeLater, this, &Settings::storePassword);
}

// With an empty fallbackPath this one file is both read and written, and no folder is made for it.
Settings::Settings(const QString &settingsPath, const QString &keyFilePath, Keyring keyring)
    : Settings(SettingsFiles{settingsPath, {}}, keyFilePath, keyring)
{}

// Closing never waits for the keyring: a password still waiting for it goes to the key file, so
// that the file holds what the user entered.
Settings::~Settings()
{
    // No value comes back when nothing waits or the key file cannot protect it; the file then
    // keeps the password it holds.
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
    // Climbs from the folder itself to the root, with symbolic links resolved so that the real
    // parents are searched. cdUp() fails at the root, which ends the loop.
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
    // Only the last suffix is replaced: tool.x86.bin gives tool.x86.ini, and plain tool gives
    // tool.ini.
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
    // Set anew by every load, so a file that has become readable again allows saves.
    m_fileProblem = read ? QString() : SettingsFiles::unsavedBecause(read.error());
    // A file that cannot be read leaves the defaults, and no save writes over it.
    const IniFile ini = read ? *read : IniFile(QString());
    m_address.load(ini);
    m_password.load(ini);
    m_games.load(ini);
}

void Settings::setBasestationPassword(const QString &password)
{
    m_password.setPassword(password);
}

Result<> Settings::writePassword(const QString &value)
{
    if (!m_fileProblem.isEmpty())
        return Result<>::failure(m_fileProblem);
    // Changes this one key in a fresh read of the file, so edits in memory that the user has not
    // saved stay out of it.
    return Result<>::from(m_files.change([&](IniFile &ini) {
        ini.writeString(hostSection, QStringLiteral("password"), value);
        return Result<>();
    }));
}

void Settings::storePassword(const StoredPassword::ToStore &written)
{
    // storedLater() must follow only a successful write, as it records the value as the one the
    // file holds.
    if (const Result<> saved = writePassword(written.value); !saved) {
        Q_EMIT passwordNotice(saved.error());
        return;
    }
    m_password.storedLater(written);
}

void Settings::setSessionAddress(const QString &address)
{
    // Reads the file afresh, so this works before load() as well.
    m_address.setSessionAddress(address, IniFile(m_files.readPath()));
}

void Settings::chooseBasestationAddress(const QString &address)
{
    m_address.choose(address);
}

Result<> Settings::save()
{
    if (!m_fileProblem.isEmpty())
        return Result<>::failure(m_fileProblem);
    std::optional<StoredPassword::ToStore> password;
    QList<GameList::EditedGame> games;
    // An edit that returns a failure stops the change before anything is written, so a password
    // that cannot be protected also holds back the address and the games.
    const Result<IniFile> saved = m_files.change([&](IniFile &ini) -> Result<> {
        // The address replaced here is needed by writeRecent() below, so this comes first.
        const QString replacedAddress = m_address.writeAddress(ini);
        const Result<StoredPassword::ToStore> written = m_password.write(ini);
        if (!written)
            return Result<>::from(written);
        password = *written;
        games = m_games.write(ini);
        m_address.writeRecent(ini, replacedAddress);
        return {};
    });
    if (!saved)
        return Result<>::from(saved);
    m_address.saved(*saved);
    // password is set whenever saved holds a file, since the edit succeeds only after assigning
    // it.
    m_password.saved(*saved, *password);
    m_games.saved(games);
    return {};
}
