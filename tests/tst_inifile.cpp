/*
 * Tests IniFile with real files: a test writes raw bytes, loads them, reads or edits through the
 * class, saves, and compares the bytes or a fresh load. A function ending in _data supplies the
 * rows for the test it is named after. Together the rows describe an editor that works line by
 * line: names match whatever their case, repeated headers form one section, the first matching key
 * wins, and lines an edit does not concern keep their bytes. A failed save is expected to throw
 * EIniFileError.
 */
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/TestFiles.h"
#include "games/IniFile.h"

// A write ("w", section, key, value) or a key deletion ("d", section, key).
using Operations = QList<QStringList>;

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run; init() removes the file, so that no test sees what an
    // earlier one left.
    QTemporaryDir m_dir;
    QString m_path;

    // A failing QVERIFY leaves just this helper. The test is marked as failed but runs on.
    void writeFile(const QByteArray &bytes) { QVERIFY(writeFileBytes(m_path, bytes)); }

    QByteArray readFile() { return readFileBytes(m_path); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("settings.ini"));
        QFile::remove(m_path);
    }

    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // readString() passes "<default>" as the fallback, so a row expecting that text says the
        // key must not be found.
        QTest::addColumn<QString>("expected");

        const QByteArray basic = "[host]\naddress=10.0.0.1\n";
        QTest::newRow("plain value") << basic << "host"
                                     << "address"
                                     << "10.0.0.1";
        QTest::newRow("section and key ignore case") << basic << "HOST"
                                                     << "Address"
                                                     << "10.0.0.1";
        QTest::newRow("missing key gives default") << basic << "host"
                                                   << "password"
                                                   << "<default>";
        QTest::newRow("missing section gives default") << basic << "programs"
                                                       << "0"
                                                       << "<default>";
        // A key that is present with nothing behind its equals sign yields an empty string, not
        // the fallback.
        QTest::newRow("empty value is not the default")
            << QByteArray("[host]\naddress=\n") << "host"
            << "address"
            << "";
        QTest::newRow("first of two occurrences") << QByteArray("[p]\nk=first\nk=second\n") << "p"
                                                  << "k"
                                                  << "first";
        // The first [p] has no k, and the k=x under [q] does not count. The search goes on into
        // [P], which is the same section in another case, and finds "later".
        QTest::newRow("first across repeated sections")
            << QByteArray("[p]\na=1\n[q]\nk=x\n[P]\nk=later\n") << "p"
            << "k"
            << "later";
        // Blanks and tabs are cut at both ends of the section name, the key and the value, while
        // the blank within "a b" stays.
        QTest::newRow("blanks around name and value")
            << QByteArray("[ host ]\n  address \t=  a b  \n") << "host"
            << "address"
            << "a b";
        // The line is split at its first equals sign, and a semicolon within a value starts no
        // comment.
        QTest::newRow("equals sign inside the value") << QByteArray("[p]\nk=a=b;c\n") << "p"
                                                      << "k"
                                                      << "a=b;c";
        QTest::newRow("quotes kept") << QByteArray("[p]\nk=\"q\"\n") << "p"
                                     << "k"
                                     << "\"q\"";
        QTest::newRow("CR LF lines") << QByteArray("[p]\r\nk=v\r\nj=w\r\n") << "p"
                                     << "k"
                                     << "v";
        QTest::newRow("no line break at the end") << QByteArray("[p]\nk=v") << "p"
                                                  << "k"
                                                  << "v";
        QTest::newRow("comment line is no key") << QByteArray("[p]\n;k=comment\n") << "p"
                                                << "k"
                                                << "<default>";
        QTest::newRow("key before any section is in none") << QByteArray("k=v\n[p]\n") << "p"
                                                           << "k"
                                                           << "<default>";
        // With the three mark bytes still in front, the first line would not begin with a bracket
        // and the section would be missed.
        QTest::newRow("byte order mark before the first section")
            << QByteArray("\xEF\xBB\xBF[p]\nk=v\n") << "p"
            << "k"
            << "v";
        QTest::newRow("UTF-8 value") << QByteArray("[p]\nk=Gr\xC3\xBC\xC3\x9F\n") << "p"
                                     << "k" << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F");
        // FC DF is not valid UTF-8, so these bytes must be read as Latin-1. The row above has the
        // same text in UTF-8, where each of the two letters takes two bytes.
        QTest::newRow("Latin-1 value from an older file")
            << QByteArray("[p]\nk=Gr\xFC\xDF\n") << "p"
            << "k" << QString::fromLatin1("Gr\xFC\xDF");
        QTest::newRow("header with text behind it") << QByteArray("[p] ; games\nk=v\n") << "p"
                                                    << "k"
                                                    << "v";
    }

    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeFile(content);
        // The constructor is given only the path, so the content has to be on disk before this
        // line.
        const IniFile ini(m_path);
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("<default>")), expected);
    }

    void readSectionKeepsFileOrderAndDuplicates()
    {
        // The expected keys come out as 5, 0, 5, z: the repeated 5 is listed twice, the comment
        // and the line without an equals sign are passed over, x belongs to another section, and z
        // is added from the second header despite its capital letter.
        writeFile("[programs]\n5=a\n0=b\n; note\nodd line\n5=c\n[other]\nx=1\n[Programs]\nz=d\n");
        const IniFile ini(m_path);
        QCOMPARE(ini.ReadSection(QStringLiteral("programs")), QStringList({"5", "0", "5", "z"}));
        QCOMPARE(ini.ReadSection(QStringLiteral("missing")), QStringList());
    }

    void missingFileReadsEmptyAndIsNotCreated()
    {
        const IniFile ini(m_path);
        QCOMPARE(ini.ReadSection(QStringLiteral("host")), QStringList());
        QCOMPARE(ini.ReadString(QStringLiteral("host"), QStringLiteral("a"), QStringLiteral("d")),
                 QStringLiteral("d"));
        // Reading must leave no trace: a missing file acts as an empty one and is still missing
        // afterwards.
        QVERIFY(!QFile::exists(m_path));
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Operations>("operations");
        QTest::addColumn<QByteArray>("after");

        // The null array tells writes() to create no file at all.
        QTest::newRow("missing file created")
            << QByteArray() << Operations{{"w", "host", "address", "x"}}
            << QByteArray("[host]\naddress=x\n");
        // The value alone changes. The key keeps its spelling from the file and the blanks around
        // the equals sign, although the operation names it in capitals.
        QTest::newRow("replace in place keeps every other line")
            << QByteArray("; top\n[host]\n odd\naddress = old\n\n[z]\ny=1\n")
            << Operations{{"w", "HOST", "ADDRESS", "new"}}
            << QByteArray("; top\n[host]\n odd\naddress = new\n\n[z]\ny=1\n");
        QTest::newRow("only the first occurrence replaced")
            << QByteArray("[p]\nk=1\nk=2\n") << Operations{{"w", "p", "k", "3"}}
            << QByteArray("[p]\nk=3\nk=2\n");
        // The place is found from the last key, 5=b, so the comment and the blank line stay
        // between the new key and the next header.
        QTest::newRow("new key after the section's last key")
            << QByteArray("[p]\n0=a\n5=b\n; trailing comment\n\n[q]\n")
            << Operations{{"w", "p", "1", "c"}}
            << QByteArray("[p]\n0=a\n5=b\n1=c\n; trailing comment\n\n[q]\n");
        // Reading treats both [p] blocks as one section, so its end is the end of the second
        // block.
        QTest::newRow("new key in the last of repeated sections")
            << QByteArray("[p]\na=1\n[q]\n[p]\nb=2\n") << Operations{{"w", "p", "c", "3"}}
            << QByteArray("[p]\na=1\n[q]\n[p]\nb=2\nc=3\n");
        // Without a key to follow, the new line goes straight below the header, before the
        // comment.
        QTest::newRow("key under the header of a section without keys")
            << QByteArray("[p]\n; none\n[q]\n") << Operations{{"w", "p", "0", "x"}}
            << QByteArray("[p]\n0=x\n; none\n[q]\n");
        // The last line lacks a line break; without one added first, the new header would be glued
        // to "k=v".
        QTest::newRow("missing section at the end, line break added")
            << QByteArray("[p]\nk=v") << Operations{{"w", "q", "0", "x"}}
            << QByteArray("[p]\nk=v\n[q]\n0=x\n");
        QTest::newRow("key after a last line without line break")
            << QByteArray("[p]\nk=v") << Operations{{"w", "p", "j", "w"}}
            << QByteArray("[p]\nk=v\nj=w\n");
        // New lines take the line ending the file already uses. The second write also shows that
        // an empty value still gets its line, "0=".
        QTest::newRow("CR LF file gets CR LF lines")
            << QByteArray("[p]\r\nk=v\r\n") << Operations{{"w", "p", "j", "w"}, {"w", "q", "0", ""}}
            << QByteArray("[p]\r\nk=v\r\nj=w\r\n[q]\r\n0=\r\n");
        // Each line break character turns into one blank: the \n gives one, the \r\n two. The text
        // stays on a single line, so a value cannot open a section or add a key.
        QTest::newRow("line breaks in a value become blanks")
            << QByteArray("[host]\naddress=a\n")
            << Operations{{"w", "host", "address", "x\n[evil]\r\ny=1"}}
            << QByteArray("[host]\naddress=x [evil]  y=1\n");
        QTest::newRow("brackets and equals in a value stay in it")
            << QByteArray() << Operations{{"w", "p", "0", "[host] a=b ;c"}}
            << QByteArray("[p]\n0=[host] a=b ;c\n");
        // K=2 is the same key by name, yet it stays, and a later read would find it.
        QTest::newRow("delete removes the first occurrence")
            << QByteArray("[p]\nk=1\nx=0\nK=2\n") << Operations{{"d", "p", "k"}}
            << QByteArray("[p]\nx=0\nK=2\n");
        QTest::newRow("delete of a missing key changes nothing")
            << QByteArray("[p]\nk=1\n") << Operations{{"d", "p", "j"}, {"d", "q", "k"}}
            << QByteArray("[p]\nk=1\n");
        // Deleting gives up the old position: 0 was the first key and comes back behind 1.
        QTest::newRow("delete then write puts the key at the end")
            << QByteArray("[p]\n0=a\n1=b\n") << Operations{{"d", "p", "0"}, {"w", "p", "0", "c"}}
            << QByteArray("[p]\n1=b\n0=c\n");
        QTest::newRow("byte order mark kept")
            << QByteArray("\xEF\xBB\xBF[p]\nk=v\n") << Operations{{"w", "p", "k", "w"}}
            << QByteArray("\xEF\xBB\xBF[p]\nk=w\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(Operations, operations);
        QFETCH(QByteArray, after);
        // Tests for null rather than empty, because a null array stands for a missing file.
        if (!before.isNull())
            writeFile(before);
        IniFile ini(m_path);
        for (const QStringList &op : operations) {
            if (op.at(0) == QLatin1String("w"))
                ini.WriteString(op.at(1), op.at(2), op.at(3));
            else
                ini.DeleteKey(op.at(1), op.at(2));
        }
        ini.save();
        QCOMPARE(readFile(), after);
    }

    void deleteKeysEmptiesEverySectionCopyOnly()
    {
        // The keys 0, x, 0 and y go from both blocks of the section. Headers, the comment, the
        // line without an equals sign and the whole of [q] remain.
        writeFile("[p]\n0=a\n; keep\nx=b\n0=c\n[q]\n0=z\n[P]\nodd\ny=d\n");
        IniFile ini(m_path);
        ini.deleteKeys(QStringLiteral("p"));
        ini.save();
        QCOMPARE(readFile(), QByteArray("[p]\n; keep\n[q]\n0=z\n[P]\nodd\n"));
    }

    void writtenValuesReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("equals and semicolon") << QStringLiteral("a=b;c");
        QTest::newRow("brackets") << QStringLiteral("[host]");
        QTest::newRow("quotes") << QStringLiteral("\"C:\\Games\\x.exe\" -a 'b'");
        QTest::newRow("non-ASCII") << QString::fromUtf8("J\xC3\xA4ger \xE6\x97\xA5\xE6\x9C\xAC");
        QTest::newRow("blanks inside") << QStringLiteral("a  b");
        // The %1 would be replaced if the value were ever used as a pattern for QString::arg().
        QTest::newRow("percent one") << QStringLiteral("+connect %1");
        // U+FEFF is also the byte order mark, which Qt drops at the start of UTF-8 input; a value
        // decoded on its own would lose it.
        QTest::newRow("zero-width no-break space first")
            << QString(QChar(0xFEFF)) + QStringLiteral("Game");
    }

    void writtenValuesReadBack()
    {
        QFETCH(QString, value);
        IniFile ini(m_path);
        ini.WriteString(QStringLiteral("p"), QStringLiteral("0"), value);
        // A second key behind the tested value shows whether that value runs over into the next
        // line.
        ini.WriteString(QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("next"));
        ini.save();
        // A new object reads from disk, so the comparison does not rest on what the first one
        // holds in memory.
        const IniFile again(m_path);
        QCOMPARE(again.ReadString(QStringLiteral("p"), QStringLiteral("0"), QString()), value);
        QCOMPARE(again.ReadString(QStringLiteral("p"), QStringLiteral("1"), QString()),
                 QStringLiteral("next"));
        QCOMPARE(again.ReadSection(QStringLiteral("p")), QStringList({"0", "1"}));
    }

    void failedSaveGivesTheErrorText_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("path is a folder") << QStringLiteral("folder");
        QTest::newRow("folder does not exist") << QStringLiteral("missing/settings.ini");
    }

    void failedSaveGivesTheErrorText()
    {
        QFETCH(QString, relative);
        // Created for both rows: one uses it as the path to save to, and the check at the end
        // needs it in either case.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        const QString path = m_dir.filePath(relative);
        IniFile ini(path);
        ini.WriteString(QStringLiteral("host"), QStringLiteral("address"), QStringLiteral("x"));
        try {
            ini.save();
            // Reached when save() returns normally; QFAIL then leaves the test.
            QFAIL("save did not fail");
        } catch (const EIniFileError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unable to write to ") + path);
        }
        // The failed save must not have put a file in the folder's place.
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("folder"))).isDir());
    }

    // Whatever the bytes, loading must not crash and an unchanged file must save identically.
    void anyBytesLoadAndSaveUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Fixed seeds give the same bytes on each run, so a failure can be repeated.
        for (quint32 seed : {1u, 2u, 3u, 4u}) {
            QRandomGenerator random(seed);
            QByteArray bytes(20000, Qt::Uninitialized);
            for (char &c : bytes) {
                // Favour the characters that drive the parser.
                static const char special[] = "[]=;\r\n \t\0";
                // About one byte in three comes from the list. Its size is 10, as the array holds
                // nine written characters and the terminator, so index 8 and index 9 both give a
                // zero byte.
                c = random.bounded(3) == 0 ? special[random.bounded(int(sizeof special))]
                                           : char(random.bounded(256));
            }
            QTest::addRow("random bytes, seed %u", seed) << bytes;
        }
        // The header and key are put in front of 4 << 20 = 4194304 letters, which makes all of
        // them the value of k in [p], the key the test reads.
        QTest::newRow("one line of 4 MiB") << QByteArray(4 << 20, 'x').prepend("[p]\nk=");
        QTest::newRow("only line breaks") << QByteArray("\n\r\n\r\r\n");
        // Covers a bracket that is never closed, an empty section name, an equals sign inside a
        // header and a key without a name.
        QTest::newRow("lone brackets") << QByteArray("[\n]\n[]\n[=]\n=\n");
    }

    void anyBytesLoadAndSaveUnchanged()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        IniFile ini(m_path);
        // The results are ignored; the two reads are there to run the parser and to show that
        // reading does not alter what is saved.
        ini.ReadSection(QStringLiteral("p"));
        ini.ReadString(QStringLiteral("p"), QStringLiteral("k"), QString());
        ini.save();
        QVERIFY(readFile() == content);

        // A write after such a file keeps every byte that was there before it.
        ini.WriteString(QStringLiteral("host"), QStringLiteral("address"), QStringLiteral("x"));
        ini.save();
        // Compares the beginning alone, because the new section is added at the end, after a line
        // break if the last line had none.
        QVERIFY(readFile().startsWith(content));
        const IniFile again(m_path);
        QCOMPARE(again.ReadString(QStringLiteral("host"), QStringLiteral("address"), QString()),
                 QStringLiteral("x"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
