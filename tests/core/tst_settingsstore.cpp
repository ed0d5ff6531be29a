// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/KeyFile.h"
#include "core/settings/Secretbox.h"
#include "core/settings/Settings.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UnreadableFile.h"

// Runs Settings against real files in a temporary folder, covering loading, saving, password
// sealing, several models on one file and the choice of which file to use. Before each test
// function and data row, init() sets up an empty folder and the paths the other members share, but
// no files. Most tests write raw bytes with writeFile(), read them through loaded(), change the
// model, save, and then compare the bytes on disk or what a second model reads. The second model
// matters, because the one that saved could still hold a value that did not reach the file.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Owns the folder under the three paths below. Replacing the pointer in init() deletes the
    // previous folder with all its files, so no row sees what an earlier one left.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Only the name is set in init(); the folder is not made. Tests rely on its absence to see
    // whether Settings created it.
    QString m_keyFolder;
    QString m_keyPath;

    // QVERIFY returns from this helper, not from the test that called it: a failed write marks the
    // test as failed, while the caller's next lines still run.
    void writeFile(const QByteArray &bytes) { QVERIFY(writeFileBytes(m_path, bytes)); }

    QByteArray readFile() const { return readFileBytes(m_path); }

    // The line of [host] password, as the file holds it.
    static QByteArray passwordLine(const QByteArray &file)
    {
        // The line break in front makes the match start at the beginning of a line, and the two
        // offsets cut both breaks off. In "[host]\npassword=ab\n" the match is at 6 and the next
        // break at 18, so mid(7, 11) gives "password=ab".
        const qsizetype start = file.indexOf("\npassword=");
        return start < 0 ? QByteArray()
                         : file.mid(start + 1, file.indexOf('\n', start + 1) - start - 1);
    }

    // Makes a new model for each call, so what it holds comes from the file and not from an
    // earlier model. Load problems do not fail here; tests that expect one ask fileProblem() or
    // passwordProblem().
    std::unique_ptr<Settings> loaded()
    {
        auto model = std::make_unique<Settings>(m_path, m_keyPath);
        model->load();
        return model;
    }

