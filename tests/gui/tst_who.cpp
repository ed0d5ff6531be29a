// SPDX-License-Identifier: GPL-3.0-or-later
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/TestFiles.h"

namespace {

// Runs the built program as a child process against basestations on the loopback interface and
// checks what --who prints, its JSON and its exit status. Before each test, init() sets up two
// answering basestations and a refusing port; writeSettings() then stores the favourites, and
// runProgram() starts the program on that file and returns its status and both outputs. The
// basestations answer from threads of their own, so they can serve while runProgram() blocks the
// test's thread.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The program as a script runs it: no display, no session bus.
Run runProgram(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARNBY_PROGRAM), arguments);
    // False when the program did not start or ran past 30 seconds. The empty Run has status -1,
    // which no test expects, and the QProcess destructor kills a child that still runs.
    if (!program.waitForFinished(30000))
        return {};
    // The exit code means something only after a normal exit, so a crash is reported as -1 too.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            program.readAllStandardOutput(), program.readAllStandardError()};
}

// Comparing the whole sorted list catches a field too many as well as one missing. The expected
// lists must be written in sorted order.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestWho : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void printsEachFavourite();
    void jsonHasTheDocumentedFields();
    void exitStatus_data();
    void exitStatus();
    void badUsage_data();
    void badUsage();

private:
    void writeSettings(const QStringList &addresses, const QByteArray &extra = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settings;
    std::unique_ptr<LoopbackBasestation> m_ladder;
    std::unique_ptr<LoopbackBasestation> m_casual;
    quint16 m_refusing = 0;
};

// Qt Test calls this before each test function and before each data row, so connection counts
// start at zero and no settings are left from the test before.
void TestWho::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    m_ladder = std::make_unique<LoopbackBasestation>();
    // Three members, of whom Jon and Mira are on the watch list of writeSettings() and Ace is not:
    // hence "3 members" but two friends in the expected results.
    m_ladder->setResponse(
        StatusPath, statusReportOf({"/Lobby:Ace,Jon", "/ladder-finals:Mira"}, "Ladder Night"));
    m_casual = std::make_unique<LoopbackBasestation>();
    m_casual->setResponse(StatusPath, statusReportOf({"/Chat:Ana,Zed"}, "Casual"));
    m_refusing = refusingPort();
}

// Numbers the favourites from 0 in the order given. The extra bytes follow the last favourite, so
// they land in the [favourites] section.
void TestWho::writeSettings(const QStringList &addresses, const QByteArray &extra)
{
    QByteArray file = "[watch]\n0=Mira\n1=Ana\n2=Jon\n[favourites]\n";
    for (int i = 0; i < addresses.size(); ++i)
        file += QByteArray::number(i) + '=' + addresses.at(i).toUtf8() + '\n';
    QVERIFY(writeFileBytes(m_settings, file + extra));
}

void TestWho::printsEachFavourite()
{
    // The middle favourite has number 1, so "1.name" names the refusing one, which sends no report
    // to take a name from. The other two are shown under the names in their reports.
    writeSettings({QStringLiteral("127.0.0.1:%1").arg(m_ladder->port()),
                   QStringLiteral("127.0.0.1:%1").arg(m_refusing),
                   QStringLiteral("127.0.0.1:%1").arg(m_casual->port())},
                  "1.name=Old Server\n");
    const Run run = runProgram({"--who", "--settings", m_settings});
    // One favourite of three did not answer, which is enough for status 1.
    QCOMPARE(run.status, 1);
    // Favourites come in the order of the settings. Jon stands before Mira although the watch list
    // has Mira first, and Ace and Zed are counted but not listed.
    const QByteArray expected = "Ladder Night (127.0.0.1:" + QByteArray::number(m_ladder->port()) +
                                "): up, 3 members\n"
                                "  Jon on /Lobby\n"
                                "  Mira on /ladder-finals\n"
                                "Old Server (127.0.0.1:" +
                                QByteArray::number(m_refusing) +
                                "): refused (connection refused)\n"
                                "Casual (127.0.0.1:" +
                                QByteArray::number(m_casual->port()) +
                                "): up, 2 members\n"
                                "  Ana on /Chat\n";
    QCOMPARE(run.out, expected);
    // The whole run may ask a basestation only once.
    QCOMPARE(m_ladder->connectionCount(), 1);
}

