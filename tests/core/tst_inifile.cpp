// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/IniFile.h"
#include "tests/support/TestFiles.h"

// A write ("w", section, key, value) or a key deletion ("d", section, key).
using Operations = QList<QStringList>;

// The one pair of quotes that Windows takes off a value and this class keeps.
QString withoutSurroundingQuotes(const QString &value)
{
    // Without the size check, front() would run on an empty string and a lone quote sign would
    // count as a pair. Both ends must hold the same sign, so "a' stays as it is, and only one
    // layer goes: ""a"" becomes "a".
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Each slot whose name has a twin ending in _data runs once per row that the twin adds. Most tests
// put exact bytes on disk, work on them through an IniFile, then compare read values or the whole
// file, so a change in spacing, order, line breaks or encoding shows up as a failure.
class TestIniFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves all tests of the run, so what a test leaves in it is still there for the
    // next one, except settings.ini, which init() removes.
    QTemporaryDir m_dir;
    QString m_path;

    void writeFile(const QByteArray &bytes) { QVERIFY(writeFileBytes(m_path, bytes)); }

    QByteArray readFile() { return readFileBytes(m_path); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. Rows that need
    // a missing file depend on it, because they simply write nothing.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("settings.ini"));
        // The result is ignored because remove() also returns false when there is no file, as
        // before the first test.
        QFile::remove(m_path);
    }

    // Values are streamed into a row in the order of the addColumn calls, and the column names
    // must match those in QFETCH. A plain literal is stored as a QString, so a QByteArray column
    // needs its type spelled out.
    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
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
        // A key with nothing behind the equals sign exists, so it gives an empty string. Only an
        // absent key gives the default.
        QTest::newRow("empty value is not the default")
            << QByteArray("[host]\naddress=\n") << "host"
            << "address"
            << "";
        QTest::newRow("first of two occurrences") << QByteArray("[p]\nk=first\nk=second\n") << "p"
                                                  << "k"
                                                  << "first";
        // [P] counts as a second [p] because case is ignored. The first copy has only a, so k is
        // not found, although both [q] and [P] hold one.
        QTest::newRow("a later copy of a section is not read")
            << QByteArray("[p]\na=1\n[q]\nk=x\n[P]\nk=later\n") << "p"
            << "k"
            << "<default>";
        // Blanks go inside the brackets, before and after the key name and at both ends of the
        // value. The blank within "a b" stays.
        QTest::newRow("blanks around name and value")
            << QByteArray("[ host ]\n  address \t=  a b  \n") << "host"
            << "address"
            << "a b";
        // The line is split at its first equals sign, and a semicolon starts a comment only at the
        // start of a line, not within a value.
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
        // If the three mark bytes stayed in the text, the first line would not start with a
        // bracket and the section would not be found.
        QTest::newRow("byte order mark before the first section")
            << QByteArray("\xEF\xBB\xBF[p]\nk=v\n") << "p"
            << "k"
            << "v";
        QTest::newRow("UTF-8 value") << QByteArray("[p]\nk=Gr\xC3\xBC\xC3\x9F\n") << "p"
                                     << "k" << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F");
        // FC, DF and 80 do not form valid UTF-8 here, so the text is taken as Windows-1252, where
        // 80 is the euro sign.
        QTest::newRow("Windows-1252 value from an older file")
            << QByteArray("[p]\nk=Gr\xFC\xDF 5\x80\n") << "p"
            << "k" << QString::fromUtf8("Gr\xC3\xBC\xC3\x9F 5\xE2\x82\xAC");
        // CR CR LF has to count as a single line break. Otherwise a CR could stay on the end of
        // the address.
        QTest::newRow("file converted to CR LF twice")
            << QByteArray("[host]\r\r\naddress=1.2.3.4\r\r\n") << "host"
            << "address"
            << "1.2.3.4";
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
        const IniFile ini(m_path);
        // No row has "<default>" in its file content, so getting it back proves that the key was
        // not found.
        QCOMPARE(ini.readString(section, key, QStringLiteral("<default>")), expected);
    }

    void readSectionKeepsFileOrderAndDuplicates()
    {
        // The repeated 5 is listed twice, in file order. The comment, the line without an equals
        // sign and z from the later [Programs] are left out.
        writeFile("[programs]\n5=a\n0=b\n; note\nodd line\n5=c\n[other]\nx=1\n[Programs]\nz=d\n");
        const IniFile ini(m_path);
        QCOMPARE(ini.readSection(QStringLiteral("programs")), QStringList({"5", "0", "5"}));
        QCOMPARE(ini.readSection(QStringLiteral("missing")), QStringList());
    }

    void missingFileReadsEmptyAndIsNotCreated()
    {
        const IniFile ini(m_path);
        QCOMPARE(ini.readSection(QStringLiteral("host")), QStringList());
        QCOMPARE(ini.readString(QStringLiteral("host"), QStringLiteral("a"), QStringLiteral("d")),
                 QStringLiteral("d"));
        // Reading must have no effect on the disk: asking a missing file for keys leaves it
        // missing.
        QVERIFY(!QFile::exists(m_path));
    }

    // A null "before" means that there is no file at the start. "after" is the complete file, so
    // each row also checks that lines it does not mention survive byte for byte.
    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<Operations>("operations");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("missing file created")
            << QByteArray() << Operations{{"w", "host", "address", "x"}}
            << QByteArray("[host]\naddress=x\n");
        // Only the value is exchanged. The name keeps the spelling and the blanks it has in the
        // file, although the write asks for ADDRESS.
        QTest::newRow("replace in place keeps every other line")
            << QByteArray("; top\n[host]\n odd\naddress = old\n\n[z]\ny=1\n")
            << Operations{{"w", "HOST", "ADDRESS", "new"}}
            << QByteArray("; top\n[host]\n odd\naddress = new\n\n[z]\ny=1\n");
        QTest::newRow("only the first occurrence replaced")
            << QByteArray("[p]\nk=1\nk=2\n") << Operations{{"w", "p", "k", "3"}}
            << QByteArray("[p]\nk=3\nk=2\n");
        // The new line goes directly behind 5=b, the last key, and not at the end of the section,
        // so the trailing comment and the blank line stay below it.
        QTest::newRow("new key after the section's last key")
            << QByteArray("[p]\n0=a\n5=b\n; trailing comment\n\n[q]\n")
            << Operations{{"w", "p", "1", "c"}}
            << QByteArray("[p]\n0=a\n5=b\n1=c\n; trailing comment\n\n[q]\n");
        // Key 1 exists only in the second copy, which reads ignore. The write therefore adds 1=b
        // to the first copy, where it can be read back, and leaves 1=B alone.
        QTest::newRow("new key in the first of repeated sections")
            << QByteArray("[programs]\n0=A\n[host]\na=1\n[programs]\n1=B\n")
            << Operations{{"w", "programs", "2", "NEW"}, {"w", "programs", "1", "b"}}
            << QByteArray("[programs]\n0=A\n2=NEW\n1=b\n[host]\na=1\n[programs]\n1=B\n");
        QTest::newRow("new key under a first copy without keys")
            << QByteArray("[p]\n[p]\na=1\n") << Operations{{"w", "p", "a", "2"}}
            << QByteArray("[p]\na=2\n[p]\na=1\n");
        // "[q" is neither a header nor a key, so b=2 still belongs to [p]. Writing to q finds no
        // such section and appends a proper one.
        QTest::newRow("header without closing bracket is no section")
            << QByteArray("[p]\na=1\n[q\nb=2\n") << Operations{{"w", "q", "c", "3"}}
            << QByteArray("[p]\na=1\n[q\nb=2\n[q]\nc=3\n");
        QTest::newRow("key under the header of a section without keys")
            << QByteArray("[p]\n; none\n[q]\n") << Operations{{"w", "p", "0", "x"}}
            << QByteArray("[p]\n0=x\n; none\n[q]\n");
        // The last line has no line break, so one must be added first, or the header would be
        // glued to the value as "k=v[q]".
        QTest::newRow("missing section at the end, line break added")
            << QByteArray("[p]\nk=v") << Operations{{"w", "q", "0", "x"}}
            << QByteArray("[p]\nk=v\n[q]\n0=x\n");
        QTest::newRow("key after a last line without line break")
            << QByteArray("[p]\nk=v") << Operations{{"w", "p", "j", "w"}}
            << QByteArray("[p]\nk=v\nj=w\n");
        QTest::newRow("blank lines stay behind the new key")
            << QByteArray("[p]\nk=v\n\n\n[q]\n") << Operations{{"w", "p", "j", "w"}}
            << QByteArray("[p]\nk=v\nj=w\n\n\n[q]\n");
        // New lines take the kind of line break that the file already uses. The second write also
        // shows that a new section with an empty value still gets its "0=" line.
        QTest::newRow("lone CR file gets CR lines")
            << QByteArray("[p]\rk=v\r\r[q]\r")
            << Operations{{"w", "p", "j", "w"}, {"w", "x", "0", ""}}
            << QByteArray("[p]\rk=v\rj=w\r\r[q]\r[x]\r0=\r");
        // The first write adds a line with the file's own CR CR LF, and the second replaces a
        // value without touching the break behind it.
        QTest::newRow("CR CR LF file gets CR CR LF lines")
            << QByteArray("[p]\r\r\nk=v\r\r\n")
            << Operations{{"w", "p", "j", "w"}, {"w", "p", "k", "u"}}
            << QByteArray("[p]\r\r\nk=u\r\r\nj=w\r\r\n");
        QTest::newRow("CR LF file gets CR LF lines")
            << QByteArray("[p]\r\nk=v\r\n") << Operations{{"w", "p", "j", "w"}, {"w", "q", "0", ""}}
            << QByteArray("[p]\r\nk=v\r\nj=w\r\n[q]\r\n0=\r\n");
        // Each CR and each LF turns into one blank, so CR LF leaves two. Otherwise the rest of the
        // value would start new lines and be read as a header and a key.
        QTest::newRow("line breaks in a value become blanks")
            << QByteArray("[host]\naddress=a\n")
            << Operations{{"w", "host", "address", "x\n[evil]\r\ny=1"}}
            << QByteArray("[host]\naddress=x [evil]  y=1\n");
        QTest::newRow("brackets and equals in a value stay in it")
            << QByteArray() << Operations{{"w", "p", "0", "[host] a=b ;c"}}
            << QByteArray("[p]\n0=[host] a=b ;c\n");
        // Once k=1 is gone, K=2 is the first occurrence, so a later read of k would give 2 and not
        // the default.
        QTest::newRow("delete removes the first occurrence")
            << QByteArray("[p]\nk=1\nx=0\nK=2\n") << Operations{{"d", "p", "k"}}
            << QByteArray("[p]\nx=0\nK=2\n");
        // A deletion creates nothing: neither the missing key j nor the missing section q leaves a
        // trace in the file.
        QTest::newRow("delete of a missing key changes nothing")
            << QByteArray("[p]\nk=1\n") << Operations{{"d", "p", "j"}, {"d", "q", "k"}}
            << QByteArray("[p]\nk=1\n");
        QTest::newRow("delete keeps the blank lines behind the key")
            << QByteArray("[p]\r\nk=1\r\n\r\n[q]\n") << Operations{{"d", "p", "k"}}
            << QByteArray("[p]\r\n\r\n[q]\n");
        // A deleted key loses its place. Written again, 0 is a new key and lands behind 1=b, which
        // also changes the order that readSection() gives.
        QTest::newRow("delete then write puts the key at the end")
            << QByteArray("[p]\n0=a\n1=b\n") << Operations{{"d", "p", "0"}, {"w", "p", "0", "c"}}
            << QByteArray("[p]\n1=b\n0=c\n");
        // The lone E9 is not valid UTF-8, which marks the file as Windows-1252. New text follows
        // suit: the euro sign becomes 80, the curly quotes 93 and 94, and a key name is encoded
        // the same way.
        QTest::newRow("Windows-1252 file gets Windows-1252 text")
            << QByteArray("[p]\nk=caf\xE9\n")
            << Operations{{"w", "p", "k", "5\u20AC"}, {"w", "p", "\u00E9", "\u201Cq\u201D"}}
            << QByteArray("[p]\nk=5\x80\n\xE9=\x93q\x94\n");
        // The first character has no Windows-1252 byte, so the new line is UTF-8 throughout: its
        // euro sign is E2 82 AC and not 80. The old line keeps its E9, so one file can hold both
        // encodings.
        QTest::newRow("Windows-1252 file, text beyond Windows-1252 in UTF-8")
            << QByteArray("[p]\nk=caf\xE9\n") << Operations{{"w", "p", "j", "\u65E5 \u20AC"}}
            << QByteArray("[p]\nk=caf\xE9\nj=\xE6\x97\xA5 \xE2\x82\xAC\n");
        QTest::newRow("UTF-8 file gets UTF-8 text")
            << QByteArray("[p]\nk=caf\xC3\xA9\n") << Operations{{"w", "p", "k", "5\u20AC"}}
            << QByteArray("[p]\nk=5\xE2\x82\xAC\n");
        QTest::newRow("byte order mark kept")
            << QByteArray("\xEF\xBB\xBF[p]\nk=v\n") << Operations{{"w", "p", "k", "w"}}
            << QByteArray("\xEF\xBB\xBF[p]\nk=w\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(Operations, operations);
        QFETCH(QByteArray, after);
        // isNull() and not isEmpty(): a row with an empty but non-null "before" would start from
        // an existing file of zero bytes.
        if (!before.isNull())
            writeFile(before);
        IniFile ini(m_path);
        // All operations of a row go to the same object and are saved once, so later ones must see
        // the effect of earlier ones before anything reaches the disk. Anything other than "w" is
        // run as a deletion.
        for (const QStringList &op : operations) {
            if (op.at(0) == QLatin1String("w"))
                ini.writeString(op.at(1), op.at(2), op.at(3));
            else
                ini.deleteKey(op.at(1), op.at(2));
        }
        QVERIFY(ini.save());
        QCOMPARE(readFile(), after);
    }

    // Keys of a later copy are not read, so they are not deleted either.
    void deleteKeysEmptiesTheFirstSectionCopyOnly()
    {
        // Unlike deleteKey(), this takes out repeated keys too: both 0 lines and x go from the
        // first [p]. The comment and the blank line stay, as does the 0 in [q].
        writeFile("[p]\n0=a\n; keep\nx=b\n\n0=c\n[q]\n0=z\n[P]\nodd\ny=d\n");
        IniFile ini(m_path);
        ini.deleteKeys(QStringLiteral("p"));
        QVERIFY(ini.save());
        QCOMPARE(readFile(), QByteArray("[p]\n; keep\n\n[q]\n0=z\n[P]\nodd\ny=d\n"));
    }

    // Every value is tried with every starting file, ten values by two files, which gives 20 rows.
    // A value added to the list is therefore tested in both encodings.
    void writtenValuesReadBack_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        const QList<std::pair<const char *, QString>> values = {
            {"equals and semicolon", QStringLiteral("a=b;c")},
            {"brackets", QStringLiteral("[host]")},
            {"quotes", QStringLiteral("\"C:\\Games\\x.exe\" -a 'b'")},
            {"non-ASCII", QString::fromUtf8("J\xC3\xA4ger \xE6\x97\xA5\xE6\x9C\xAC")},
            {"blanks inside", QStringLiteral("a  b")},
            {"percent one", QStringLiteral("+connect %1")},
            {"zero-width no-break space first", QString(QChar(0xFEFF)) + QStringLiteral("Game")},
            {"euro sign", QString::fromUtf8("5 \xE2\x82\xAC")},
            // In Windows-1252 these are C3 A9, which reads back as UTF-8 for "é".
            {"Windows-1252 bytes that form UTF-8", QString::fromUtf8("\xC3\x83\xC2\xA9")},
            {"code point Windows-1252 leaves undefined", QString(QChar(0x81))},
        };
        // The E9 in the second file makes it Windows-1252, so the values are tested against the
        // choice of encoding as well as the syntax.
        const QList<std::pair<const char *, QByteArray>> files = {
            {"new file", QByteArray()},
            {"Windows-1252 file", QByteArray("[x]\nold=caf\xE9\n")},
        };
        for (const auto &[fileName, before] : files) {
            for (const auto &[valueName, value] : values)
                QTest::addRow("%s, %s", fileName, valueName) << before << value;
        }
    }

    void writtenValuesReadBack()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        if (!before.isNull())
            writeFile(before);
        IniFile ini(m_path);
        ini.writeString(QStringLiteral("p"), QStringLiteral("0"), value);
        // This second key is a guard behind the value under test. If that value spilled over its
        // line, key 1 or the list of names checked below would come out wrong.
        ini.writeString(QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("next"));
        QVERIFY(ini.save());
        // A new object has to load the saved file, so the checks cover what is on disk and not
        // what the first object holds in memory.
        const IniFile again(m_path);
        QCOMPARE(again.readString(QStringLiteral("p"), QStringLiteral("0"), QString()), value);
        QCOMPARE(again.readString(QStringLiteral("p"), QStringLiteral("1"), QString()),
                 QStringLiteral("next"));
        QCOMPARE(again.readSection(QStringLiteral("p")), QStringList({"0", "1"}));
        if (!before.isNull()) {
            // Section p is new to this file and is appended, so all earlier bytes must still stand
            // at the front.
            QVERIFY(readFile().startsWith(before));
            // Some values add UTF-8 lines to this Windows-1252 file. The old E9 must still read as
            // "é", so one encoding for the whole file would not do.
            QCOMPARE(again.readString(QStringLiteral("x"), QStringLiteral("old"), QString()),
                     QString::fromUtf8("caf\xC3\xA9"));
        }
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
        // mkpath() also succeeds when the folder is already there, as it is when the second row
        // runs in the same temporary directory.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        const QString path = m_dir.filePath(relative);
        IniFile ini(path);
        ini.writeString(QStringLiteral("host"), QStringLiteral("address"), QStringLiteral("x"));
        const Result<> saved = ini.save();
        QVERIFY2(!saved, "save did not fail");
        // The message must carry the path exactly as it was given to the constructor, here the
        // full path inside the temporary folder.
        QCOMPARE(saved.error(), QStringLiteral("Unable to write to ") + path);
        // A failed save must leave the target as it was and not put a file in place of the folder.
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("folder"))).isDir());
    }

    // Each file of the set against what the Windows profile functions read from it.
    void readsAsWindows_data()
    {
        // "sections" maps a section name to an array of [name, value] pairs in the expected order.
        // A null value means that the default is expected.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QJsonObject>("sections");

        // Where the Windows key list shows the list's own format rather than a rule of the file,
        // this class keeps the sound reading.
        const QHash<QString, QByteArray> soundReadings = {
            // "=v" has no key name. Windows lists it as an empty name that has no value, and its
            // list of names, separated by NULs, ends at that empty name when it stands first. A
            // key needs a name here: the line is skipped and the keys behind it are read.
            {"h_042_eq_value_first.ini", R"({"host": [["a", "1"]]})"},
            {"h_043_eq_value_middle.ini", R"({"host": [["a", "1"], ["b", "2"]]})"},
            {"h_044_eq_value_blank.ini", R"({"host": [["a", "1"], ["b", "2"]]})"},
            {"h_045_eq_alone.ini", R"({"host": [["a", "1"], ["b", "2"]]})"},
            // A line without "=" is no key (Windows does not list it either), yet Windows lets
            // "name" hide the "name=v" behind it and returns the default. Here the key reads as
            // written.
            {"h_098_no_eq_shadow.ini", R"({"host": [["name", "v"]]})"},
        };

        QFile records(QStringLiteral(TARNBY_TEST_DATA_DIR "/ini-windows-reads.jsonl"));
        QVERIFY2(records.open(QIODevice::ReadOnly), qPrintable(records.fileName()));
        QSet<QString> adjusted;
        QStringList recorded;
        while (!records.atEnd()) {
            // The records file holds one JSON object per line, so each line is parsed on its own.
            QByteArray line = records.readLine().trimmed();
            // Qt's JSON reader drops a U+FEFF that stands in a string as it is; escaped, it stays.
            line.replace("\xEF\xBB\xBF", "\\ufeff");
            if (line.isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            const QString file = record.value(QStringLiteral("file")).toString();
            // A line that does not parse gives an empty object and thus an empty file name. It
            // stops here with its text shown instead of turning into a row without checks.
            QVERIFY2(!file.isEmpty(), line.constData());
            QJsonObject sections = record.value(QStringLiteral("sections")).toObject();
            if (soundReadings.contains(file)) {
                const QJsonObject sound = QJsonDocument::fromJson(soundReadings[file]).object();
                // Only the sections named in the sound reading are replaced, each as a whole.
                // Other sections of the same file keep what was recorded from Windows.
                for (auto it = sound.begin(); it != sound.end(); ++it)
                    sections.insert(it.key(), it.value());
                adjusted.insert(file);
            }
            QTest::newRow(qPrintable(file)) << file << sections;
            recorded.append(file);
        }
        // Each sound reading must have met its record. A renamed test file or a misspelt name in
        // the table would otherwise go unnoticed.
        QCOMPARE(adjusted.size(), soundReadings.size());
        // Every file of the set has its record, so none goes untested.
        recorded.sort();
        // Both lists are sorted by name, so they can be compared directly. The check works both
        // ways: a file without a record fails, and so does a record without a file or one that
        // appears twice.
        QCOMPARE(recorded, QDir(QStringLiteral(TARNBY_TEST_DATA_DIR "/ini-files"))
                               .entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name));
    }

    void readsAsWindows()
    {
        QFETCH(QString, file);
        QFETCH(QJsonObject, sections);
        // The object reads the stored test file in place. This test must not call save(), since
        // the set is shared source data and not a temporary copy.
        const IniFile ini(QStringLiteral(TARNBY_TEST_DATA_DIR "/ini-files/") + file);
        for (auto it = sections.begin(); it != sections.end(); ++it) {
            const QString section = it.key();
            QStringList names;
            QStringList values;
            for (const QJsonValue &entry : it.value().toArray()) {
                names.append(entry[0].toString());
                // A null turns into the same marker that is passed as the default below, so "no
                // value" can be compared like any other text.
                values.append(entry[1].isNull() ? QStringLiteral("<default>")
                                                : entry[1].toString());
            }
            QStringList read;
            for (const QString &name : names)
                read.append(withoutSurroundingQuotes(
                    ini.readString(section, name, QStringLiteral("<default>"))));
            // The names are compared as a list, so order and repeats count too, not just which
            // keys exist.
            QCOMPARE(ini.readSection(section), names);
            QCOMPARE(read, values);
        }
    }

    // Whatever the bytes, loading must not crash and an unchanged file must save identically.
    void anyBytesLoadAndSaveUnchanged_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Fixed seeds give the same bytes on every run, so a failing row can be repeated by its
        // seed.
        for (quint32 seed : {1u, 2u, 3u, 4u}) {
            QRandomGenerator random(seed);
            // The bytes can start uninitialized because the loop below sets every one of them.
            QByteArray bytes(20000, Qt::Uninitialized);
            for (char &c : bytes) {
                // Favour the characters that drive the parser.
                static const char special[] = "[]=;\r\n \t\0";
                // About one byte in three comes from the special set and the rest from all 256
                // values. sizeof counts the literal's closing NUL too, so there are 10 entries, of
                // which two are NUL.
                c = random.bounded(3) == 0 ? special[random.bounded(int(sizeof special))]
                                           : char(random.bounded(256));
            }
            QTest::addRow("random bytes, seed %u", seed) << bytes;
        }
        // 4 << 20 is 4194304, the number of x characters in this single value, which ends without
        // a line break.
        QTest::newRow("one line of 4 MiB") << QByteArray(4 << 20, 'x').prepend("[p]\nk=");
        // These bytes are three line breaks, each of a different kind: LF, CR LF and CR CR LF.
        QTest::newRow("only line breaks") << QByteArray("\n\r\n\r\r\n");
        QTest::newRow("lone brackets") << QByteArray("[\n]\n[]\n[=]\n=\n");
    }

    void anyBytesLoadAndSaveUnchanged()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        IniFile ini(m_path);
        // The results do not matter here. The calls make sure that reading does not alter what
        // save() writes afterwards.
        ini.readSection(QStringLiteral("p"));
        ini.readString(QStringLiteral("p"), QStringLiteral("k"), QString());
        QVERIFY(ini.save());
        // A plain comparison in QVERIFY reports only that the bytes differ and does not print
        // them, which suits contents of up to 4 MiB.
        QVERIFY(readFile() == content);

        // A write after such a file keeps every byte that was there before it.
        ini.writeString(QStringLiteral("host"), QStringLiteral("address"), QStringLiteral("x"));
        // The same object is written to and saved a second time, so it must stay usable after a
        // save.
        QVERIFY(ini.save());
        // This holds because the content has no [host] section, so the new one goes to the end. A
        // row that contained [host] would get the key in the middle and fail here.
        QVERIFY(readFile().startsWith(content));
        const IniFile again(m_path);
        QCOMPARE(again.readString(QStringLiteral("host"), QStringLiteral("address"), QString()),
                 QStringLiteral("x"));
    }
};

// The guiless main sets up a QCoreApplication, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
