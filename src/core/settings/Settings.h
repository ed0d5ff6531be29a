// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/Result.h"
#include "core/settings/AddressSettings.h"
#include "core/settings/GameList.h"
#include "core/settings/GameSettings.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/StoredPassword.h"

// The user's settings in memory, kept by section of the file: the basestation's address and the
// recent ones (AddressSettings), the password (StoredPassword), the games (GameSettings), a list
// model that the main window's game box shows and the settings dialog applies its edited copy
// to. A save is one read-change-write of the file (SettingsFiles::change) in which each section
// writes what this copy's user changed.
//
// With the desktop's keyring, the stored password may need a key that the keyring gives only
// later: the password is filled in when it comes (passwordRead), and a save that needs a key
// still to come writes the file at once with the password it held before, then the password
// alone once the key is there, or with the key file when the keyring does not answer in time or
// the model goes first. Whatever cannot be read is kept as it stands in the file, and a file that
// is there but cannot be read is not saved over at all.
class Settings final : public QObject
{
    Q_OBJECT

public:
    enum class Keyring
    {
        KeyFileOnly,
        Desktop // the desktop's keyring where one answers, else the key file
    };

    explicit Settings(const SettingsFiles &files = defaultSettingsFiles(),
                      const QString &keyFilePath = defaultKeyFilePath(),
                      Keyring keyring = Keyring::KeyFileOnly);
    // Settings read from and saved to this one file.
    explicit Settings(const QString &settingsPath,
                      const QString &keyFilePath = defaultKeyFilePath(),
                      Keyring keyring = Keyring::KeyFileOnly);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;
    ~Settings() override;

    static SettingsFiles defaultSettingsFiles();
    static QString defaultKeyFilePath();
    // The executable's path with ".ini". Where the program's folder takes no saves, saves go to
    // the same name in userFolder, and the file beside the executable is read until they do.
    static SettingsFiles settingsFilesFor(const QString &executablePath,
                                          const QString &userFolder = userConfigFolder());
    static SettingsFiles settingsFilesFor(const QString &executablePath, bool takesSaves,
                                          const QString &userFolder);
    // A writable folder of the build tree this program was built in; never an installed or
    // copied program's folder, even where it could write there (as root).
    static bool folderTakesSaves(const QString &folder);
    // GenericConfigLocation/tarnbytool: the application name may not be set yet.
    static QString userConfigFolder();

    SettingsFiles files() const { return m_files; }

    // The games, shared by every view of them; changed here, saved by save().
    GameList &games() { return m_games.list(); }
    const GameList &games() const { return m_games.list(); }
    int gameCount() const { return m_games.list().size(); }
    QString gameName(int index) const { return m_games.list().at(index).name; }

    // The address in use: the file's, or the session's (setSessionAddress).
    QString basestationAddress() const { return m_address.address(); }
    // The address the user entered. The file keeps its own while this is the session's.
    void setBasestationAddress(const QString &address) { m_address.setAddress(address); }
    // The addresses used last, newest first, as the file held them at the last load or save. A
    // save that changes the stored address puts the new one in front and the one it replaces
    // behind it.
    QStringList recentBasestations() const { return m_address.recent(); }

    QString basestationPassword() const { return m_password.password(); }
    // The password the user entered. It replaces a stored password that could not be read,
    // which every save keeps until then.
    void setBasestationPassword(const QString &password);
    // Why the stored password could not be read at the last load, naming the file at fault;
    // empty when it was read, or while the keyring's answer is still to come.
    QString passwordProblem() const { return m_password.problem(); }
    // Why the settings file could not be read at the last load ("Unable to read <path>: ...",
    // and that nothing is saved to it); empty when it was. Until a load reads it, every save
    // fails with this message.
    QString fileProblem() const { return m_fileProblem; }
    // How long a save waits for the desktop's keyring before the key file serves.
    void setKeyringAnswerTime(int ms) { m_password.setKeyringAnswerTime(ms); }

    void load();
    // Saves what this copy's user changed since the last load or save onto the file as it is
    // now, so that what another copy saved meanwhile stays: the games as mergeGames() has it
    // (the model then shows the merged games), the address, the password. Fails with the
    // message for the user ("Unable to write to <path>", or why the password could not be
    // protected), leaving the file as it was.
    Result<> save();

    // For this run only (the command line's --basestation): the address in use is address,
    // while saves keep the file's own until the user sets another one. Survives load().
    void setSessionAddress(const QString &address);
    // The user chose this address (a recent basestation): the next save stores it, even when it
    // is the session's.
    void chooseBasestationAddress(const QString &address);

Q_SIGNALS:
    // The keyring's key came after the load and opened the stored password.
    void passwordRead();
    // The keyring's answer came after the load and told why the password cannot be read.
    void passwordProblemChanged();
    // A word for the status bar about a password that is not stored where it should be, or
    // could not be stored at all.
    void passwordNotice(const QString &text);

private:
    // Writes [host] password alone into the file as it is now.
    Result<> writePassword(const QString &value);
    void storePassword(const StoredPassword::ToStore &written);

    SettingsFiles m_files;
    StoredPassword m_password;
    GameSettings m_games;
    AddressSettings m_address;
    QString m_fileProblem;
};
