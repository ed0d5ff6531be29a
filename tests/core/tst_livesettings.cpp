// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/LiveSettings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UnreadableFile.h"

// The live view's sections of the settings file: the watch list and automatic refresh.
class TestLiveSettings : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs init() before each test function and each data row, and the assignment there
    // destroys the previous directory with its files. A test therefore starts without a settings
    // file unless it writes one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    // Reads the file into a new object on each call. Comparing against loaded() thus checks what
    // is on disk, not what an earlier object still holds in memory.
    LiveSettings loaded() const
    {
        LiveSettings settings(SettingsFiles{m_path, {}});
        settings.load();
        return settings;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    }

    // Two copies of the program on one file: Watch in one does not undo what the other did.
    void twoCopiesShareTheWatchList()
    {
        QVERIFY(writeFileBytes(m_path, "[watch]\n0=Mira\n"));
        // Both objects are loaded while the file lists just Mira, so from here on each holds a
        // list that the other makes stale.
        LiveSettings one = loaded();
        LiveSettings two = loaded();
        QVERIFY(one.setWatched(QStringLiteral("Ada"), true));
        QVERIFY(two.setWatched(QStringLiteral("Bob"), true));
        QVERIFY(one.setWatched(QStringLiteral("Mira"), false));
        // The object one never reloaded by hand, yet it must show Bob, which two added. So
        // setWatched has to apply its single change to the list now in the file, not to the list
        // read at load time.
        QCOMPARE(one.watched, QStringList({"Ada", "Bob"}));
        QCOMPARE(loaded().watched, QStringList({"Ada", "Bob"}));
        QVERIFY(two.setWatched(QStringLiteral("Bob"), false));
        QCOMPARE(loaded().watched, QStringList({"Ada"}));
        // The keys are numbered afresh on writing: Ada was added after Mira, and now stands at 0.
        QCOMPARE(readFileBytes(m_path), QByteArray("[watch]\n0=Ada\n"));
    }

    // The column line holds the exact key line expected in the file, so a row fixes the written
    // form as well as the value read back.
    void callsignReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QStringLiteral("Mira") << QByteArray("0=Mira");
        // Outside quotes a backslash is plain text, so these five characters must not come back as
        // an "a" and a carriage return.
        QTest::newRow("backslash stays plain")
            << QStringLiteral("a\\x0d") << QByteArray("0=a\\x0d");
        QTest::newRow("blank at an end") << QStringLiteral(" Mira ") << QByteArray("0=\" Mira \"");
        // A value that itself begins and ends with quotes gets a second pair. Reading strips one
        // pair and leaves the callsign's own.
        QTest::newRow("in quotes") << QStringLiteral("\"Mira\"") << QByteArray("0=\"\"Mira\"\"");
        QTest::newRow("carriage return") << QStringLiteral("A\rB") << QByteArray("0=\"A\\x0dB\"");
        QTest::newRow("line feed") << QStringLiteral("A\nB") << QByteArray("0=\"A\\x0aB\"");
        QTest::newRow("ending in ^Z") << QStringLiteral("A\x1a") << QByteArray("0=\"A\\x1a\"");
        // The tab forces quotes, and inside them \x0d would be read as a carriage return. The
        // backslash is therefore written as \x5c, and the x0d after it stays text.
        QTest::newRow("tab and backslash in quotes")
            << QStringLiteral("\tA\\x0d") << QByteArray("0=\"\\x09A\\x5cx0d\"");
    }

    void callsignReadsBackUnchanged()
    {
        QFETCH(QString, callsign);
        QFETCH(QByteArray, line);
        LiveSettings settings = loaded();
        QVERIFY(settings.setWatched(callsign, true));
        QCOMPARE(readFileBytes(m_path), "[watch]\n" + line + "\n");
        QCOMPARE(loaded().watched, QStringList({callsign}));
        // Removing by the same text shows that the value read from the file still equals the
        // callsign, escapes and all.
        QVERIFY(settings.setWatched(callsign, false));
        QCOMPARE(loaded().watched, QStringList());
    }

    // Files written before the escape read as they did.
    void earlierQuotedValuesKeepTheirText()
    {
        // Escapes that the writer has no use for must stay text: \x41 does not become "A", and \x0
        // has one digit too few.
        QVERIFY(writeFileBytes(m_path, "[watch]\n0=\" a\\b\\x41 \"\n1=\"\\x0\"\n"));
        QCOMPARE(loaded().watched, QStringList({" a\\b\\x41 ", "\\x0"}));
    }

    void emptyCallsignIsNotWatchable()
    {
        LiveSettings settings = loaded();
        // The call reports success although nothing is stored. It must also not create the file as
        // a side effect.
        QVERIFY(settings.setWatched(QString(), true));
        QCOMPARE(settings.watched, QStringList());
        QVERIFY(!QFile::exists(m_path));
    }

    // Zero, negative and unreadable values give 30, while values that are too large give 86400.
    void intervalIsClamped_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("seconds");
        QTest::newRow("ordinary") << QByteArray("60") << 60;
        QTest::newRow("one second") << QByteArray("1") << 1;
        QTest::newRow("negative") << QByteArray("-5") << 30;
        // As milliseconds this is 2147484000, just above the 2147483647 that a timer's int can
        // hold.
        QTest::newRow("past the timer's range") << QByteArray("2147484") << 86400;
        // Overflow has to count as too large and give 86400. Treating it as unreadable text would
        // give 30.
        QTest::newRow("past an int") << QByteArray("99999999999") << 86400;
        QTest::newRow("not a number") << QByteArray("soon") << 30;
        QTest::newRow("zero") << QByteArray("0") << 30;
    }

    void intervalIsClamped()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, seconds);
        QVERIFY(writeFileBytes(m_path, "[auto-refresh]\nenabled=1\ninterval=" + stored + "\n"));
        QCOMPARE(loaded().intervalSeconds, seconds);
    }

    void unreadableFileIsNotSavedOver()
    {
        // The host section belongs to neither call below. It would be lost if a save took the
        // unreadable file for an empty one.
        const QByteArray before = "[host]\naddress=mine\n[watch]\n0=Mira\n";
        QVERIFY(writeFileBytes(m_path, before));
        {
            // The inner block ends this object's life before the bytes are read again for the
            // comparison.
            const UnreadableFile unreadable(m_path);
            // Fails at once if the file could not be made unreadable, as the checks below would
            // then prove nothing.
            QVERIFY2(unreadable.error().isEmpty(), qPrintable(unreadable.error()));
            LiveSettings settings = loaded();
            settings.autoRefresh = true;
            QVERIFY(settings.saveAutoRefresh().error().startsWith("Unable to read " + m_path));
            QVERIFY(!settings.setWatched(QStringLiteral("Ada"), true));
        }
        QCOMPARE(readFileBytes(m_path), before);
    }
};

QTEST_GUILESS_MAIN(TestLiveSettings)
#include "tst_livesettings.moc"
