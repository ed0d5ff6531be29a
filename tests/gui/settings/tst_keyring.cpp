// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "core/settings/KeyFile.h"
#include "core/settings/Secretbox.h"
#include "core/settings/Settings.h"
#include "gui/MainWindow.h"
#include "gui/settings/SettingsDialog.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/SealedPassword.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"

// The stored password with a real GNOME Keyring on a session bus of the test's own.
class TestKeyring : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase() and shared by the tests that follow. init() unlocks it and
    // removes its entry and cleanup() resumes it, so a test starts with a running, open keyring
    // that holds no key, however the test before it ended.
    std::unique_ptr<PrivateKeyring> m_keyring;
    // Replaced in init(), which deletes the folder of the test before along with the settings
    // files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Lies outside m_dir, so a new temporary folder does not clear it; init() removes the folder
    // it is in instead.
    QString m_keyPath;

    // Each call builds a separate Settings on the same two paths, standing for another run or
    // another copy of the program. The caller still has to call load(). KeyFileOnly is how the
    // tests prepare a file whose password is sealed with the key file.
    std::unique_ptr<Settings> model(Settings::Keyring keyring = Settings::Keyring::Desktop) const
    {
        return std::make_unique<Settings>(m_path, m_keyPath, keyring);
    }

    // Reads the file anew on each call, so a QTRY check that polls it sees a password written
    // after save() has returned. The value comes back as it stands in the file, sealed or clear,
    // and empty if there is none.
    QString stored() const
    {
        return IniFile(m_path).readString(QStringLiteral("host"), QStringLiteral("password"), {});
    }

    // An absent entry is passed on as empty bytes, so "no entry" and "an entry that is no key"
    // both go through the length check of fromBytes().
    std::optional<PasswordKey> keyringKey() const
    {
        return PasswordKey::fromBytes(m_keyring->entry().value_or(QByteArray()));
    }

    // Every run of 32 bytes in every file under the folders that opens the value: a key kept
    // beside the settings would be one of them.
    static QStringList filesWithAKeyThatOpens(const QString &stored, const QStringList &folders)
    {
        QStringList found;
        for (const QString &folder : folders) {
            // Without QDir::Hidden the iterator would pass over dot files, and a key kept in one
            // would go unnoticed.
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                const QByteArray bytes = readFileBytes(path);
                // The window moves one byte at a time, so a key is found at any offset, also in
                // the middle of other data. With 32-byte keys a file of 40 bytes gives nine
                // windows, at 0 to 8, and a file shorter than a key gives none.
                for (qsizetype at = 0; at + qsizetype(PasswordKey::size) <= bytes.size(); ++at) {
                    // Dereferenced below without a check: the loop bound makes mid() return
                    // exactly PasswordKey::size bytes each time.
                    const auto key = PasswordKey::fromBytes(bytes.mid(at, PasswordKey::size));
                    if (Secretbox::open(stored, *key)) {
                        found << path;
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
        auto saving = model();
        saving->load();
        saving->setBasestationPassword(password);
        QVERIFY(saving->save());
        // save() can return before the keyring has answered, and the password is written after
        // that. The retry runs the event loop meanwhile, and the Settings object has to stay alive
        // until the value is there.
        QTRY_VERIFY(!stored().isEmpty());
        const std::optional<PasswordKey> key = keyringKey();
        QVERIFY(key);
        QCOMPARE(Secretbox::open(stored(), *key), password);
    }

    // Listening without a port number lets the system pick a free one. The server is destroyed on
    // return and stops listening, so a window pointed at this port finds no basestation and its
    // refresh ends without a report.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before the first use of sessionBus() below: Qt opens that connection once
        // and keeps it, so a bus set up later would not be picked up.
        m_keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(m_keyring->error().isEmpty(), qPrintable(m_keyring->error()));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase() { m_keyring.reset(); }

    // Runs after each test and data row, also when a check failed halfway. A test that stopped the
    // keyring and failed before its own resume() would otherwise leave it stopped for the calls in
    // the next init(). It follows that resume() has to succeed on a keyring that is already
    // running.
    void cleanup() { QVERIFY(m_keyring->resume()); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
        // Where the window keeps it: the private home's config folder.
        m_keyPath = Settings::defaultKeyFilePath();
        // Guards the next line, which deletes a whole folder: if the path were not inside the
        // private home, the test ends here before touching the user's own configuration.
        QVERIFY(m_keyPath.startsWith(m_keyring->configFolder()));
        QDir(QFileInfo(m_keyPath).absolutePath()).removeRecursively();
        // Comes before removeEntry(), because a test such as statusBarSaysTheKeyringIsLocked()
        // ends with the keyring locked.
        QVERIFY(m_keyring->unlock());
        QVERIFY(m_keyring->removeEntry());
    }

    void savedPasswordRoundTrips_data()
    {
        QTest::addColumn<bool>("keyringHoldsAKey");
        QTest::newRow("keyring without a key yet") << false;
        QTest::newRow("keyring holding a key") << true;
    }

    // Follows one password through a save, a load by a second Settings and a second save. The two
    // rows differ in whether the first save has to create the key or must use the one already
    // there.
    void savedPasswordRoundTrips()
    {
        QFETCH(bool, keyringHoldsAKey);
        const QByteArray earlierKey = PasswordKey::random().toBytes();
        if (keyringHoldsAKey)
            QVERIFY(m_keyring->setEntry(earlierKey));
        // Holds a space, a letter outside ASCII (two bytes in UTF-8) and "=", which also separates
        // key and value in the settings file, so both the encoding and the parsing are put to the
        // test.
        const QString password = QString::fromUtf8("hunter2 \xC3\xA4=");

        auto saving = model();
        saving->load();
        saving->setBasestationAddress(QStringLiteral("example.org"));
        saving->setBasestationPassword(password);
        QVERIFY(saving->save());
        // The rest of the file is written at once; the password follows the keyring's answer.
        QCOMPARE(IniFile(m_path).readString(QStringLiteral("host"), QStringLiteral("address"), {}),
                 QStringLiteral("example.org"));
        QTRY_VERIFY(stored().startsWith(Secretbox::marker()));

        const std::optional<PasswordKey> key = keyringKey();
        QVERIFY(key);
        // A key already in the keyring must be used as it is. Replacing it would make values
        // sealed with it earlier unreadable.
        if (keyringHoldsAKey)
            QCOMPARE(key->toBytes(), earlierKey);
        QCOMPARE(Secretbox::open(stored(), *key), password);
        QVERIFY(!readFileBytes(m_path).contains(password.toUtf8()));
        QVERIFY(!QFile::exists(m_keyPath));
        // Searches the settings folder and the private config folder, so a copy of the key under
        // another name or inside another file is found as well.
        QCOMPARE(filesWithAKeyThatOpens(stored(), {m_dir->path(), m_keyring->configFolder()}),
                 QStringList());

        auto loading = model();
        // Connected before load(), so that the signal cannot be missed however early it comes.
        QSignalSpy read(loading.get(), &Settings::passwordRead);
        loading->load();
        QVERIFY(waitForSignals(read, 1));
        QCOMPARE(loading->basestationPassword(), password);

        // With the key in hand, a save seals at once.
        saving->setBasestationPassword(QStringLiteral("second"));
        QVERIFY(saving->save());
        // Compared without a retry on purpose: this Settings got the key during its first save, so
        // the new value has to be in the file when save() returns.
        QCOMPARE(Secretbox::open(stored(), *key), QStringLiteral("second"));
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
            // The inner scope ends this Settings before the next one opens the file. What stays
            // behind is a value sealed with the key file and the key file itself.
            auto earlier = model(Settings::Keyring::KeyFileOnly);
            earlier->setBasestationPassword(password);
            QVERIFY(earlier->save());
        }
        const QString before = stored();
        const QByteArray keyFile = readFileBytes(m_keyPath);
        QCOMPARE(keyFile.size(), qsizetype(PasswordKey::size));
        // A random key differs from the one in the key file, so the checks below can tell which of
        // the two sealed the value.
        if (keyringHoldsAKey)
            QVERIFY(m_keyring->setEntry(PasswordKey::random().toBytes()));

        auto moving = model();
        moving->load();
        QCOMPARE(moving->basestationPassword(), password); // the key file opens it at once
        // No password was set on this object: saving one that was merely loaded is enough to move
        // it to the keyring.
        QVERIFY(moving->save());
        QTRY_VERIFY(stored() != before);

        const std::optional<PasswordKey> key = keyringKey();
        QVERIFY(key);
        QCOMPARE(Secretbox::open(stored(), *key), password);
        // An empty result means that the key file no longer opens the stored value, so it was
        // sealed anew with the keyring's key and not just written again.
        QCOMPARE(openedWithKeyFile(stored(), m_keyPath), QString());
        QCOMPARE(readFileBytes(m_keyPath), keyFile); // left for other settings files it serves
        QCOMPARE(filesWithAKeyThatOpens(stored(), {m_dir->path(), m_keyring->configFolder()}),
                 QStringList());

        // The key file is still there but does not fit any more, so this load has to wait for the
        // keyring and reports through passwordRead.
        auto again = model();
        QSignalSpy read(again.get(), &Settings::passwordRead);
        again->load();
        QVERIFY(waitForSignals(read, 1));
        QCOMPARE(again->basestationPassword(), password);
    }

    void keyringAskedOncePerLoadAndOncePerSave()
    {
        {
            // Leaves a password sealed with the key file, so the first save below has something to
            // move and therefore a reason to ask the keyring.
            auto earlier = model(Settings::Keyring::KeyFileOnly);
            earlier->setBasestationPassword(QStringLiteral("pw"));
            QVERIFY(earlier->save());
        }
        const QString before = stored();
        QVERIFY(m_keyring->watchRequests());
        using Requests = PrivateKeyring::Requests;
        // What one lookup of the entry costs, as any client makes it.
        QVERIFY(!m_keyring->entry());
        // Measured and not written as a number, so the sums below hold however many searches one
        // lookup takes. If it were one search, the expected count would be 1 here, 2 after the
        // load, and 3 with one store after the save.
        const Requests oneMissingLookup = m_keyring->requests();
        QVERIFY(oneMissingLookup.searches > 0);
        Requests expected = oneMissingLookup;

        auto first = model();
        first->load();
        expected = expected + oneMissingLookup;
        QTRY_COMPARE(m_keyring->requests(), expected);
        // Reads the entry again, in case another copy stored a key since, then stores a new one:
        // the only requests of this save.
        QVERIFY(first->save());
        // The changed value marks the end of the move, so the requests can be compared right after
        // it without a retry.
        QTRY_VERIFY(stored() != before);
        expected = expected + oneMissingLookup + Requests{0, 1};
        QCOMPARE(m_keyring->requests(), expected);

        // With the key in hand, neither a load nor a save asks again.
        QVERIFY(first->save());
        first->load();
        first->setBasestationPassword(QStringLiteral("another"));
        QVERIFY(first->save());
        QCOMPARE(m_keyring->requests(), expected);

        QVERIFY(m_keyring->entry());
        // Measured again, since finding an entry can cost a different number of searches than
        // missing one. The difference to the count so far is the cost of the lookup just made,
        // which is then added to the expected total.
        const Requests oneLookup = {m_keyring->requests().searches - expected.searches, 0};
        expected = expected + oneLookup;
        auto second = model();
        QSignalSpy read(second.get(), &Settings::passwordRead);
        second->load();
        QVERIFY(waitForSignals(read, 1));
        QVERIFY(second->save());
        // One lookup for the load and nothing for the save, which uses the key the load brought.
        expected = expected + oneLookup;
        QCOMPARE(m_keyring->requests(), expected);
    }

    // While the keyring is locked the password is unknown to the program, yet saves of other
    // settings go on. They have to carry the sealed text over as it is and must not write the
    // empty password in its place.
    void lockedKeyringLosesNothing()
    {
        saveThroughKeyring(QStringLiteral("kept"));
        const QString before = stored();
        QVERIFY(m_keyring->lock());

        auto locked = model();
        QSignalSpy told(locked.get(), &Settings::passwordProblemChanged);
        locked->load();
        QVERIFY(waitForSignals(told, 1));
        const QString problem = locked->passwordProblem();
        QVERIFY2(problem.contains(QStringLiteral("the desktop's keyring is locked")),
                 qPrintable(problem));
        QCOMPARE(locked->basestationPassword(), QString());

        locked->setBasestationAddress(QStringLiteral("changed"));
        // Adding a game and removing it again covers saves that change the game list as well as
        // the address; the sealed text has to come through both unchanged.
        locked->games().append(Game{QStringLiteral("G"), {}, {}, {}, {}});
        QVERIFY(locked->save());
        QCOMPARE(stored(), before);
        locked->games().removeAt(0);
        QVERIFY(locked->save());
        QCOMPARE(stored(), before);
        // No new password was entered, so there was nothing to protect with a key file and none
        // may appear.
        QVERIFY(!QFile::exists(m_keyPath));

        QVERIFY(m_keyring->unlock());
        auto unlocked = model();
        QSignalSpy read(unlocked.get(), &Settings::passwordRead);
        unlocked->load();
        QVERIFY(waitForSignals(read, 1));
        QCOMPARE(unlocked->basestationPassword(), QStringLiteral("kept"));
        QCOMPARE(unlocked->basestationAddress(), QStringLiteral("changed"));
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
        // The new password is set only after this, when the Settings already knows that the
        // keyring is locked. That is why the key file can be checked below right after save(),
        // without a retry.
        QVERIFY(waitForSignals(told, 1));

        locked->setBasestationPassword(QStringLiteral("new"));
        QVERIFY(locked->save());
        QCOMPARE(openedWithKeyFile(stored(), m_keyPath), QStringLiteral("new"));
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.at(0).at(0).toString().contains(QStringLiteral("key file")),
                 qPrintable(notices.at(0).at(0).toString()));

        QVERIFY(m_keyring->unlock());
        auto later = model();
        later->load();
        // Available without waiting for passwordRead, because the key file opens the value during
        // load().
        QCOMPARE(later->basestationPassword(), QStringLiteral("new"));
        const QString withKeyFile = stored();
        QVERIFY(later->save());
        QTRY_VERIFY(stored() != withKeyFile);
        QCOMPARE(openedWithKeyFile(stored(), m_keyPath), QString());
        // The key can be dereferenced here: saveThroughKeyring() checked that it exists, and
        // locking does not remove it.
        QCOMPARE(Secretbox::open(stored(), *keyringKey()), QStringLiteral("new"));
    }

    // The password a file holds, opened with the key the keyring holds now.
    std::optional<QString> openedWithTheKeyring(const QString &path) const
    {
        // No key gives no value, and so does a key that does not fit. A QTRY_COMPARE on this
        // function therefore keeps polling until the key in the keyring and the value in the file
        // belong together.
        const std::optional<PasswordKey> key = keyringKey();
        if (!key)
            return std::nullopt;
        return Secretbox::open(
            IniFile(path).readString(QStringLiteral("host"), QStringLiteral("password"), {}), *key);
    }

    // The digits of "order" name the copies in the order they save: "121" is the first copy, the
    // second, then the first again. With one file, the last digit also tells whose password is
    // left.
    void twoCopiesKeepOneKey_data()
    {
        QTest::addColumn<bool>("oneFile");
        QTest::addColumn<QString>("order");
        QTest::newRow("own files, first copy first") << false << "12";
        QTest::newRow("own files, second copy first") << false << "21";
        QTest::newRow("one file, first copy first") << true << "121";
        QTest::newRow("one file, second copy first") << true << "212";
    }

    // Two copies that both learnt at their load that the keyring holds no key: the second save
    // finds the first one's key instead of writing its own over it.
    void twoCopiesKeepOneKey()
    {
        QFETCH(bool, oneFile);
        QFETCH(QString, order);
        // With one file both elements are the same path, so the loops below still make two copies.
        const QStringList paths = {m_path, oneFile ? m_path : m_dir->filePath("second.ini")};
        for (const QString &path : paths) {
            Settings earlier(path, m_keyPath, Settings::Keyring::KeyFileOnly);
            earlier.setBasestationPassword(QStringLiteral("from the key file"));
            QVERIFY(earlier.save());
        }
        std::vector<std::unique_ptr<Settings>> copies;
        for (const QString &path : paths) {
            copies.push_back(
                std::make_unique<Settings>(path, m_keyPath, Settings::Keyring::Desktop));
            copies.back()->load();
            // Needs no retry: the key file shared by both paths opens the value at load.
            QCOMPARE(copies.back()->basestationPassword(), QStringLiteral("from the key file"));
        }
        // Time for the keyring's "no key yet" to reach both copies before either saves.
        QTest::qWait(500);
        for (const QChar which : order) {
            // Turns the digit into an index, "1" into 0 and "2" into 1; the password text uses the
            // digit's own number again.
            const int copy = which.digitValue() - 1;
            const QString password = QStringLiteral("password of copy %1").arg(copy + 1);
            copies.at(copy)->setBasestationPassword(password);
            QVERIFY(copies.at(copy)->save());
            // Waits until this copy's password is sealed with the keyring's current key, so the
            // saves follow one another and do not overlap.
            QTRY_COMPARE(openedWithTheKeyring(paths.at(copy)), password);
        }
        for (int copy = 0; copy < 2; ++copy) {
            Settings later(paths.at(copy), m_keyPath, Settings::Keyring::Desktop);
            QSignalSpy read(&later, &Settings::passwordRead);
            later.load();
            QVERIFY(waitForSignals(read, 1));
            // With separate files each copy's own password is expected, '1' + 0 giving "1" and '1'
            // + 1 giving "2". With one file both readers expect the last to save, so "121" gives
            // "1". Had a second key replaced the first, a file sealed earlier could not be read
            // here.
            const QChar last = oneFile ? order.back() : QChar(u'1' + copy);
            QCOMPARE(later.basestationPassword(), QStringLiteral("password of copy %1").arg(last));
        }
    }

    void otherCopysPasswordStays_data()
    {
        QTest::addColumn<bool>("keyringStopped");
        QTest::newRow("keyring answers") << false;
        QTest::newRow("keyring stopped when the other copy saves") << true;
    }

    // Two copies on one file: one enters a new password, the other saves a change of its own
    // afterwards, also while the keyring does not answer. The new password stays in the file,
    // and the other copy takes it.
    void otherCopysPasswordStays()
    {
        QFETCH(bool, keyringStopped);
        saveThroughKeyring(QStringLiteral("old"));
        auto one = model();
        auto two = model();
        QSignalSpy twoRead(two.get(), &Settings::passwordRead);
        one->load();
        two->load();
        // Makes sure the second copy holds the old password in memory before the first one changes
        // it; that stale value is what its later save must not write back.
        QTRY_COMPARE(two->basestationPassword(), QStringLiteral("old"));
        one->setBasestationPassword(QStringLiteral("new"));
        QVERIFY(one->save());
        // The new password has to be in the file before the keyring is stopped, or the stopped row
        // would test an unfinished save.
        QTRY_COMPARE(openedWithTheKeyring(m_path), QStringLiteral("new"));

        if (keyringStopped)
            QVERIFY(m_keyring->stop());
        two->setBasestationAddress(QStringLiteral("by-two"));
        QVERIFY(two->save());
        // The address must be in the file as soon as save() returns, also with the keyring
        // stopped.
        QCOMPARE(IniFile(m_path).readString(QStringLiteral("host"), QStringLiteral("address"), {}),
                 QStringLiteral("by-two"));
        if (keyringStopped)
            QVERIFY(m_keyring->resume());
        QTRY_COMPARE(openedWithTheKeyring(m_path), QStringLiteral("new"));
        // The second copy drops its old password for the one in the file. The save after this
        // shows that it now writes the new one, and at once.
        QTRY_COMPARE(two->basestationPassword(), QStringLiteral("new"));
        QVERIFY(two->save());
        QCOMPARE(openedWithTheKeyring(m_path), QStringLiteral("new"));
    }

    void stalledKeyringHandsOverToTheKeyFile_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<bool>("endAtOnce");
        QTest::newRow("sealed password, the program goes on") << "sealed" << false;
        QTest::newRow("sealed password, the program ends at once") << "sealed" << true;
        QTest::newRow("clear password from an older file") << "clear" << false;
    }

    // A keyring stuck behind an unlock prompt nobody sees: a saved password reaches the file,
    // protected, without waiting for it, and moves to the keyring once it answers.
    void stalledKeyringHandsOverToTheKeyFile()
    {
        QFETCH(QString, earlier);
        QFETCH(bool, endAtOnce);
        if (earlier == QLatin1String("clear"))
            QVERIFY(writeFileBytes(m_path, "[host]\npassword=in clear\n"));
        else
            saveThroughKeyring(QStringLiteral("old"));

        QVERIFY(m_keyring->stop());
        auto stalled = model();
        // Shortened so that giving up on the keyring falls well within the time the QTRY checks
        // below keep trying.
        stalled->setKeyringAnswerTime(500);
        QSignalSpy notices(stalled.get(), &Settings::passwordNotice);
        stalled->load();
        stalled->setBasestationPassword(QStringLiteral("new"));
        QVERIFY(stalled->save());
        // Checked without a retry: where the file held a clear password, the new one has to be
        // protected by the time save() returns.
        if (earlier == QLatin1String("clear"))
            QCOMPARE(openedWithKeyFile(stored(), m_keyPath), QStringLiteral("new"));
        // Stands for a program that ends right after saving. The password has to reach the file
        // although the object that was waiting for the keyring is gone.
        if (endAtOnce)
            stalled.reset();
        QTRY_COMPARE(openedWithKeyFile(stored(), m_keyPath), QStringLiteral("new"));
        // The notice is expected where a sealed password was waiting and the object lived on to
        // report it. The other two rows set no expectation for it.
        if (stalled && earlier != QLatin1String("clear")) {
            QTRY_COMPARE(notices.size(), 1);
            QVERIFY2(notices.at(0).at(0).toString().contains(
                         QStringLiteral("the desktop's keyring does not answer")),
                     qPrintable(notices.at(0).at(0).toString()));
        }
        // Gone before the keyring resumes, so the move to the keyring below is the work of the
        // later Settings. In the row that ended at once it is null already, and the reset does
        // nothing.
        stalled.reset();

        QVERIFY(m_keyring->resume());
        auto later = model();
        later->load();
        QCOMPARE(later->basestationPassword(), QStringLiteral("new"));
        QVERIFY(later->save());
        QTRY_COMPARE(openedWithTheKeyring(m_path), QStringLiteral("new"));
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
        // Empty because the event loop has not yet run to bring the key. Anything that waits
        // before this line could let the password arrive first.
        QCOMPARE(field->text(), QString());
        // An empty string sends no keys, which leaves the field untouched in the first row.
        QTest::keyClicks(field, typed);
        QTRY_COMPARE(window.settings().basestationPassword(), QStringLiteral("from the keyring"));
        // The arriving password fills an untouched field but must not replace what the user has
        // typed, even though the settings hold it by then.
        QCOMPARE(field->text(), typed.isEmpty() ? QStringLiteral("from the keyring") : typed);
    }

    void statusBarSaysTheKeyringDoesNotAnswer()
    {
        saveThroughKeyring(QStringLiteral("old"));
        QVERIFY(m_keyring->stop());
        MainWindow window(m_path);
        window.setBasestationPort(closedPort());
        QSignalSpy finished(&window, &MainWindow::refreshFinished);
        window.show();
        // Waits for the refresh that showing the window starts, so that it is over before the save
        // whose message is looked for in the status bar.
        QVERIFY(finished.wait(10000));

        window.settings().setBasestationPassword(QStringLiteral("new"));
        QVERIFY(window.settings().save());
        auto *statusBar = window.findChild<QStatusBar *>(QStringLiteral("mainStatusBar"));
        QTRY_VERIFY2(statusBar->currentMessage().contains(
                         QStringLiteral("the desktop's keyring does not answer")),
                     qPrintable(statusBar->currentMessage()));
        // Looked at after the message has appeared: by then the password must be in the file,
        // sealed with the key file.
        QCOMPARE(openedWithKeyFile(stored(), m_keyPath), QStringLiteral("new"));
    }

    // Unlike a keyring that does not answer, a locked one is reported without a save: loading the
    // settings is enough, and the message has to be there after the first refresh.
    void statusBarSaysTheKeyringIsLocked()
    {
        saveThroughKeyring(QStringLiteral("kept"));
        QVERIFY(m_keyring->lock());

        MainWindow window(m_path);
        window.setBasestationPort(closedPort());
        QSignalSpy finished(&window, &MainWindow::refreshFinished);
        window.show();
        QVERIFY(finished.wait(10000));
        auto *statusBar = window.findChild<QStatusBar *>(QStringLiteral("mainStatusBar"));
        QTRY_VERIFY2(
            statusBar->currentMessage().contains(QStringLiteral("the desktop's keyring is locked")),
            qPrintable(statusBar->currentMessage()));
    }
};

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
