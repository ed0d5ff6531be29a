#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringListModel>

#include "games/IniFile.h"
#include "games/PasswordKeyStore.h"

// The user's settings in memory: the basestation and the game program list, five parallel
// lists with one game per index. GameNames is the model behind the main window's game box.
//
// With the desktop's keyring, the stored password may need a key that the keyring gives only
// later: the password is filled in when it comes (passwordRead), and a save that needs a key
// still to come writes the file at once with the password it held before, then the password
// alone once the key is there. Whatever cannot be read is kept as it stands in the file.
class TSettingsModel final : public QObject
{
    Q_OBJECT

public:
    enum class Keyring
    {
        KeyFileOnly,
        Desktop // the desktop's keyring where one answers, else the key file
    };

    explicit TSettingsModel(const QString &settingsPath = defaultSettingsPath(),
                            const QString &keyFilePath = defaultKeyFilePath(),
                            Keyring keyring = Keyring::KeyFileOnly);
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

    QStringListModel GameNames;
    QStringList JoinCommands;
    QStringList HostCommands;
    QStringList JoinOptions;
    QStringList HostOptions;
    QString BasestationAddress = QStringLiteral("127.0.0.1");
    QString BasestationPassword;

Q_SIGNALS:
    // The keyring's key came after the load and opened the stored password.
    void passwordRead();
    // A word for the status bar about the stored password: why it cannot be read, or why it
    // is not where it should be.
    void passwordNotice(const QString &text);

private:
    struct PasswordToStore
    {
        QString value;
        QString notice;
    };
    PasswordToStore passwordToStore();
    PasswordToStore writeModel(IniFile &ini);
    void saveIni(const IniFile &ini) const;
    QString fallbackNotice(const QString &password) const;
    void passwordStored(const QString &value, const QString &password);
    void passwordWritten(const PasswordToStore &written);
    void openStoredPassword();
    void keysChanged();
    void storePendingPassword();
    void tellUnread(const QString &reason);

    QString m_settingsPath;
    PasswordKeyStore m_keys;
    // [host] password as the file holds it, and what the load made of it.
    QString m_storedPassword;
    QString m_loadedPassword;
    bool m_passwordUnread = false;
    QString m_unreadToldFor;
    // A password that waits for the keyring's key; meanwhile the file keeps m_storedPassword.
    std::optional<QString> m_pendingPassword;
};
