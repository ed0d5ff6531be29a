// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/radar/Favourite.h"
#include "core/radar/FavouriteSettings.h"
#include "tests/support/TestFiles.h"

// Tests FavouriteSettings on a real settings file in a temporary folder: what it reads from the
// favourites section, what it writes back, and how two objects sharing the file keep each other's
// changes. init gives each run a fresh folder, and reload reads the file through a new object, so
// a comparison with it covers what reached the disk and not just memory. The endpoints tests need
// no file; they check how endpointOf splits an address into host and port.
Q_DECLARE_METATYPE(QList<Favourite>)

class TestFavouriteSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readsTheSection_data();
    void readsTheSection();
    void aFileWithoutFavouritesIsLeftAsItWas();
    void readsTheAlertRules_data();
    void readsTheAlertRules();
    void changesKeepWhatAnotherCopyStored();
    void namesAndAddressesSurviveTheFile_data();
    void namesAndAddressesSurviveTheFile();
    void aFailedSaveSaysWhyAndKeepsTheChangeInMemory();
    void endpoints_data();
    void endpoints();

private:
    SettingsFiles files() const { return {m_path, {}}; }
    // A new object has only the file to go by, so a change that stayed in memory would show up as
    // missing.
    QList<Favourite> reload() const
    {
        FavouriteSettings settings(files());
        settings.load();
        return settings.favourites();
    }

    // Owns the folder on disk: replacing or destroying it deletes the folder with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Qt Test calls this before each test function and each data row, so no row sees the file of the
// one before.
void TestFavouriteSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
}

void TestFavouriteSettings::readsTheSection_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Favourite>>("expected");
    QTest::addColumn<int>("interval");

    // An interval of 0 means that the file sets none.
    QTest::newRow("none") << QByteArray("[host]\naddress=1.2.3.4\n") << QList<Favourite>{} << 0;
    // The number decides the order, not the place in the file; 0.name names favourite 0, and 1 has
    // no name.
    QTest::newRow("in number order, names beside")
        << QByteArray("[favourites]\n1=b.example\n0=a.example\n0.name=Ladder Night\n")
        << QList<Favourite>{{"a.example", "Ladder Night"}, {"b.example", {}}} << 0;
    QTest::newRow("gaps in the numbers")
        << QByteArray("[favourites]\n7=c\n2=b\n") << QList<Favourite>{{"b", {}}, {"c", {}}} << 0;
    // The first number keeps the address, and the later repeat is dropped.
    QTest::newRow("an address twice is one favourite")
        << QByteArray("[favourites]\n0=a\n1=a\n2=b\n") << QList<Favourite>{{"a", {}}, {"b", {}}}
        << 0;
    // Key 0 is empty, 1 holds only blanks, x is no number and -1 is below 0, so only 2 is left.
    QTest::newRow("empty addresses and stray keys are skipped")
        << QByteArray("[favourites]\n0=\n1=   \nx=zz\n-1=neg\n2=ok\n")
        << QList<Favourite>{{"ok", {}}} << 0;
    QTest::newRow("an interval set by hand")
        << QByteArray("[favourites]\ninterval=90\n0=a\n") << QList<Favourite>{{"a", {}}} << 90;
    QTest::newRow("an interval that is no number")
        << QByteArray("[favourites]\ninterval=soon\n") << QList<Favourite>{} << 0;
}

void TestFavouriteSettings::readsTheSection()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<Favourite>, expected);
    QFETCH(int, interval);
    QVERIFY(writeFileBytes(m_path, file));
    FavouriteSettings settings(files());
    settings.load();
    QCOMPARE(settings.favourites(), expected);
    QCOMPARE(settings.intervalSeconds, interval);
}

