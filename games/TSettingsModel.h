#pragma once

#include <QString>
#include <QStringList>
#include <QStringListModel>

#include <optional>

#include "games/IniFile.h"

// The user's settings in memory: the basestation and the game program list, five parallel
// lists with one game per index. GameNames is the model behind the main window's game box.
class TSettingsModel final
{
public:
    explicit TSettingsModel(const QString &settingsPath = defaultSettingsPath(),
                            const QString &keyFilePath = defaultKeyFilePath());
    TSettingsModel(const TSettingsModel &) = delete;
    TSettingsModel &operator=(const TSettingsModel &) = delete;

    // The executable's path with ".ini"; the per-user config folder when that folder is read-only.
    static QString defaultSettingsPath();
    static QString defaultKeyFilePath();
    static QString settingsPathFor(const QString &executablePath);
    // GenericConfigLocation/tarnbytool: the application name may not be set yet.
    static QString userConfigFolder();

    QString settingsPath() const { return m_settingsPath; }

    int gameCount() const { return GameNames.rowCount(); }
    QString gameName(int index) const;
    void appendGame(const QString &name);
    void setGame(int index, const QString &name, const QString &joinCommand,
                 const QString &joinOptions, const QString &hostCommand,
                 const QString &hostOptions);
    void removeGameAt(int index);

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

    QString m_settingsPath;
    QString m_keyFilePath;
    // The address the file held when this model last read or wrote it; unknown before that,
    // so a model that never read the file leaves the recent list alone.
    std::optional<QString> m_storedAddress;
    std::optional<QString> m_sessionAddress;
};
