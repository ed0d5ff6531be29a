/*
 * Moves the settings between memory and an INI file that may be read at one path and saved at
 * another. Loading fills five parallel game lists from the keys of one section. Saving reads the
 * file afresh, puts the model's values into it, writes it out and then records the stored address.
 * That record and an optional session address together decide which address the next save writes
 * and whether the recent list changes.
 */
#include "games/TSettingsModel.h"

#include <cerrno>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "games/PasswordProtector.h"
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
    // The existence test runs at every call, so once a first save has created savePath, reading
    // moves there from fallbackPath.
    return fallbackPath.isEmpty() || QFileInfo::exists(savePath) ? savePath : fallbackPath;
}

TSettingsModel::TSettingsModel(const SettingsFiles &files, const QString &keyFilePath)
    : m_files(files), m_keyFilePath(keyFilePath)
{}

TSettingsModel::TSettingsModel(const QString &settingsPath, const QString &keyFilePath)
    : TSettingsModel(SettingsFiles{settingsPath, {}}, keyFilePath)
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
    // Only the last suffix is dropped: "a.b.exe" gives "a.b.ini" and "tool" gives "tool.ini".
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
    // An index out of range yields an invalid model index and so an empty name.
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
    // Taken before the insertion, which raises rowCount. Views first see an empty row, then its
    // name through setData.
    const int row = GameNames.rowCount();
    GameNames.insertRows(row, 1);
    GameNames.setData(GameNames.index(row), name);
}

void TSettingsModel::setGame(int index, const QString &name, const QString &joinCommand,
                             const QString &joinOptions, const QString &hostCommand,
                             const QString &hostOptions)
{
    // An index of -1, used for "no game", is ignored here like one past the end.
    if (index < 0 || index >= gameCount())
        return;
    JoinCommands[index] = joinCommand;
    JoinOptions[index] = joinOptions;
    HostCommands[index] = hostCommand;
    HostOptions[index] = hostOptions;
    // The name goes last because setData signals a change, and a listener then finds the new
    // commands already in place.
    GameNames.setData(GameNames.index(index), name);
}

// Changes memory only. Removing index 1 of three games moves game 2 to index 1 in all five lists,
// which keeps them parallel.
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

// Clearing the unreadable form also lets an empty password through: writeModel then no longer
// keeps the old stored text, so the user can delete the password on purpose.
void TSettingsModel::setBasestationPassword(const QString &password)
{
    BasestationPassword = password;
    m_unreadablePassword.clear();
    m_passwordProblem.clear();
}

void TSettingsModel::LoadSettings()
{
    const IniFile ini(m_files.readPath());
    // The file's own address is remembered apart from the one in use, so that a session address
    // can override the latter without being saved.
    m_storedAddress = ini.ReadString(hostSection, QStringLiteral("address"), defaultAddress);
    BasestationAddress = m_sessionAddress.value_or(*m_storedAddress);
    RecentBasestations = ReadRecentBasestations(ini);
    const QString storedPassword = ini.ReadString(hostSection, QStringLiteral("password"), {});
    const PasswordProtector::ReadBack password =
        PasswordProtector(m_keyFilePath).unprotect(storedPassword);
    BasestationPassword = password.password;
    if (password.problem.isEmpty()) {
        m_unreadablePassword.clear();
        m_passwordProblem.clear();
    } else {
        m_unreadablePassword = storedPassword;
        m_passwordProblem = QStringLiteral("The stored password in %1 could not be read: %2. It "
                                           "is kept until you enter a new one.")
                                .arg(ini.path(), password.problem);
    }

    // The keys of the programs section set the order and number of games for all five lists. Keys
    // 0, 2 and 5 load as indices 0, 1 and 2, and a key missing from another section gives an empty
    // string there, so the lists stay equally long.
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
    // Set last, since the model reset makes views read again and the other four lists must match
    // by then.
    GameNames.setStringList(names);
}

// Writes keys 0 to n-1 and deletes none, so a caller whose list has shrunk must empty the game
// sections first.
void TSettingsModel::writeModel(IniFile &ini) const
{
    ini.WriteString(hostSection, QStringLiteral("address"), addressToStore());
    // Writing the empty password in place of one that could not be read would lose it for
    // good; it may be readable again once its key is put right.
    const bool keep = !m_unreadablePassword.isEmpty() && BasestationPassword.isEmpty();
    ini.WriteString(hostSection, QStringLiteral("password"),
                    keep ? m_unreadablePassword
                         : PasswordProtector(m_keyFilePath).protect(BasestationPassword));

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
}

// With A in the file and B as session address, A is stored while B is in use; once the user sets
// C, C is stored.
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
    // The replaced address is added first so that the new one ends up before it: with C in the
    // list, going from A to B gives B, A, C.
    return WithRecentBasestation(WithRecentBasestation(RecentBasestations, *m_storedAddress),
                                 address);
}

void TSettingsModel::noteSaved()
{
    // Must come before m_storedAddress is updated, or recentToStore would see no change and leave
    // the list as it was.
    RecentBasestations = recentToStore();
    m_storedAddress = addressToStore();
    // The user has chosen another address, so a later LoadSettings must not bring the session one
    // back.
    if (m_sessionAddress && BasestationAddress != *m_sessionAddress)
        m_sessionAddress.reset();
}

void TSettingsModel::setSessionAddress(const QString &address)
{
    // The file's address has to be known before it is overridden; otherwise addressToStore would
    // fall back to the default and a save would overwrite the file's own.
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
    // A fallback path is set only when saves go to the per-user folder.
    if (!m_files.fallbackPath.isEmpty() && !QFileInfo::exists(folder)) {
        // mkdir makes a single level, so the parents come first; the last folder is made
        // separately to get mode 0700, closed to other users.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    // The first save of a read-only copy's settings carries the whole file over, lines the
    // model does not know included.
    ini.save(m_files.savePath);
}

void TSettingsModel::SaveSettings()
{
    // Starting from the file on disk keeps what it holds beyond the model's own keys.
    IniFile ini(m_files.readPath());
    writeModel(ini);
    saveIni(ini);
    // Comes after the write, so a save that throws leaves the stored address as it was and a retry
    // still updates the recent list.
    noteSaved();
}

void TSettingsModel::rewriteGameSections()
{
    IniFile ini(m_files.readPath());
    // Without this, going from three games to two would leave key 2 behind, and the next load
    // would show a third game again.
    for (const QString &section : {programsSection, joinCommandsSection, hostCommandsSection,
                                   joinOptionsSection, hostOptionsSection})
        ini.deleteKeys(section);
    writeModel(ini);
    saveIni(ini);
    noteSaved();
}

void TSettingsModel::RemoveGame(int index)
{
    // Memory changes before the file: if the write fails, the game is gone from the lists but
    // still in the file.
    removeGameAt(index);
    rewriteGameSections();
}