private Q_SLOTS:
    // Test mode moves the standard per-user locations to separate test folders. Without it, the
    // tests that work with the default paths would point into the real settings of whoever runs
    // them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Sets paths only. The key path lies two folders down, config/tarnbytool, and neither is
    // created, so saving a password has to make both.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
        m_keyFolder = m_dir->filePath(QStringLiteral("config/tarnbytool"));
        m_keyPath = m_keyFolder + QStringLiteral("/password.key");
    }

    // Loading must leave the disk alone: neither the settings file nor the key folder may appear
    // just because the program was started.
    void noFileGivesDefaultsAndCreatesNothing()
    {
        auto model = loaded();
        QCOMPARE(model->basestationAddress(), QStringLiteral("127.0.0.1"));
        QCOMPARE(model->basestationPassword(), QString());
        QCOMPARE(model->gameCount(), 0);
        QVERIFY(!QFile::exists(m_path));
        QVERIFY(!QFile::exists(m_keyFolder));

        // A save with no games writes [host] alone, without the five game sections. An empty
        // password is stored as an empty value and needs no key, so no key file may appear either.
        QVERIFY(model->save());
        QCOMPARE(readFile(), QByteArray("[host]\naddress=127.0.0.1\npassword=\n"));
        QVERIFY(!QFile::exists(m_keyPath));
    }

    // Each row gives a file's text and what the model must hold after loading. The sections are
    // joined by key: a line in [programs] makes a game, and the game's other values are looked up
    // under the same key elsewhere.
    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("joinCommands");
        QTest::addColumn<QStringList>("hostOptions");

        QTest::newRow("empty address is not the default")
            << QByteArray("[host]\naddress=\n") << "" << QStringList() << QStringList()
            << QStringList();
        // Here 5=c comes first in [join-commands], yet "c" must go to C, the third game. Pairing
        // by position instead of by key would give it to A.
        QTest::newRow("numbering gap")
            << QByteArray("[programs]\n0=A\n2=B\n5=C\n[join-commands]\n5=c\n0=a\n2=b\n")
            << "127.0.0.1" << QStringList({"A", "B", "C"}) << QStringList({"a", "b", "c"})
            << QStringList({"", "", ""});
        // The games' order is that of the lines in [programs], so key 7 comes before key 1.
        // Sorting the keys would reorder the user's list.
        QTest::newRow("file order, not numeric order")
            << QByteArray("[programs]\n7=First\n1=Second\n[host-options]\n1=-s\n7=-f\n")
            << "127.0.0.1" << QStringList({"First", "Second"}) << QStringList({"", ""})
            << QStringList({"-f", "-s"});
        QTest::newRow("names that are not numbers")
            << QByteArray("[programs]\na=Foo\nb=Bar\n[join-commands]\nb=bar.sh\na=foo.sh\n")
            << "127.0.0.1" << QStringList({"Foo", "Bar"}) << QStringList({"foo.sh", "bar.sh"})
            << QStringList({"", ""});
        // Both lines make a game, but a value is looked up by key and the first match wins. The
        // name is looked up the same way, so the second game is "One" as well and "Other" is not
        // shown.
        QTest::newRow("a key twice in programs")
            << QByteArray("[programs]\n0=One\n0=Other\n[join-commands]\n0=x\n0=y\n") << "127.0.0.1"
            << QStringList({"One", "One"}) << QStringList({"x", "x"}) << QStringList({"", ""});
        // The second [programs] is ignored, so 1=B makes no game, and 1=b in [join-commands] then
        // has nothing to belong to.
        QTest::newRow("a later copy of programs is not read")
            << QByteArray("[programs]\n0=A\n[host]\naddress=h\n[programs]\n1=B\n"
                          "[join-commands]\n0=a\n1=b\n")
            << "h" << QStringList({"A"}) << QStringList({"a"}) << QStringList({""});
        QTest::newRow("missing join command")
            << QByteArray("[programs]\n0=G\n[host-options]\n0=-h\n") << "127.0.0.1"
            << QStringList({"G"}) << QStringList({""}) << QStringList({"-h"});
        // Key 9 has no line in [programs], so its option must not turn into a nameless second
        // game.
        QTest::newRow("key only in host-options is never read")
            << QByteArray("[host]\naddress=h\n[programs]\n0=G\n[host-options]\n0=a\n9=zz\n") << "h"
            << QStringList({"G"}) << QStringList({""}) << QStringList({"a"});
    }

    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, address);
        QFETCH(QStringList, names);
        QFETCH(QStringList, joinCommands);
        QFETCH(QStringList, hostOptions);
        writeFile(content);
        auto model = loaded();
        QCOMPARE(model->basestationAddress(), address);
        QCOMPARE(model->games().column(&Game::name), names);
        QCOMPARE(model->games().column(&Game::joinCommand), joinCommands);
        QCOMPARE(model->games().column(&Game::hostOptions), hostOptions);
        // The rows give no expected values for these two columns. Their length still has to match
        // the names, since a value missing from the file must show as an empty entry and not
        // shorten the list.
        QCOMPARE(model->games().column(&Game::hostCommand).size(), names.size());
        QCOMPARE(model->games().column(&Game::joinOptions).size(), names.size());
    }

    // A second load() drops unsaved changes instead of merging them. The file has no [host], so
    // the address must go back to the default rather than stay "changed".
    void loadReplacesTheWholeModel()
    {
        writeFile("[programs]\n0=G\n");
        auto model = loaded();
        model->games().append(Game{QStringLiteral("NewCommand"), {}, {}, {}, {}});
        model->setBasestationAddress(QStringLiteral("changed"));
        model->load();
        QCOMPARE(model->games().column(&Game::name), QStringList({"G"}));
        QCOMPARE(model->games().column(&Game::joinCommand).size(), 1);
        QCOMPARE(model->basestationAddress(), QStringLiteral("127.0.0.1"));
    }

    // Keys 0, 2 and 5 become 0, 1 and 2, in the same order. Only the start of the file is
    // compared, as the sections after it are not this test's concern.
    void saveAfterNumberingGapRenumbersTheGames()
    {
        writeFile("[programs]\n0=A\n2=B\n5=C\n");
        auto model = loaded();
        QVERIFY(model->save());
        QVERIFY(readFile().startsWith("[programs]\n0=A\n1=B\n2=C\n[host]\n"));
        auto again = loaded();
        QCOMPARE(again->games().column(&Game::name), QStringList({"A", "B", "C"}));
    }

    // The new numbers must be given in all sections together: a becomes 0 and b becomes 1 in
    // [programs] and in [join-commands] alike. Renaming in one section alone would part the games
    // from their commands.
    void namesThatAreNotNumbersBecomeNumbers()
    {
        writeFile("[programs]\na=Foo\nb=Bar\n[join-commands]\na=foo.sh\nb=bar.sh\n");
        auto model = loaded();
        QVERIFY(model->save());
        QVERIFY(readFile().startsWith("[programs]\n0=Foo\n1=Bar\n"
                                      "[join-commands]\n0=foo.sh\n1=bar.sh\n"));
        auto again = loaded();
        QCOMPARE(again->games().column(&Game::name), QStringList({"Foo", "Bar"}));
        QCOMPARE(again->games().column(&Game::joinCommand), QStringList({"foo.sh", "bar.sh"}));

        // Bar moves from key 1 to key 0 in both sections, and the old line for key 1 must be gone,
        // or the next load would find a second game.
        again->games().removeAt(0);
        QVERIFY(again->save());
        QVERIFY(readFile().startsWith("[programs]\n0=Bar\n[join-commands]\n0=bar.sh\n"));
        QCOMPARE(loaded()->games().column(&Game::name), QStringList({"Bar"}));
    }

    // Saves values that look like parts of the file format: separators, a section header, quotes,
    // non-ASCII text and an empty string. All five columns are compared, so a value that ends up
    // in the wrong section is noticed.
    void roundTripOfTheFiveLists()
    {
        Settings model(m_path, m_keyPath);
        const QStringList tricky = {QStringLiteral("a=b;c"), QStringLiteral("[host]"),
                                    QStringLiteral("\"/opt/my game/run\" -x 'y'"),
                                    QString::fromUtf8("J\xC3\xA4ger \xE6\x97\xA5"), QString()};
        // Each column starts one entry further into the list, so the columns differ and a mix-up
        // shows. value() gives an empty string past the end: the last game has an empty name and
        // only "4" as its host options, and must still be kept.
        for (int i = 0; i < tricky.size(); ++i) {
            model.games().append(Game{tricky.at(i), tricky.value(i + 1), tricky.value(i + 2),
                                      tricky.value(i + 3), QString::number(i)});
        }
        model.setBasestationAddress(QStringLiteral("host.example;x=1"));
        // The password may hold a line break because it is sealed and written as Base64. The
        // address is plain text and could not keep one, as the next test shows.
        model.setBasestationPassword(QString::fromUtf8("p\xC3\xA4ss = [w]\nord"));
        QVERIFY(model.save());

        auto again = loaded();
        QCOMPARE(again->games().column(&Game::name), model.games().column(&Game::name));
        QCOMPARE(again->games().column(&Game::joinCommand),
                 model.games().column(&Game::joinCommand));
        QCOMPARE(again->games().column(&Game::joinOptions),
                 model.games().column(&Game::joinOptions));
        QCOMPARE(again->games().column(&Game::hostCommand),
                 model.games().column(&Game::hostCommand));
        QCOMPARE(again->games().column(&Game::hostOptions),
                 model.games().column(&Game::hostOptions));
        QCOMPARE(again->basestationAddress(), model.basestationAddress());
        QCOMPARE(again->basestationPassword(), model.basestationPassword());
    }

    // A value takes up one line of the file, so a line break in it is written as a space. Written
    // as it is, the rest of this address would be read back as a [programs] section with a game in
    // it.
    void lineBreakInAValueCannotAddAKey()
    {
        auto model = loaded();
        model->setBasestationAddress(QStringLiteral("evil\n[programs]\n0=Injected"));
        QVERIFY(model->save());
        auto again = loaded();
        QCOMPARE(again->gameCount(), 0);
        QCOMPARE(again->basestationAddress(), QStringLiteral("evil [programs] 0=Injected"));
    }

    // Saving edits the existing text instead of writing a new file. Comments, unknown sections and
    // keys, lines without an equals sign, the CRLF line ends and the spaces around "address = "
    // all stay.
    void saveKeepsEveryOtherLine()
    {
        const QByteArray before = "; my settings\r\n"
                                  "[window]\r\n"
                                  "left=10\r\n"
                                  "[host]\r\n"
                                  "a line without equals\r\n"
                                  "address = old\r\n"
                                  "custom=1\r\n"
                                  "\r\n"
                                  "[programs]\r\n"
                                  ";0=commented out\r\n"
                                  "0=G\r\n";
        writeFile(before);
        auto model = loaded();
        model->setBasestationAddress(QStringLiteral("new"));
        QVERIFY(model->save());
        // The missing password key goes behind the last filled line of [host], before the blank
        // line that ends the section. Missing sections are added at the end, and added lines use
        // the file's own CRLF. The commented-out game is not taken for a game.
        QCOMPARE(readFile(), QByteArray("; my settings\r\n"
                                        "[window]\r\n"
                                        "left=10\r\n"
                                        "[host]\r\n"
                                        "a line without equals\r\n"
                                        "address = new\r\n"
                                        "custom=1\r\n"
                                        "password=\r\n"
                                        "\r\n"
                                        "[programs]\r\n"
                                        ";0=commented out\r\n"
                                        "0=G\r\n"
                                        "[join-commands]\r\n0=\r\n"
                                        "[host-commands]\r\n0=\r\n"
                                        "[join-options]\r\n0=\r\n"
                                        "[host-options]\r\n0=\r\n"
                                        // A changed address starts the recent list.
                                        "[recent-basestations]\r\n0=new\r\n1=old\r\n"));
    }

    // Covers a name as key, a key used twice and leftovers in one file. After the save the keys
    // must run from 0 to N-1 in each game section, with no old key left that a later game could
    // pick up.
    void removalLeavesKeysZeroToNMinusOne()
    {
        writeFile("[host]\naddress=h\n"
                  "[programs]\n; games\n3=A\nx=B\n3=A2\n"
                  "[join-commands]\n3=a\nx=b\n9=stale\n"
                  "[host-commands]\n[join-options]\n[host-options]\n7=old\n");
        auto model = loaded();
        // Key 3 stands twice and is looked up by its first line, so the third game is "A" and not
        // "A2".
        QCOMPARE(model->games().column(&Game::name), QStringList({"A", "B", "A"}));
        model->games().removeAt(0);
        QVERIFY(model->save());
        QCOMPARE(model->games().column(&Game::name), QStringList({"B", "A"}));
        // With the first A gone, B gets 0 and the other A gets 1, each keeping its join command.
        // The numbered lines go directly under the header, ahead of the comment, and the entries
        // 9=stale and 7=old, which belonged to no game, are dropped.
        QCOMPARE(readFile(), QByteArray("[host]\naddress=h\npassword=\n"
                                        "[programs]\n0=B\n1=A\n; games\n"
                                        "[join-commands]\n0=b\n1=a\n"
                                        "[host-commands]\n0=\n1=\n"
                                        "[join-options]\n0=\n1=\n"
                                        "[host-options]\n0=\n1=\n"));
    }

    // With the last game gone the five section headers stay, but without keys, and [host] must
    // keep its address and password.
    void removingTheOnlyGameLeavesHost()
    {
        Settings model(m_path, m_keyPath);
        model.setBasestationAddress(QStringLiteral("basestation"));
        model.setBasestationPassword(QStringLiteral("secret"));
        model.games().append(Game{QStringLiteral("G"), QStringLiteral("j"), QStringLiteral("jo"),
                                  QStringLiteral("h"), QStringLiteral("ho")});
        QVERIFY(model.save());
        model.games().removeAt(0);
        QVERIFY(model.save());
        QCOMPARE(model.gameCount(), 0);
        QVERIFY(model.games().column(&Game::joinCommand).isEmpty() &&
                model.games().column(&Game::hostOptions).isEmpty());

        const QByteArray file = readFile();
        // One joined text proves that the headers follow each other with no key between them; the
        // check for the end of the file proves that none follows the last header.
        QVERIFY(file.contains("[programs]\n[join-commands]\n[host-commands]\n[join-options]\n"
                              "[host-options]\n"));
        QVERIFY(file.endsWith("[host-options]\n"));
        auto again = loaded();
        QCOMPARE(again->gameCount(), 0);
        QCOMPARE(again->basestationAddress(), QStringLiteral("basestation"));
        QCOMPARE(again->basestationPassword(), QStringLiteral("secret"));
    }

    // An index below zero or equal to the number of games is ignored. With one game, -1 and 1 are
    // the nearest wrong values on either side.
    void removeWithBadIndexChangesNoList()
    {
        writeFile("[programs]\n0=G\n");
        auto model = loaded();
        model->games().removeAt(-1);
        model->games().removeAt(1);
        QCOMPARE(model->gameCount(), 1);
        QCOMPARE(model->games().column(&Game::joinCommand).size(), 1);
    }

    // A password without the marker is taken as plain text. Loading leaves it so, and the next
    // save replaces it with the sealed form, while the model goes on giving the plain value.
    void clearPasswordIsUpgraded()
    {
        writeFile("[host]\naddress=h\npassword=old hunter2\n");
        auto model = loaded();
        QCOMPARE(model->basestationPassword(), QStringLiteral("old hunter2"));
        QVERIFY(model->save());
        QCOMPARE(model->basestationPassword(), QStringLiteral("old hunter2"));

        const QByteArray first = readFile();
        QVERIFY(!first.contains("hunter2"));
        QVERIFY(first.contains("password=" + Secretbox::marker().toLatin1()));
        QCOMPARE(loaded()->basestationPassword(), QStringLiteral("old hunter2"));

        // A fresh nonce for every save: the same password never gives the same text twice.
        QVERIFY(model->save());
        QVERIFY(readFile() != first);
        QCOMPARE(loaded()->basestationPassword(), QStringLiteral("old hunter2"));
    }

    void protectedPasswordReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("password");
        // U+FEFF at the start of a text is also the byte order mark, which decoders may drop. The
        // password must come back with it, or it would no longer match.
        QTest::newRow("zero-width no-break space first")
            << QString(QChar(0xFEFF)) + QStringLiteral("secret");
        QTest::newRow("line break and equals") << QStringLiteral("a\nb=c");
        QTest::newRow("non-ASCII") << QString::fromUtf8("p\xC3\xA4ss \xE6\x97\xA5");
    }

    // The file is searched for the password's UTF-8 bytes, and a separate model then has to read
    // the same value back through the key file.
    void protectedPasswordReadsBackUnchanged()
    {
        QFETCH(QString, password);
        Settings model(m_path, m_keyPath);
        model.setBasestationPassword(password);
        QVERIFY(model.save());
        QVERIFY(!readFile().contains(password.toUtf8()));
        QCOMPARE(loaded()->basestationPassword(), password);
    }

    // The last column splits the rows by what was damaged. It is false where the stored value
    // itself was changed, and true where only the key file was, since putting the old key back
    // must then bring the password back.
    void unreadableProtectedPasswordIsKept_data()
    {
        QTest::addColumn<QString>("damage");
        // What the user is told is wrong; KEY stands for the key file's path.
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("readableOnceKeyIsBack");
        QTest::newRow("not Base64") << "not base64!"
                                    << "the stored value is damaged" << false;
        QTest::newRow("too short") << "short"
                                   << "the stored value is damaged" << false;
        // A value that does not open gives the same message whether its bytes or the key changed,
        // so this row and the next expect the same text. They part only once the old key is back.
        QTest::newRow("ciphertext changed")
            << "flip"
            << "it was stored with another key than the one in KEY" << false;
        QTest::newRow("another user's key")
            << "other key"
            << "it was stored with another key than the one in KEY" << true;
        QTest::newRow("key file gone") << "no key"
                                       << "the key file KEY is missing" << true;
        QTest::newRow("key file readable by others")
            << "open key"
            << "the key file KEY is open to other users (mode 0644)" << true;
        QTest::newRow("key file is a folder") << "key folder"
                                              << "the key file KEY is not a regular file" << true;
        QTest::newRow("key file cut short")
            << "short key"
            << "the key file KEY holds 5 bytes, not a key of 32" << true;
        QTest::newRow("key file is a link") << "key link"
                                            << "the key file KEY is a symbolic link" << true;
    }

    // Until the user enters a new password, every save writes the stored one back as it was, so
    // that it reads again once its key is put right; the user learns why it could not be read.
    void unreadableProtectedPasswordIsKept()
    {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        QFETCH(bool, readableOnceKeyIsBack);
        Settings model(m_path, m_keyPath);
        model.setBasestationAddress(QStringLiteral("kept"));
        model.setBasestationPassword(QStringLiteral("secret"));
        model.games().append(Game{QStringLiteral("G"), {}, {}, {}, {}});
        model.games().append(Game{QStringLiteral("H"), {}, {}, {}, {}});
        QVERIFY(model.save());
        // Keeps the real key before a row replaces or removes it; writing it back further down is
        // what the test calls putting the key right.
        const QByteArray keyBytes = readFileBytes(m_keyPath);
        QCOMPARE(keyBytes.size(), 32);

        const QString marker = Secretbox::marker();
        QByteArray file = readFile();
        // Skips the 9 characters of "password=" and then the marker, so the damage hits only the
        // Base64 text. With the marker gone, the value would be read as a plain password instead
        // of a damaged one.
        const qsizetype start = file.indexOf("password=") + 9 + marker.size();
        const qsizetype end = file.indexOf('\n', start);
        const QByteArray keyPath = QFile::encodeName(m_keyPath);
        if (damage == QLatin1String("not base64!")) {
            file.replace(start, end - start, "@@@@");
        } else if (damage == QLatin1String("short")) {
            // Valid Base64 that decodes to three bytes, so the length check is reached and not the
            // decoding error of the row before.
            file.replace(start, end - start, QByteArray("abc").toBase64());
        } else if (damage == QLatin1String("flip")) {
            QByteArray sealed = QByteArray::fromBase64(file.mid(start, end - start));
            // Changes a single bit and keeps the length, so the value still decodes and fails only
            // when it is opened.
            sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
            file.replace(start, end - start, sealed.toBase64());
        } else if (damage == QLatin1String("other key")) {
            QVERIFY(QFile::remove(m_keyPath));
            QVERIFY(KeyFile(m_keyPath).protect(QStringLiteral("x"))); // a new random key
        } else if (damage == QLatin1String("no key")) {
            QVERIFY(QFile::remove(m_keyPath));
        } else if (damage == QLatin1String("open key")) {
            QVERIFY(chmod(keyPath.constData(), 0644) == 0);
        } else if (damage == QLatin1String("key folder")) {
            QVERIFY(QFile::remove(m_keyPath));
            QVERIFY(QDir().mkdir(m_keyPath));
        } else if (damage == QLatin1String("short key")) {
            QVERIFY(QFile::resize(m_keyPath, 5));
        } else {
            // The link leads to the real key, so its contents would be right. It must be refused
            // for being a link.
            QVERIFY(QFile::rename(m_keyPath, m_keyPath + QStringLiteral(".real")));
            QVERIFY(QFile::link(m_keyPath + QStringLiteral(".real"), m_keyPath));
        }
        // The rows that damage the key file leave these bytes as they were. The password line is
        // noted afterwards, so that it is the damaged form the later saves have to repeat exactly.
        writeFile(file);
        const QByteArray stored = passwordLine(file);

        auto again = loaded();
        // An unreadable password must not stop the rest of the file from loading: the address and
        // both games are there, and only the password is empty.
        QCOMPARE(again->basestationPassword(), QString());
        QCOMPARE(again->basestationAddress(), QStringLiteral("kept"));
        QCOMPARE(again->games().column(&Game::name), QStringList({"G", "H"}));
        const QString told = again->passwordProblem();
        QVERIFY2(told.contains(m_path), qPrintable(told));
        // The row's text is copied first because replace() changes the string it is called on and
        // the fetched value is const.
        QVERIFY2(told.contains(QString(problem).replace(QStringLiteral("KEY"), m_keyPath)),
                 qPrintable(told));

        // Saves twice, once after a new address and once after a removal. Writing the model's
        // empty password at either save would destroy a value that the right key could still open.
        again->setBasestationAddress(QStringLiteral("changed"));
        QVERIFY(again->save());
        QCOMPARE(passwordLine(readFile()), stored);
        again->games().removeAt(0);
        QVERIFY(again->save());
        QCOMPARE(passwordLine(readFile()), stored);
        QCOMPARE(loaded()->basestationAddress(), QStringLiteral("changed"));

        // The key put right: the password is back, unless the value itself was damaged.
        QFile::remove(m_keyPath);
        // remove() deletes a file or a link but not a folder, which this call then takes. The
        // results are not checked, because what lies at the path depends on the row.
        QDir(m_keyPath).removeRecursively();
        QVERIFY(writeFileBytes(m_keyPath, keyBytes));
        // A newly written file may be readable by others, depending on the umask, and such a key
        // is refused.
        QVERIFY(chmod(keyPath.constData(), 0600) == 0);
        auto repaired = loaded();
        QCOMPARE(repaired->basestationPassword(),
                 readableOnceKeyIsBack ? QStringLiteral("secret") : QString());
        QCOMPARE(repaired->passwordProblem().isEmpty(), readableOnceKeyIsBack);

        // A new password replaces the stored one.
        repaired->setBasestationPassword(QStringLiteral("brand new"));
        // Setting a password clears the problem at once, before the save, as the unreadable value
        // is no longer the one to keep.
        QVERIFY(repaired->passwordProblem().isEmpty());
        QVERIFY(repaired->save());
        QVERIFY(!readFile().contains("brand new"));
        QCOMPARE(loaded()->basestationPassword(), QStringLiteral("brand new"));
        QVERIFY(loaded()->passwordProblem().isEmpty());
    }

    // The unreadable password already shows as empty, so setting an empty one changes nothing
    // visible. It must still count as the user's decision, or the stored value would be kept for
    // good.
    void unreadablePasswordCanBeClearedOnPurpose()
    {
        writeFile("[host]\npassword=" + Secretbox::marker().toLatin1() + "@@@@\n");
        auto model = loaded();
        QVERIFY(!model->passwordProblem().isEmpty());
        model->setBasestationPassword(QString());
        QVERIFY(model->save());
        // The password line is emptied where it stands, and the missing address is added behind it
        // with its default.
        QCOMPARE(readFile(), QByteArray("[host]\npassword=\naddress=127.0.0.1\n"));
        QVERIFY(loaded()->passwordProblem().isEmpty());
    }

    void keyFileIsPrivate()
    {
        Settings model(m_path, m_keyPath);
        model.setBasestationPassword(QStringLiteral("secret"));
        QVERIFY(model.save());

        // The word struct is needed: stat is also the name of the function called below, which
        // would hide the type.
        struct stat key
        {};
        struct stat folder
        {};
        QCOMPARE(stat(QFile::encodeName(m_keyPath).constData(), &key), 0);
        QCOMPARE(stat(QFile::encodeName(m_keyFolder).constData(), &folder), 0);
        // The mask 07777 takes in the setuid, setgid and sticky bits as well, so the mode must be
        // exactly the one given and not just have the right read and write bits.
        QCOMPARE(key.st_mode & 07777, mode_t(0600));
        QCOMPARE(folder.st_mode & 07777, mode_t(0700));
        QCOMPARE(key.st_size, off_t(32));
    }

    // Mode 0640 lets the group read the key. The password is sealed anew at each save, so this one
    // needs the key file again and has to fail before it touches the settings file.
    void keyFileReadableByOthersIsRefused()
    {
        Settings model(m_path, m_keyPath);
        model.setBasestationPassword(QStringLiteral("hunter2"));
        QVERIFY(model.save());
        const QByteArray before = readFile();
        QVERIFY(chmod(QFile::encodeName(m_keyPath).constData(), 0640) == 0);

        model.setBasestationAddress(QStringLiteral("changed"));
        // The message must name the key file, as that is where the user has to correct the mode.
        // The settings file keeps its old bytes, so the new address is not written either.
        const QString error = model.save().error();
        QVERIFY2(error.contains(m_keyPath), qPrintable(error));
        QCOMPARE(readFile(), before);
        QVERIFY(!readFile().contains("hunter2"));
    }

    // These tests run without a session bus: no keyring answers.
    void keyFileServesWhenNoKeyringAnswers()
    {
        Settings model(m_path, m_keyPath, Settings::Keyring::Desktop);
        model.load();
        model.setBasestationPassword(QStringLiteral("hunter2"));
        QVERIFY(model.save());
        // With the desktop keyring chosen, the sealed value may reach the file only after save()
        // has returned, so the check is repeated until it holds or times out.
        QTRY_VERIFY(readFile().contains("password=" + Secretbox::marker().toLatin1()));
        QVERIFY(!readFile().contains("hunter2"));
        // This model is made without choosing the desktop keyring and still opens the value, so
        // the key is found in the key file.
        QCOMPARE(loaded()->basestationPassword(), QStringLiteral("hunter2"));
    }

    void keyringValueWithoutKeyringIsKept()
    {
        // Sealed under a key that only a keyring held.
        const QByteArray sealed =
            Secretbox::seal(QStringLiteral("pw"), PasswordKey::random())->toLatin1();
        writeFile("[host]\naddress=a\npassword=" + sealed + "\n");
        Settings model(m_path, m_keyPath, Settings::Keyring::Desktop);
        // The spy has to exist before load(), or a signal sent during the call would be missed and
        // the wait below would run out.
        QSignalSpy told(&model, &Settings::passwordProblemChanged);
        model.load();
        QVERIFY(waitForSignals(told, 1));
        const QString problem = model.passwordProblem();
        QVERIFY2(problem.contains(QStringLiteral("no keyring and no key file")),
                 qPrintable(problem));
        QCOMPARE(model.basestationPassword(), QString());

        model.setBasestationAddress(QStringLiteral("b"));
        QVERIFY(model.save());
        // The sealed text must be the same byte for byte after the address has changed. No key
        // file may be made either, as a new key could not open this value.
        QVERIFY(readFile().startsWith("[host]\naddress=b\npassword=" + sealed + "\n"));
        QVERIFY(!QFile::exists(m_keyPath));
    }

    void failedWrite_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("save") << false;
        QTest::newRow("remove game") << true;
    }

    // The settings file stays byte for byte as it was, and the model keeps its new state.
    void failedWrite()
    {
        QFETCH(bool, remove);
        const QByteArray before = "[host]\naddress=a\n[programs]\n0=G\n1=H\n";
        writeFile(before);
        auto model = loaded();
        model->setBasestationAddress(QStringLiteral("a much longer address than before"));
        QString error;
        {
            // The limit is far below the size of the new text, so the write fails. It lasts for
            // this block only, which is why the error is declared outside: the checks after it run
            // without the limit.
            const FileSizeLimit limit(16);
            if (remove)
                model->games().removeAt(0);
            error = model->save().error();
        }
        QCOMPARE(error, QStringLiteral("Unable to write to ") + m_path);
        QCOMPARE(readFile(), before);
        // Hidden files are listed too, so a half-written temporary file left beside the settings
        // would show up here.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"tarnbytool.ini"}));
        QCOMPARE(model->games().column(&Game::name),
                 remove ? QStringList({"H"}) : QStringList({"G", "H"}));
    }

    void unreadableFileIsNeverSavedOver_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("save") << false;
        QTest::newRow("remove game") << true;
    }

    // A file restored with the wrong owner or mode: the model starts on its defaults, says why,
    // and no save replaces the user's games, address and password with them, not even once the
    // file can be read again, until a load has read it.
    void unreadableFileIsNeverSavedOver()
    {
        QFETCH(bool, remove);
        const QByteArray before = "[host]\naddress=mine\npassword=secret\n[programs]\n0=G\n";
        writeFile(before);
        {
            const UnreadableFile unreadable(m_path);
            // Making the file unreadable can itself fail. The test then stops here with the
            // reason, instead of blaming Settings for having read the file.
            QVERIFY2(unreadable.error().isEmpty(), qPrintable(unreadable.error()));
            auto model = loaded();
            QCOMPARE(model->gameCount(), 0);
            // The text ends in a colon and a space, with the cause behind it. Only the part before
            // the cause is compared.
            QVERIFY2(model->fileProblem().startsWith(QStringLiteral("Unable to read ") + m_path +
                                                     QStringLiteral(": ")),
                     qPrintable(model->fileProblem()));
            // Gives the model something a save would write, and the removal row a game to remove.
            model->games().append(Game{QStringLiteral("H"), {}, {}, {}, {}});
            if (remove)
                model->games().removeAt(0);
            const Result<> saved = remove ? model->save() : model->save();
            // The refused save gives the same message as the load, so the user learns that the
            // file could not be read and not that a write failed.
            QCOMPARE(saved.error(), model->fileProblem());
        }
        QCOMPARE(readFile(), before);

        // Readable again, the model that never read it still saves nothing over it.
        auto stale = std::make_unique<Settings>(m_path, m_keyPath);
        {
            const UnreadableFile unreadable(m_path);
            stale->load();
        }
        QVERIFY(!stale->save());
        QCOMPARE(readFile(), before);
        // A load that succeeds lifts the refusal: it takes the file's values, clears the problem,
        // and the save after it goes through.
        stale->load();
        QCOMPARE(stale->fileProblem(), QString());
        QCOMPARE(stale->basestationAddress(), QStringLiteral("mine"));
        QVERIFY(stale->save());
    }

    // Two copies of the program on one file: each address change joins the recent list as the
    // file holds it, and a copy whose user left the address alone does not put its own back.
    void twoCopiesShareTheRecentList()
    {
        writeFile("[host]\naddress=first\n");
        auto one = loaded();
        auto two = loaded();
        one->setBasestationAddress(QStringLiteral("by-one"));
        QVERIFY(one->save());
        // This model was loaded before by-one was saved and still holds "first" alone. The save
        // has to put by-two in front of the list in the file, giving by-two, by-one, first; using
        // its own list would lose by-one.
        two->setBasestationAddress(QStringLiteral("by-two"));
        QVERIFY(two->save());
        // Only a game changed here since this model's last save. Its address is still by-one, and
        // writing that would undo the other copy's by-two.
        one->games().append(Game{QStringLiteral("G"), {}, {}, {}, {}});
        QVERIFY(one->save());

        auto again = loaded();
        QCOMPARE(again->basestationAddress(), QStringLiteral("by-two"));
        QCOMPARE(again->recentBasestations(), QStringList({"by-two", "by-one", "first"}));
        // The saving model takes over the merged list as well, so it shows by-one without another
        // load.
        QCOMPARE(two->recentBasestations(), again->recentBasestations());
    }

    // Two copies of the program on one file, each saving in turn, in both orders: what one copy's
    // user changed stays in the file when the other saves a change of its own.
    void twoCopiesKeepEachOthersChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changeSavedFirst");
        for (const char *change : {"password", "game edited", "game removed", "game added"}) {
            QTest::addRow("%s, then the other copy saves", change) << change << true;
            QTest::addRow("the other copy saves, then %s", change) << change << false;
        }
    }

    void twoCopiesKeepEachOthersChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, changeSavedFirst);
        writeFile("[host]\naddress=first\n[programs]\n0=G\n1=H\n");
        {
            // Stores a sealed password to begin with, so that both copies load "old" and a
            // password lost in a later save can be told from one that was never set.
            auto seed = loaded();
            seed->setBasestationPassword(QStringLiteral("old"));
            QVERIFY(seed->save());
        }
        // Both copies are loaded before either saves, so each one's picture of the file is out of
        // date once the other has saved.
        auto one = loaded();
        auto two = loaded();
        // The expected list. Each branch below makes the same change to it as to the model, so one
        // comparison at the end covers all rows.
        QList<Game> games{Game{QStringLiteral("G"), {}, {}, {}, {}},
                          Game{QStringLiteral("H"), {}, {}, {}, {}}};
        const auto saveChange = [&] {
            if (change == QLatin1String("password")) {
                one->setBasestationPassword(QStringLiteral("new"));
                QVERIFY(one->save());
            } else if (change == QLatin1String("game edited")) {
                const Game edited{QStringLiteral("G2"), QStringLiteral("join"), {}, {}, {}};
                one->games().replace(0, edited);
                games[0] = edited;
                QVERIFY(one->save());
            } else if (change == QLatin1String("game removed")) {
                one->games().removeAt(0);
                games.removeFirst();
                QVERIFY(one->save());
            } else {
                const Game added{QStringLiteral("I"), {}, {}, {}, {}};
                one->games().append(added);
                games.append(added);
                QVERIFY(one->save());
            }
        };
        const auto saveOther = [&] {
            two->setBasestationAddress(QStringLiteral("by-two"));
            QVERIFY(two->save());
        };
        if (changeSavedFirst) {
            saveChange();
            saveOther();
        } else {
            saveOther();
            saveChange();
        }
        // Later saves keep it too, the other copy's last.
        QVERIFY(one->save());
        // This copy never made the change itself and saves last. If it wrote its own games or
        // password instead of the file's, the change would be lost here.
        QVERIFY(two->save());

        auto again = loaded();
        // The first copy did not touch the address, so by-two must win in both orders, even though
        // that copy loaded "first" and saved after it.
        QCOMPARE(again->basestationAddress(), QStringLiteral("by-two"));
        QCOMPARE(again->basestationPassword(), change == QLatin1String("password")
                                                   ? QStringLiteral("new")
                                                   : QStringLiteral("old"));
        QCOMPARE(again->games().games(), games);
    }

    // A folder where the file should be loads as no games, and the save then reports a failed
    // write instead of the read problem an unreadable file gives.
    void settingsPathIsAFolder()
    {
        QVERIFY(QDir().mkpath(m_path));
        auto model = loaded();
        QCOMPARE(model->gameCount(), 0);
        QCOMPARE(model->save().error(), QStringLiteral("Unable to write to ") + m_path);
    }

    // savePath is the file that is written. fallbackPath is a file beside the program that is read
    // while savePath does not exist yet; it is empty where the program's own folder takes the
    // saves.
    void settingsFiles_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("savePath");
        QTest::addColumn<QString>("fallbackPath");
        // The build tree's own folders take saves.
        const QString dir = QCoreApplication::applicationDirPath();
        // With test mode on, this is not the user's real folder. It is asked for rather than
        // spelled out, so the rows hold on any machine.
        const QString user = Settings::userConfigFolder();
        QTest::newRow("no extension") << dir + "/tarnbytool" << dir + "/tarnbytool.ini"
                                      << "";
        QTest::newRow("extension replaced") << dir + "/tarnbytool.exe" << dir + "/tarnbytool.ini"
                                            << "";
        // Only the text behind the last dot is replaced: tarnby.tool.bin becomes tarnby.tool.ini
        // and not tarnby.ini.
        QTest::newRow("last extension only") << dir + "/tarnby.tool.bin" << dir + "/tarnby.tool.ini"
                                             << "";
        QTest::newRow("folder not writable")
            << QStringLiteral("/nonexistent-folder/tarnbytool") << user + "/tarnbytool.ini"
            << "/nonexistent-folder/tarnbytool.ini";
        QTest::newRow("installed copy, even where its folder is writable")
            << QStringLiteral(TARNBY_INSTALL_BINDIR "/tarnbytool") << user + "/tarnbytool.ini"
            << TARNBY_INSTALL_BINDIR "/tarnbytool.ini";
        // Writable as root, as the temporary folder is to anyone: still not the user's build.
        QTest::newRow("installed under /usr, also as root")
            << QStringLiteral("/usr/bin/tarnbytool") << user + "/tarnbytool.ini"
            << "/usr/bin/tarnbytool.ini";
        // The temporary folder can be written to, but it is not inside a marked build tree. Being
        // writable is not enough for settings to be kept beside the program.
        QTest::newRow("a copy in a writable folder outside its build")
            << QDir::tempPath() + "/tarnbytool" << user + "/tarnbytool.ini"
            << QDir::tempPath() + "/tarnbytool.ini";
    }

    void settingsFiles()
    {
        QFETCH(QString, executable);
        QFETCH(QString, savePath);
        QFETCH(QString, fallbackPath);
        const SettingsFiles files = Settings::settingsFilesFor(executable);
        QCOMPARE(files.savePath, savePath);
        QCOMPARE(files.fallbackPath, fallbackPath);
    }

    // A build tree is known by the mark at its top, in any folder it was built in: no path of
    // the build is compiled into the program, so two builds of one commit are the same bytes.
    void buildTreeKnownByItsMark_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("beside");
        QTest::newRow("the build tree's program folder") << "build/app/tarnbytool" << true;
        // The mark is looked for upwards from the program's folder, here three levels up. The two
        // rows after this one have it in a neighbouring folder and in a folder below, where it
        // must not count.
        QTest::newRow("deep in the build tree") << "build/a/b/c/tarnbytool" << true;
        QTest::newRow("a folder beside the build tree") << "elsewhere/tarnbytool" << false;
        QTest::newRow("the folder above the build tree") << "tarnbytool" << false;
    }

    void buildTreeKnownByItsMark()
    {
        QFETCH(QString, program);
        QFETCH(bool, beside);
        const QDir top(m_dir->path());
        QVERIFY(top.mkpath(QStringLiteral("build")));
        // The mark is an empty file: its being there is what counts.
        QVERIFY(writeFileBytes(top.filePath(QStringLiteral("build/.tarnbytool-build-tree")), ""));
        const QString executable = top.filePath(program);
        // Only the folder is made, not the program, since the choice rests on the path and the
        // mark.
        QVERIFY(top.mkpath(QFileInfo(executable).path()));
        const QString user = m_dir->filePath(QStringLiteral("config"));
        const SettingsFiles files = Settings::settingsFilesFor(executable, user);
        const QString besidePath = QFileInfo(executable).path() + QStringLiteral("/tarnbytool.ini");
        QCOMPARE(files.savePath, beside ? besidePath : user + QStringLiteral("/tarnbytool.ini"));
    }

    // Root may write anywhere, so the folder's writability is given here, not made.
    void readAndSaveOrder_data()
    {
        QTest::addColumn<bool>("folderTakesSaves");
        QTest::addColumn<QByteArray>("beside");
        QTest::addColumn<QByteArray>("perUser");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("savedBeside");
        QTest::addColumn<QByteArray>("saved");

        const QByteArray beside = "; from the package\n[host]\naddress=beside\n[window]\nleft=1\n";
        const QByteArray perUser = "[host]\naddress=user\n";
        // The changed address starts the recent list, the address it replaces behind it.
        QTest::newRow("ordinary build") << true << beside << perUser << "beside" << true
                                        << QByteArray("; from the package\n[host]\naddress=saved\n"
                                                      "password=\n[window]\nleft=1\n"
                                                      "[recent-basestations]\n0=saved\n1=beside\n");
        // The first save carries the whole text over, with the comment and [window], and not just
        // the values the model knows. The file beside the program stays as it was.
        QTest::newRow("read-only copy, its own file carried over at the first save")
            << false << beside << QByteArray() << "beside" << false
            << QByteArray("; from the package\n[host]\naddress=saved\npassword=\n"
                          "[window]\nleft=1\n[recent-basestations]\n0=saved\n1=beside\n");
        // Once there is a per-user file, the one beside the program is no longer read: neither its
        // address nor its comment shows up in the result.
        QTest::newRow("read-only copy after a save")
            << false << beside << perUser << "user" << false
            << QByteArray("[host]\naddress=saved\npassword=\n"
                          "[recent-basestations]\n0=saved\n1=user\n");
        QTest::newRow("read-only copy without a file")
            << false << QByteArray() << QByteArray() << "127.0.0.1" << false
            << QByteArray("[host]\naddress=saved\npassword=\n"
                          "[recent-basestations]\n0=saved\n1=127.0.0.1\n");
    }

    void readAndSaveOrder()
    {
        QFETCH(bool, folderTakesSaves);
        QFETCH(QByteArray, beside);
        QFETCH(QByteArray, perUser);
        QFETCH(QString, address);
        QFETCH(bool, savedBeside);
        QFETCH(QByteArray, saved);

        const QDir dir(m_dir->path());
        QVERIFY(dir.mkpath(QStringLiteral("program")));
        const QString userFolder = dir.filePath(QStringLiteral("home/config/tarnbytool"));
        // This form is told whether the folder takes saves and which per-user folder to use, so
        // the result depends neither on the rights of the account running the test nor on its
        // home.
        const SettingsFiles files = Settings::settingsFilesFor(
            dir.filePath(QStringLiteral("program/tarnbytool")), folderTakesSaves, userFolder);
        const QString besidePath = dir.filePath(QStringLiteral("program/tarnbytool.ini"));
        const QString userPath = userFolder + QStringLiteral("/tarnbytool.ini");
        if (!beside.isNull())
            QVERIFY(writeFileBytes(besidePath, beside));
        // The per-user folder is made only where the row has a file for it. In the other rows it
        // is missing, and a save that goes there has to create it.
        if (!perUser.isNull()) {
            QVERIFY(QDir().mkpath(userFolder));
            QVERIFY(writeFileBytes(userPath, perUser));
        }

        Settings model(files, m_keyPath);
        model.load();
        QCOMPARE(model.basestationAddress(), address);
        model.setBasestationAddress(QStringLiteral("saved"));
        QVERIFY(model.save());

        QCOMPARE(readFileBytes(savedBeside ? besidePath : userPath), saved);
        // The other file stays as it was, or absent.
        QCOMPARE(readFileBytes(savedBeside ? userPath : besidePath),
                 savedBeside ? perUser : beside);
        // Covers the rows in which the save itself made the folder. It must be open to its owner
        // alone, as the settings in it may hold a password.
        if (!savedBeside && perUser.isNull()) {
            struct stat folder
            {};
            QCOMPARE(stat(QFile::encodeName(userFolder).constData(), &folder), 0);
            QCOMPARE(folder.st_mode & 07777, mode_t(0700));
        }
        // Reads through the same pair of paths, to prove that the next start finds what was saved
        // and does not go back to the file beside the program.
        Settings again(files, m_keyPath);
        again.load();
        QCOMPARE(again.basestationAddress(), QStringLiteral("saved"));
    }

    // The defaults come from the running test program. It has no extension, so .ini is simply
    // added, and it lies in the build tree, so there is no fallback file.
    void defaultPaths()
    {
        const QString exe = QCoreApplication::applicationFilePath();
        QCOMPARE(Settings::defaultSettingsFiles().savePath, exe + QStringLiteral(".ini"));
        QCOMPARE(Settings::defaultSettingsFiles().fallbackPath, QString());
        QVERIFY(Settings::defaultKeyFilePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/tarnbytool/")));
    }

    // Checks that values stay with their game in a long list, where the keys have up to four
    // digits: sorted as text, 10 would come before 2.
    void thousandsOfGames()
    {
        Settings model(m_path, m_keyPath);
        const int count = 5000;
        for (int i = 0; i < count; ++i) {
            model.games().append(Game{QStringLiteral("Game %1").arg(i),
                                      QStringLiteral("/j/%1").arg(i), QString(), QString(),
                                      QStringLiteral("-o %1").arg(i)});
        }
        QVERIFY(model.save());
        auto again = loaded();
        QCOMPARE(again->gameCount(), count);
        QCOMPARE(again->games().column(&Game::joinCommand),
                 model.games().column(&Game::joinCommand));
        QCOMPARE(again->games().column(&Game::hostOptions),
                 model.games().column(&Game::hostOptions));

        // Removing the first game renumbers all the others. "Game 1" moves to index 0, and the
        // last game, with "-o 4999", from key 4999 to 4998.
        again->games().removeAt(0);
        QVERIFY(again->save());
        auto afterRemoval = loaded();
        QCOMPARE(afterRemoval->gameCount(), count - 1);
        QCOMPARE(afterRemoval->gameName(0), QStringLiteral("Game 1"));
        QCOMPARE(afterRemoval->games().column(&Game::hostOptions).last(),
                 QStringLiteral("-o 4999"));
    }

    // Puts bytes that need not be valid text around two real sections. They must neither disturb
    // the games nor be changed in front of the first section when the file is saved.
    void junkAroundTheSettingsIsKept()
    {
        // The fixed seed gives the same bytes in each run, so a failure can be repeated.
        QRandomGenerator random(7);
        QByteArray junk(4096, Qt::Uninitialized);
        for (char &c : junk)
            c = char(random.bounded(256));
        junk.replace('[', 'x'); // no accidental section headers
        // The line break behind the first junk puts the header at the start of a line. The second
        // junk has no header before it, so its lines belong to [join-commands].
        const QByteArray content = junk + "\n[programs]\r\n0=G\r\n[join-commands]\n0=j\n" + junk;
        writeFile(content);
        auto model = loaded();
        QCOMPARE(model->games().column(&Game::name), QStringList({"G"}));
        QCOMPARE(model->games().column(&Game::joinCommand), QStringList({"j"}));
        QVERIFY(model->save());
        // Only the text up to the game is compared. The junk at the end lies in a section whose
        // key lines a save rewrites, so a line that happens to hold an equals sign need not
        // survive there.
        QVERIFY(readFile().startsWith(junk + "\n[programs]\r\n0=G\r\n"));
        auto again = loaded();
        QCOMPARE(again->games().column(&Game::name), QStringList({"G"}));
        QCOMPARE(again->games().column(&Game::joinCommand), QStringList({"j"}));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The application object also
// provides the program path that the default path tests ask for.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