void TestFavouriteSettings::readsTheAlertRules_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<int>("rejoin");
    QTest::addColumn<QString>("quiet");
    QTest::addColumn<int>("gathering");

    // The defaults are 3 minutes for a rejoin, no quiet hours, and 0 for the gathering size.
    QTest::newRow("none: the defaults") << QByteArray() << 3 << "" << 0;
    QTest::newRow("all set") << QByteArray(
                                    "rejoin-minutes=5\nquiet-hours=23:00-08:00\ngathering=3\n")
                             << 5 << "23:00-08:00" << 3;
    QTest::newRow("hours without leading zeros and with blanks")
        << QByteArray("quiet-hours= 7:30 - 9:05\n") << 3 << "07:30-09:05" << 0;
    QTest::newRow("hours that are none") << QByteArray("quiet-hours=late\n") << 3 << "" << 0;
    // 23:00 is a good time by itself, but a range with one bad end gives no quiet hours.
    QTest::newRow("an hour past the day")
        << QByteArray("quiet-hours=23:00-25:00\n") << 3 << "" << 0;
    // Each bad number falls back to its own default: -1 to 3, and x to 0.
    QTest::newRow("numbers out of range")
        << QByteArray("rejoin-minutes=-1\ngathering=x\n") << 3 << "" << 0;
}

void TestFavouriteSettings::readsTheAlertRules()
{
    QFETCH(QByteArray, keys);
    QFETCH(int, rejoin);
    QFETCH(QString, quiet);
    QFETCH(int, gathering);
    // The rules live in the same section as the addresses, so the keys are added below a
    // favourite.
    QVERIFY(writeFileBytes(m_path, "[favourites]\n0=a\n" + keys));
    FavouriteSettings settings(files());
    settings.load();
    const FriendAlerts::Rules &rules = settings.alertRules;
    QCOMPARE(rules.rejoinMinutes, rejoin);
    QCOMPARE(rules.gatheringSize, gathering);
    // Turns the two optional times into one text that a table row can hold; it is empty when
    // either end is missing.
    const QString shown =
        rules.quietFrom && rules.quietTo
            ? rules.quietFrom->toString("HH:mm") + "-" + rules.quietTo->toString("HH:mm")
            : QString();
    QCOMPARE(shown, quiet);
}

void TestFavouriteSettings::aFileWithoutFavouritesIsLeftAsItWas()
{
    // The comment and the Windows line ends would give away any rewriting of the file.
    const QByteArray before("; mine\r\n[host]\r\naddress=10.0.0.1\r\n");
    QVERIFY(writeFileBytes(m_path, before));
    FavouriteSettings settings(files());
    settings.load();
    // A change that finds no such favourite succeeds without touching the file.
    QVERIFY(settings.remove(QStringLiteral("nothing")));
    QVERIFY(settings.rename(QStringLiteral("nothing"), QStringLiteral("x")));
    QCOMPARE(readFileBytes(m_path), before);
}

void TestFavouriteSettings::changesKeepWhatAnotherCopyStored()
{
    QVERIFY(writeFileBytes(m_path, "[favourites]\ninterval=45\n0=a\n"));
    FavouriteSettings mine(files());
    FavouriteSettings theirs(files());
    mine.load();
    // Both have loaded before either writes, so neither knows of the other's change when it makes
    // its own.
    theirs.load();

    QVERIFY(theirs.add({QStringLiteral("b"), QStringLiteral("Bee")}));
    QVERIFY(mine.add({QStringLiteral("c"), {}}));
    const QList<Favourite> all{{"a", {}}, {"b", "Bee"}, {"c", {}}};
    // Saving took in what the file held by then: "b" is now in this object's list too, ahead of
    // the "c" it added.
    QCOMPARE(mine.favourites(), all);
    QCOMPARE(reload(), all);

    QVERIFY(theirs.remove(QStringLiteral("a")));
    // "a" was removed behind this object's back; the move must not write it back from the older
    // list in memory.
    QVERIFY(mine.move(QStringLiteral("c"), 0));
    QCOMPARE(reload(), (QList<Favourite>{{"c", {}}, {"b", "Bee"}}));
    // An empty name takes the name away and leaves the favourite.
    QVERIFY(mine.rename(QStringLiteral("b"), {}));
    QCOMPARE(reload(), (QList<Favourite>{{"c", {}}, {"b", {}}}));
    // The hand-set interval is not the list's to drop.
    QVERIFY(readFileBytes(m_path).contains("interval=45"));
}

