/*
 * Checks how Settings seals the basestation password with a key from the desktop's keyring, and
 * when it falls back to a key file. The tests save and load through fresh Settings objects, then
 * look behind them at the ini file, the key file and the keyring entry. One private keyring serves
 * the whole run, so init() unlocks and empties it and wipes the key folder before each test.
 * Keyring answers arrive through the event loop, which is why many checks wait for a signal or
 * poll the file, while those made at once claim that no answer was needed.
 */
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/IniFile.h"
#include "core/settings/PasswordProtector.h"
#include "core/settings/Settings.h"
#include "gui/MainWindow.h"
#include "gui/SettingsDialog.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/TestFiles.h"

// The stored password with a real GNOME Keyring on a session bus of the test's own.
class TestKeyring : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateKeyring> m_keyring;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Lies outside m_dir, in the private home, so it does not go away with the temporary folder.
    QString m_keyPath;

    // Each call gives an object that holds no key yet, like a new run of the program. KeyFileOnly
    // serves to write files as they look when no keyring is used.
    std::unique_ptr<Settings> model(Settings::Keyring keyring = Settings::Keyring::Desktop) const
    {
        return std::make_unique<Settings>(m_path, m_keyPath, keyring);
    }

    // Reads the file anew on each call and returns the value still sealed, so it can be polled
    // while a save waits for the keyring.
    QString stored() const
    {
        return IniFile(m_path).readString(QStringLiteral("host"), QStringLiteral("password"), {});
    }

    std::optional<PasswordKey> keyringKey() const
    {
        // Asks the keyring directly, past the Settings under test, so that a key it merely
        // remembers cannot pass for one that was stored.
        return PasswordKey::fromBytes(m_keyring->entry().value_or(QByteArray()));
    }

    // Every run of 32 bytes in every file under the folders that opens the value: a key kept
    // beside the settings would be one of them.
    static QStringList filesWithAKeyThatOpens(const QString &stored, const QStringList &folders)
    {
        QStringList found;
        for (const QString &folder : folders) {
            // Hidden files and subfolders are searched too, as a key could lie in either.
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                const QByteArray bytes = readFileBytes(path);
                // The window slides byte by byte, so a key is found at whatever offset it lies. A
                // file of 40 bytes has 9 such runs, at 0 to 8; one shorter than a key has none.
                // The bound also makes each piece exactly one key long, which the dereference
                // below relies on.
                for (qsizetype at = 0; at + qsizetype(PasswordKey::size) <= bytes.size(); ++at) {
                    const auto key = PasswordKey::fromBytes(bytes.mid(at, PasswordKey::size));
                    if (PasswordProtector::open(stored, *key)) {
                        found << path;
                        // One key is enough to name the file, and going on would list it twice.
                        break;
                    }
                }
            }
        }
        return found;
    }

    // Saves the password through the keyring and waits until the file holds it.
    void saveThroughKeyring(const QString &password)
    {
        // This object has to outlive the polling below, because the password is written only once
        // the keyring has answered it.
        auto saving = model();
        saving->load();
        saving->basestationPassword = password;
        QVERIFY(saving->save());
        QTRY_VERIFY(!stored().isEmpty());
        const std::optional<PasswordKey> key = keyringKey();
        QVERIFY(key);
        QCOMPARE(PasswordProtector::open(stored(), *key), password);
    }

    static quint16 closedPort()
    {
        // Listening makes the system pick a free port, and the server closes it again on return,
        // so a connection there is refused quickly instead of timing out.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(m_keyring->error().isEmpty(), qPrintable(m_keyring->error()));
        // The connection is opened here, once the private bus is running, and Qt keeps it for the
        // rest of the process.
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() { m_keyring.reset(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
        // Where the window keeps it: the private home's config folder.
        m_keyPath = Settings::defaultKeyFilePath();
        // This check must stay ahead of the removal below: it makes sure that the folder about to
        // be deleted belongs to the private home and not to the user.
        QVERIFY(m_keyPath.startsWith(m_keyring->configFolder()));
        QDir(QFileInfo(m_keyPath).absolutePath()).removeRecursively();
        // An earlier test may have ended with the keyring locked, and the entry can only be
        // removed from an open one.
        QVERIFY(m_keyring->unlock());
        QVERIFY(m_keyring->removeEntry());
    }

    void savedPasswordRoundTrips_data()
    {
        QTest::addColumn<bool>("keyringHoldsAKey");
        QTest::newRow("keyring without a key yet") << false;
        QTest::newRow("keyring holding a key") << true;
    }

    void savedPasswordRoundTrips()
    {
        QFETCH(bool, keyringHoldsAKey);
        const QByteArray earlierKey = PasswordKey::random().toBytes();
        if (keyringHoldsAKey)
            QVERIFY(m_keyring->setEntry(earlierKey));
        // The password has a space, a letter of two bytes in UTF-8 and an equals sign, which in an
        // ini file also parts a name from its value.
        const QString password = QString::fromUtf8("hunter2 \xC3\xA4=");

        auto saving = model();
        saving->load();
        saving->basestationAddress = QStringLiteral("example.org");
        saving->basestationPassword = password;
        QVERIFY(saving->save());
        // The rest of the file is written at once; the password follows the keyring's answer.
        QCOMPARE(IniFile(m_path).readString(QStringLiteral("host"), QStringLiteral("address"), {}),
                 QStringLiteral("example.org"));
        QTRY_VERIFY(stored().startsWith(PasswordProtector::marker()));

        const std::optional<PasswordKey> key = keyringKey();
        QVERIFY(key);
        // A key already in the keyring must be used as it is: replacing it would leave values
        // sealed with it unreadable.
        if (keyringHoldsAKey)
            QCOMPARE(key->toBytes(), earlierKey);
        QCOMPARE(PasswordProtector::open(stored(), *key), password);
        QVERIFY(!readFileBytes(m_path).contains(password.toUtf8()));
        QVERIFY(!QFile::exists(m_keyPath));
        // The ini file and the private config folder together must not hold what is needed to open
        // the password.
        QCOMPARE(filesWithAKeyThatOpens(stored(), {m_dir->path(), m_keyring->configFolder()}),
                 QStringList());

        // A second object has to ask the keyring itself. Its password comes after load() has
        // returned, so the spy is set up first.
        auto loading = model();
        QSignalSpy read(loading.get(), &Settings::passwordRead);
        loading->load();
        QVERIFY(read.wait());
        QCOMPARE(loading->basestationPassword, password);

        // With the key in hand, a save seals at once.
        saving->basestationPassword = QStringLiteral("second");
        QVERIFY(saving->save());
        QCOMPARE(PasswordProtector::open(stored(), *key), QStringLiteral("second"));
    }

    void keyFileValueMovesToKeyring_data()
    {
        QTest::addColumn<bool>("keyringHoldsAKey");
        QTest::newRow("keyring without a key yet") << false;
        QTest::newRow("keyring holding a key") << true;
    }

    void keyFileValueMovesToKeyring()
    {
        QFETCH(bool, keyringHoldsAKey);
        const QString password = QStringLiteral("from the key-file era");
        {
            // With the key file alone the value is sealed during save(), so nothing is waited for,
            // and the object is gone before the move begins.
            auto earlier = model(Settings::Keyring::KeyFileOnly);
            earlier->basestationPassword = password;
            QVERIFY(earlier->save());
        }
        const QString before = stored();
        const QByteArray keyFile = readFileBytes(m_keyPath);
        QCOMPARE(keyFile.size(), qsizetype(PasswordKey::size));
        // The key put in here differs from the one in the key file, so the value must be sealed
        // anew and not merely have its old key copied over.
        if (keyringHoldsAKey)
            QVERIFY(m_keyring->setEntry(PasswordKey::random().toBytes()));

        auto moving = model();
        moving->load();
        QCOMPARE(moving->basestationPassword, password); // the key file opens it at once
        QVERIFY(moving->save());
        QTRY_VERIFY(stored() != before);

        const std::optional<PasswordKey> key = keyringKey();
        QVERIFY(key);
        QCOMPARE(PasswordProtector::open(stored(), *key), password);
        // The key file is still there, but it no longer opens the stored value, so the search
        // below has to come back empty as well.
        QCOMPARE(PasswordProtector(m_keyPath).unprotect(stored()).password, QString());
        QCOMPARE(readFileBytes(m_keyPath), keyFile); // left for other settings files it serves
        QCOMPARE(filesWithAKeyThatOpens(stored(), {m_dir->path(), m_keyring->configFolder()}),
                 QStringList());

        auto again = model();
        QSignalSpy read(again.get(), &Settings::passwordRead);
        again->load();
        QVERIFY(read.wait());
        QCOMPARE(again->basestationPassword, password);
    }

    void keyringAskedOncePerLoadAndOncePerSave()
    {
        {
            auto earlier = model(Settings::Keyring::KeyFileOnly);
            earlier->basestationPassword = QStringLiteral("pw");
            QVERIFY(earlier->save());
        }
        const QString before = stored();
        QVERIFY(m_keyring->watchRequests());
        using Requests = PrivateKeyring::Requests;
        // What one lookup of the entry costs, as any client makes it.
        QVERIFY(!m_keyring->entry());
        // The cost of a lookup is measured, not assumed. If a miss took 2 searches, the count
        // would be 2 here, 4 after the first load, and 4 with one stored key after the save.
        const Requests oneMissingLookup = m_keyring->requests();
        QVERIFY(oneMissingLookup.searches > 0);
        Requests expected = oneMissingLookup;

        auto first = model();
        first->load();
        expected = expected + oneMissingLookup;
        // load() returns before its request has gone through, so the count is polled here.
        QTRY_COMPARE(m_keyring->requests(), expected);
        QVERIFY(first->save()); // stores a new key, the only request of this save
        QTRY_VERIFY(stored() != before);
        expected = expected + Requests{0, 1};
        QCOMPARE(m_keyring->requests(), expected);

        // With the key in hand, neither a load nor a save asks again.
        QVERIFY(first->save());
        first->load();
        first->basestationPassword = QStringLiteral("another");
        QVERIFY(first->save());
        QCOMPARE(m_keyring->requests(), expected);

        QVERIFY(m_keyring->entry());
        // A lookup that finds the entry may cost something else than a miss, so it is measured
        // again: the total now, less what was expected so far. It stores nothing, hence the 0.
        const Requests oneLookup = {m_keyring->requests().searches - expected.searches, 0};
        expected = expected + oneLookup;
        auto second = model();
        QSignalSpy read(second.get(), &Settings::passwordRead);
        second->load();
        QVERIFY(read.wait());
        // The key came with the load, so this save adds no request and a single lookup covers
        // both.
        QVERIFY(second->save());
        expected = expected + oneLookup;
        QCOMPARE(m_keyring->requests(), expected);
    }

    void lockedKeyringLosesNothing()
    {
        saveThroughKeyring(QStringLiteral("kept"));
        const QString before = stored();
        QVERIFY(m_keyring->lock());

        auto locked = model();
        QSignalSpy told(locked.get(), &Settings::passwordProblemChanged);
        locked->load();
        QVERIFY(told.wait());
        const QString problem = locked->passwordProblem();
        QVERIFY2(problem.contains(QStringLiteral("the desktop's keyring is locked")),
                 qPrintable(problem));
        // The password is unknown here, not removed. The saves below must tell the two apart and
        // leave the sealed value as it stands, while the other changes are written.
        QCOMPARE(locked->basestationPassword, QString());

        locked->basestationAddress = QStringLiteral("changed");
        locked->appendGame(QStringLiteral("G"));
        QVERIFY(locked->save());
        QCOMPARE(stored(), before);
        QVERIFY(locked->removeGame(0));
        QCOMPARE(stored(), before);
        // No new password was typed, so there was nothing to put under a key file.
        QVERIFY(!QFile::exists(m_keyPath));

        QVERIFY(m_keyring->unlock());
        auto unlocked = model();
        QSignalSpy read(unlocked.get(), &Settings::passwordRead);
        unlocked->load();
        QVERIFY(read.wait());
        QCOMPARE(unlocked->basestationPassword, QStringLiteral("kept"));
        QCOMPARE(unlocked->basestationAddress, QStringLiteral("changed"));
    }

    // A password typed while the keyring is locked is not lost: the key file keeps it until a
    // save with the keyring open moves it over.
    void newPasswordWhileLockedGoesToKeyFile()
    {
        saveThroughKeyring(QStringLiteral("old"));
        QVERIFY(m_keyring->lock());
        auto locked = model();
        QSignalSpy told(locked.get(), &Settings::passwordProblemChanged);
        QSignalSpy notices(locked.get(), &Settings::passwordNotice);
        locked->load();
        QVERIFY(told.wait());

        locked->setBasestationPassword(QStringLiteral("new"));
        QVERIFY(locked->save());
        QCOMPARE(PasswordProtector(m_keyPath).unprotect(stored()).password, QStringLiteral("new"));
        // The user is told once that the password went to the key file instead of the keyring.
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.at(0).at(0).toString().contains(QStringLiteral("key file")),
                 qPrintable(notices.at(0).at(0).toString()));

        QVERIFY(m_keyring->unlock());
        auto later = model();
        later->load();
        // No waiting is needed: the key file opens the value during load(), without the keyring's
        // answer.
        QCOMPARE(later->basestationPassword, QStringLiteral("new"));
        const QString withKeyFile = stored();
        QVERIFY(later->save());
        QTRY_VERIFY(stored() != withKeyFile);
        QCOMPARE(PasswordProtector(m_keyPath).unprotect(stored()).password, QString());
        // After the move the keyring's key opens the value, and the key file, as just checked,
        // does not.
        QCOMPARE(PasswordProtector::open(stored(), *keyringKey()), QStringLiteral("new"));
    }

    void dialogFillsThePasswordWhenTheKeyComes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("field untouched") << QString();
        QTest::newRow("field typed in first") << QStringLiteral("typed");
    }

    void dialogFillsThePasswordWhenTheKeyComes()
    {
        QFETCH(QString, typed);
        saveThroughKeyring(QStringLiteral("from the keyring"));

        MainWindow window(m_path);
        SettingsDialog *dialog = window.settingsDialog();
        dialog->show();
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit"));
        // The dialog is open before the keyring has answered, so the field starts out empty
        // although a password is stored.
        QCOMPARE(field->text(), QString());
        QTest::keyClicks(field, typed);
        // The setting is polled and not the field, because in the second row the field is never to
        // take the keyring's value. Once the setting has it, the dialog has had its chance to
        // overwrite what was typed.
        QTRY_COMPARE(window.settings().basestationPassword, QStringLiteral("from the keyring"));
        QCOMPARE(field->text(), typed.isEmpty() ? QStringLiteral("from the keyring") : typed);
    }

    void statusBarSaysTheKeyringIsLocked()
    {
        saveThroughKeyring(QStringLiteral("kept"));
        QVERIFY(m_keyring->lock());

        MainWindow window(m_path);
        // No basestation answers on this port, so the refresh ends soon and without one.
        window.setBasestationPort(closedPort());
        QSignalSpy finished(&window, &MainWindow::refreshFinished);
        window.show();
        QVERIFY(finished.wait(10000));
        auto *statusBar = window.findChild<QStatusBar *>(QStringLiteral("mainStatusBar"));
        // The refresh has ended by now and may have put its own message in the bar; the keyring's
        // problem must still come to be shown.
        QTRY_VERIFY2(
            statusBar->currentMessage().contains(QStringLiteral("the desktop's keyring is locked")),
            qPrintable(statusBar->currentMessage()));
    }
};

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