void TestWho::jsonHasTheDocumentedFields()
{
    const QString ladder = QStringLiteral("127.0.0.1:%1").arg(m_ladder->port());
    const QString refusing = QStringLiteral("127.0.0.1:%1").arg(m_refusing);
    writeSettings({ladder, refusing});
    const Run run = runProgram({"--who", "--json", "--settings", m_settings});
    QCOMPARE(run.status, 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject top = document.object();
    QCOMPARE(keysOf(top), (QStringList{"answered", "basestations", "favourites"}));
    // The default of -1 keeps a missing or non-numeric field from passing as a real count.
    QCOMPARE(top.value("answered").toInt(-1), 1);
    QCOMPARE(top.value("favourites").toInt(-1), 2);

    const QJsonArray basestations = top.value("basestations").toArray();
    QCOMPARE(basestations.size(), 2);
    const QStringList fields{"address", "friends",     "members", "name",
                             "reason",  "response_ms", "state"};
    const QJsonObject up = basestations.at(0).toObject();
    QCOMPARE(keysOf(up), fields);
    QCOMPARE(up.value("name").toString(), QStringLiteral("Ladder Night"));
    QCOMPARE(up.value("address").toString(), ladder);
    QCOMPARE(up.value("state").toString(), QStringLiteral("up"));
    // The reason must be there as an empty string: a missing or null one would give "x" and fail.
    QCOMPARE(up.value("reason").toString(QStringLiteral("x")), QString());
    QCOMPARE(up.value("members").toInt(-1), 3);
    QVERIFY(up.value("response_ms").isDouble());
    QVERIFY(up.value("response_ms").toInt(-1) >= 0);
    const QJsonArray friends = up.value("friends").toArray();
    QCOMPARE(friends.size(), 2);
    QCOMPARE(keysOf(friends.at(1).toObject()), (QStringList{"callsign", "channel"}));
    QCOMPARE(friends.at(1).toObject().value("callsign").toString(), QStringLiteral("Mira"));
    QCOMPARE(friends.at(1).toObject().value("channel").toString(),
             QStringLiteral("/ladder-finals"));

    const QJsonObject down = basestations.at(1).toObject();
    QCOMPARE(keysOf(down), fields);
    // With no name in the settings and no report, the address serves as the name.
    QCOMPARE(down.value("name").toString(), refusing);
    QCOMPARE(down.value("state").toString(), QStringLiteral("refused"));
    QCOMPARE(down.value("reason").toString(), QStringLiteral("connection refused"));
    // Unknown numbers are null, not 0. A missing key would fail here as well, since its value is
    // undefined rather than null.
    QVERIFY(down.value("members").isNull());
    QVERIFY(down.value("response_ms").isNull());
    QCOMPARE(down.value("friends").toArray().size(), 0);
}

// The rows hold words instead of addresses because this runs before init() has opened the ports
// for a row.
void TestWho::exitStatus_data()
{
    QTest::addColumn<QStringList>("favourites");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("listed");

    QTest::newRow("every favourite answered") << QStringList{"ladder", "casual"} << 0 << 2;
    QTest::newRow("one refused") << QStringList{"ladder", "refusing"} << 1 << 2;
    // A name to look up would leave the machine; an address that is none fails the same way.
    QTest::newRow("one is no address") << QStringList{"casual", "127.0.0.1:0"} << 1 << 2;
    // With nothing to ask, nothing failed to answer, so the status is 0.
    QTest::newRow("no favourites") << QStringList{} << 0 << 0;
}

void TestWho::exitStatus()
{
    QFETCH(QStringList, favourites);
    QFETCH(int, status);
    QFETCH(int, listed);
    for (QString &favourite : favourites) {
        if (favourite == QLatin1String("ladder"))
            favourite = QStringLiteral("127.0.0.1:%1").arg(m_ladder->port());
        else if (favourite == QLatin1String("casual"))
            favourite = QStringLiteral("127.0.0.1:%1").arg(m_casual->port());
        else if (favourite == QLatin1String("refusing"))
            favourite = QStringLiteral("127.0.0.1:%1").arg(m_refusing);
    }
    writeSettings(favourites);
    const Run run = runProgram({"--who", "--json", "--settings", m_settings});
    QCOMPARE(run.status, status);
    const QJsonObject top = QJsonDocument::fromJson(run.out).object();
    // Favourites that did not answer are listed too, so one refused of two still gives 2.
    QCOMPARE(top.value("basestations").toArray().size(), listed);
}

void TestWho::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--json alone") << QStringList{"--json"};
    QTest::newRow("a stray argument") << QStringList{"--who", "now"};
    QTest::newRow("with --basestation") << QStringList{"--who", "--basestation", "127.0.0.1"};
    QTest::newRow("an unknown option") << QStringList{"--who", "--yaml"};
}

void TestWho::badUsage()
{
    QFETCH(QStringList, arguments);
    // A favourite that would answer is set up on purpose: the zero connections checked below then
    // show that bad arguments stop the program before it asks anyone.
    writeSettings({QStringLiteral("127.0.0.1:%1").arg(m_ladder->port())});
    const Run run = runProgram(arguments << "--settings" << m_settings);
    QCOMPARE(run.status, 2);
    // The usage text belongs on standard error, so a script reading standard output gets nothing.
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains("Usage:"));
    QCOMPARE(m_ladder->connectionCount(), 0);
}

QTEST_GUILESS_MAIN(TestWho)
#include "tst_who.moc"