void TestFavouriteSettings::namesAndAddressesSurviveTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Ladder Night");
    // From here to the section header, each name holds something an ini file could lose or misread
    // if it were written as it is.
    QTest::newRow("blanks at the ends") << QStringLiteral(" Casual ");
    QTest::newRow("a line break") << QStringLiteral("Two\nLines");
    QTest::newRow("quotes around it") << QStringLiteral("\"Quoted\"");
    QTest::newRow("a section header") << QStringLiteral("[host]");
    QTest::newRow("not ASCII") << QStringLiteral("Zürich Ølhall");
}

void TestFavouriteSettings::namesAndAddressesSurviveTheFile()
{
    QFETCH(QString, name);
    FavouriteSettings settings(files());
    settings.load();
    QVERIFY(settings.add({QStringLiteral("host.example:18010"), name}));
    // The second favourite shows that an awkward name does not spill over into the entry after it.
    QVERIFY(settings.add({QStringLiteral("b"), {}}));
    QCOMPARE(reload(), (QList<Favourite>{{QStringLiteral("host.example:18010"), name}, {"b", {}}}));
}

void TestFavouriteSettings::aFailedSaveSaysWhyAndKeepsTheChangeInMemory()
{
    // A folder where the file should be: no write can succeed, even as root.
    QVERIFY(QDir().mkpath(m_path));
    FavouriteSettings settings(files());
    settings.load();
    const Result<> saved = settings.add({QStringLiteral("a"), {}});
    QVERIFY(!saved);
    // The message has to name the file, so that the user can tell which one could not be written.
    QVERIFY2(saved.error().contains(m_path), qPrintable(saved.error()));
    QCOMPARE(settings.favourites(), (QList<Favourite>{{"a", {}}}));
}

void TestFavouriteSettings::endpoints_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");

    // 18009 is the port for an address that gives none.
    QTest::newRow("a name") << "ladder.example"
                            << "ladder.example" << 18009 << true;
    QTest::newRow("blanks around") << "  10.0.0.1 "
                                   << "10.0.0.1" << 18009 << true;
    QTest::newRow("with a port") << "127.0.0.1:18010"
                                 << "127.0.0.1" << 18010 << true;
    // With several colons and no brackets, the whole text is the host; ":1" is not taken for a
    // port.
    QTest::newRow("bare IPv6") << "::1"
                               << "::1" << 18009 << true;
    QTest::newRow("IPv6 with a port") << "[::1]:18010"
                                      << "::1" << 18010 << true;
    // Valid ports run from 1 to 65535; this row and the next are one step outside at either end.
    QTest::newRow("port 0") << "a:0"
                            << "a" << 18009 << false;
    QTest::newRow("port too big") << "a:65536"
                                  << "a" << 18009 << false;
    QTest::newRow("port not a number") << "a:x1"
                                       << "a" << 18009 << false;
    // Many number parsers would read this as 80; here a port may hold digits only.
    QTest::newRow("port with a sign") << "a:+80"
                                      << "a" << 18009 << false;
    // The port is good, but without a host the address is still not valid.
    QTest::newRow("no host") << ":18010"
                             << "" << 18010 << false;
    QTest::newRow("empty") << ""
                           << "" << 18009 << false;
    QTest::newRow("unclosed bracket") << "[::1:5"
                                      << "" << 18009 << false;
}

void TestFavouriteSettings::endpoints()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, valid);
    const FavouriteEndpoint endpoint = endpointOf(address);
    QCOMPARE(endpoint.valid, valid);
    // For an address that is not valid, the flag alone is compared.
    if (valid) {
        QCOMPARE(endpoint.host, host);
        // QCOMPARE wants the same type on both sides, and the table's column is an int.
        QCOMPARE(int(endpoint.port), port);
    }
}

QTEST_GUILESS_MAIN(TestFavouriteSettings)
#include "tst_favouritesettings.moc"
