#pragma once

#include <QString>
#include <QStringList>
#include <QStringListModel>

#include <optional>

#include "games/IniFile.h"

// Where the settings file is read from and saved to.
struct SettingsFiles
{
    QString savePath;
    // Read while savePath does not exist yet: the file beside a program whose folder takes no
    // saves. Empty when the settings live in savePath alone.
    QString fallbackPath;

    QString readPath() const;
};

// The user's settings in memory: the basestation and the game program list, five parallel
// lists with one game per index. GameNames is the model behind the main window's game box.
class TSettingsModel final
{
public:
    explicit TSettingsModel(const SettingsFiles &files = defaultSettingsFiles(),
                            const QString &keyFilePath = defaultKeyFilePath());
    // Settings read from and saved to this one file.
    explicit TSettingsModel(const QString &settingsPath,
                            const QString &keyFilePath = defaultKeyFilePath());
    TSettingsModel(const TSettingsModel &) = delete;
    TSettingsModel &operator=(const TSettingsModel &) = delete;

    static SettingsFiles defaultSettingsFiles();
    static QString defaultKeyFilePath();
    // The executable's path with ".ini". Where the program's folder takes no saves, saves go to
    // the same name in userFolder, and the file beside the executable is read until they do.
    static SettingsFiles settingsFilesFor(const QString &executablePath,
                                          const QString &userFolder = userConfigFolder());
    static SettingsFiles settingsFilesFor(const QString &executablePath, bool takesSaves,
                                          const QString &userFolder);
    // Not for an installed copy, even where it could write there (as root).
    static bool folderTakesSaves(const QString &folder);
    // GenericConfigLocation/tarnbytool: the application name may not be set yet.
    static QString userConfigFolder();

    SettingsFiles files() const { return m_files; }

    int gameCount() const { return GameNames.rowCount(); }
    QString gameName(int index) const;
    void appendGame(const QString &name);
    void setGame(int index, const QString &name, const QString &joinCommand,
                 const QString &joinOptions, const QString &hostCommand,
                 const QString &hostOptions);
    void removeGameAt(int index);

    // The password the user entered. It replaces a stored password that could not be read,
    // which every save keeps until then.
    void setBasestationPassword(const QString &password);
    // Why the stored password could not be read at the last load, naming the file at fault;
    // empty when it was read.
    QString passwordProblem() const { return m_passwordProblem; }

    void LoadSettings();
    void SaveSettings();
    void RemoveGame(int index);
    // The file half of RemoveGame: empties the five game sections and writes the model, in one
    // atomic write, so a failure leaves the file as it was.
    void rewriteGameSections();

    // For this run only (the command line's --basestation): the address in use is address,
    // while saves keep the file's own until the user sets another one. Survives LoadSettings.
    void setSessionAddress(const QString &address);

    QStringListModel GameNames;
    QStringList JoinCommands;
    QStringList HostCommands;
    QStringList JoinOptions;
    QStringList HostOptions;
    QString BasestationAddress = QStringLiteral("127.0.0.1");
    QString BasestationPassword;
    // The addresses used last, newest first. A save that changes the stored address puts the
    // new one in front and the one it replaces behind it.
    QStringList RecentBasestations;

private:
    void writeModel(IniFile &ini) const;
    QString addressToStore() const;
    QStringList recentToStore() const;
    void noteSaved();
    void saveIni(const IniFile &ini) const;

    SettingsFiles m_files;
    QString m_keyFilePath;
    // The stored form of a password that could not be read back, written again as it is.
    QString m_unreadablePassword;
    QString m_passwordProblem;
    // The address the file held when this model last read or wrote it; unknown before that,
    // so a model that never read the file leaves the recent list alone.
    std::optional<QString> m_storedAddress;
    std::optional<QString> m_sessionAddress;
};
