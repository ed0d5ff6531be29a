// SPDX-License-Identifier: GPL-3.0-or-later
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "tests/support/CannedReplies.h"
#include "tests/support/TestFiles.h"

// The demo basestation's options, through the real simulator run as a child process.
class TestBasestationSim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before every data row, so each row starts with an empty folder and
    // finds no file left by another.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }
    void badOptionsEndWithStatus2_data();
    void badOptionsEndWithStatus2();
    void takenPortSaysWhy();
    void servesWhatItsOptionsAsk_data();
    void servesWhatItsOptionsAsk();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBasestationSim::badOptionsEndWithStatus2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("port above 65535")
        << QStringList{"--port", "70000"} << "--port takes a number from 0 to 65535, not '70000'";
    // The equals sign keeps the value in the same argument as the option, although it begins with
    // a dash.
    QTest::newRow("negative port")
        << QStringList{"--port=-1"} << "--port takes a number from 0 to 65535, not '-1'";
    QTest::newRow("port not a number") << QStringList{"--port", "http"} << "not 'http'";
    QTest::newRow("channels not a number")
        << QStringList{"--channels", "abc"} << "--channels takes a number of 0 or more, not 'abc'";
    QTest::newRow("members not a number")
        << QStringList{"--channels", "2", "--members", "3x"} << "--members takes a number";
    // The name is relative and the simulator runs in the fresh temporary folder, so the file
    // cannot exist. In the next row "." is that folder itself.
    QTest::newRow("report file missing")
        << QStringList{"--report", "missing.txt"} << "--report: cannot read 'missing.txt'";
    QTest::newRow("report is a folder") << QStringList{"--report", "."} << "cannot read '.'";
    // The misspelling is the point of this row: the parser must reject a near miss instead of
    // ignoring it.
    QTest::newRow("unknown option") << QStringList{"--chanels", "3"} << "Unknown option 'chanels'";
    QTest::newRow("option without its value") << QStringList{"--port"} << "Missing value";
    QTest::newRow("stray argument") << QStringList{"3"} << "unexpected argument '3'";
}

void TestBasestationSim::badOptionsEndWithStatus2()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QProcess simulator;
    simulator.setWorkingDirectory(m_dir->path());
    simulator.start(QStringLiteral(TARNBY_SIMULATOR), arguments);
    // With options it accepts, the simulator keeps serving and does not end by itself, so running
    // out of time here means that the bad option got through.
    QVERIFY2(simulator.waitForFinished(10000), "the simulator went on serving");
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // first.
    QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.exitCode(), 2);
    // Complaints belong on standard error. Standard output must stay empty, without even the line
    // that announces the port.
    QCOMPARE(simulator.readAllStandardOutput(), QByteArray());
    const QString errors = QString::fromLocal8Bit(simulator.readAllStandardError());
    QVERIFY2(errors.startsWith(QLatin1String("basestation-sim: ")) && errors.contains(message) &&
                 errors.contains(QLatin1String("Usage:")),
             qPrintable(errors));
}

void TestBasestationSim::takenPortSaysWhy()
{
    QTcpServer holder;
    // Port 0 lets the system pick a free port. The holder stays open to the end of the test, so
    // the simulator is sure to find that port taken.
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(holder.serverPort());

    QProcess simulator;
    simulator.start(QStringLiteral(TARNBY_SIMULATOR), {"--port", port});
    QVERIFY(simulator.waitForFinished(10000));
    // Status 1 tells a failure to listen from the status 2 of bad options.
    QCOMPARE(simulator.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(simulator.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("cannot listen on 127.0.0.1:%1: ").arg(port)) &&
                 errors.contains(QLatin1String("in use")),
             qPrintable(errors));
}

void TestBasestationSim::servesWhatItsOptionsAsk_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("the demo set") << QStringList{} << QByteArray("channelcount 5\r\n")
                                  << QByteArray();
    QTest::newRow("made-up channels") << QStringList{"--channels", "2", "--members", "3"}
                                      << QByteArray("member \"Player5\"") << QByteArray();
    QTest::newRow("a report file")
        << QStringList{"--report", "r.txt"} << QByteArray("channel \"/From file\"") << QByteArray();
    // The answer is the same as for the demo set. What --log adds is the request line on standard
    // output.
    QTest::newRow("requests logged") << QStringList{"--log"} << QByteArray("channelcount 5\r\n")
                                     << QByteArray("GET " + StatusPath + " HTTP/1.0\n");
}

void TestBasestationSim::servesWhatItsOptionsAsk()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, report);
    QFETCH(QByteArray, printed);
    // The file is written for every row, but the report row alone names it. That row's relative
    // "r.txt" is found through the working directory set below.
    QVERIFY(writeFileBytes(m_dir->filePath(QStringLiteral("r.txt")),
                           statusReportOf({"/From file:Mira"})));

    QProcess simulator;
    simulator.setWorkingDirectory(m_dir->path());
    simulator.start(QStringLiteral(TARNBY_SIMULATOR), QStringList{"--port", "0"} + arguments);
    QVERIFY(simulator.waitForStarted());
    // The wait also ends when the simulator dies, so a failed start is reported at once, with its
    // standard error, instead of after ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(simulator.canReadLine() || simulator.state() == QProcess::NotRunning,
                             10000);
    // Reading one line takes the announcement out of the output, which leaves the logged request
    // alone for the comparison at the end.
    const QByteArray first = simulator.readLine();
    QVERIFY2(first.startsWith("Basestation simulator on 127.0.0.1:"),
             simulator.readAllStandardError().constData());
    const quint16 port = first.mid(first.lastIndexOf(':') + 1).trimmed().toUShort();

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET " + StatusPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    // The answer may come in several pieces. The loop goes on until the connection closes or five
    // seconds pass without data, and the read after it takes what arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    QVERIFY2(answer.contains(report), answer.constData());
    QByteArray output;
    // QTRY_VERIFY evaluates its expression again and again, so each try appends what has newly
    // arrived until the line is complete.
    if (!printed.isEmpty())
        QTRY_VERIFY((output += simulator.readAllStandardOutput()).endsWith('\n'));
    QCOMPARE(output, printed);
    // The simulator serves until it is stopped. Waiting afterwards lets the process end before its
    // QProcess is destroyed.
    simulator.kill();
    simulator.waitForFinished();
}

QTEST_GUILESS_MAIN(TestBasestationSim)
#include "tst_basestationsim.moc"
