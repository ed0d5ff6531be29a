// SPDX-License-Identifier: GPL-3.0-or-later
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr quint16 BasestationPort = 18009;
constexpr const char *PortTaken = "port 18009 is taken by another program (a demo basestation?): "
                                  "stop it to run this test";

// ctest lets no other test of ours listen there at the same time, so a port taken now is taken
// by something else: skip at once rather than wait for it as the fixture would.
bool basestationPortTaken()
{
    QTcpServer probe;
    return !probe.listen(QHostAddress::LocalHost, BasestationPort);
}

} // namespace

// The program's command line, through the real program run as a child process.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void endsWithStatusAndText_data();
    void endsWithStatusAndText();
    void basestationIsForThisRunOnly();
    void settingsNamesTheFile();

private:
    QProcessEnvironment environment(bool display) const;
    // Starts the program and waits until basestation has its first request.
    bool runUntilAsked(QProcess &program, const QStringList &arguments,
                       const LoopbackBasestation &basestation);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCommandLine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestCommandLine::cleanup()
{
    m_dir.reset();
}

// Without a display, a program that starts its window fails: help and version must not.
QProcessEnvironment TestCommandLine::environment(bool display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               display ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    return env;
}

bool TestCommandLine::runUntilAsked(QProcess &program, const QStringList &arguments,
                                    const LoopbackBasestation &basestation)
{
    program.setProcessEnvironment(environment(true));
    program.setWorkingDirectory(m_dir->path());
    program.start(QStringLiteral(TARNBY_PROGRAM), arguments);
    const bool asked = program.waitForStarted() && basestation.waitForRequests(1, 20000);
    program.kill();
    program.waitForFinished();
    return asked;
}

void TestCommandLine::endsWithStatusAndText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString version = QStringLiteral("tarnbytool " TARNBY_VERSION "\n");
    QTest::newRow("help, without a display")
        << QStringList{"--help"} << false << 0 << "--basestation <HOST>"
        << "";
    QTest::newRow("short help") << QStringList{"-h"} << false << 0 << "--settings <FILE>"
                                << "";
    QTest::newRow("version, without a display")
        << QStringList{"--version"} << false << 0 << version << "";
    QTest::newRow("help after an option of Qt's own")
        << QStringList{"-platform", "offscreen", "--help"} << true << 0 << "Usage:"
        << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << true << 2 << ""
                                    << "tarnbytool: Unknown option 'bogus'.\n\nUsage:";
    QTest::newRow("basestation without its host")
        << QStringList{"--basestation"} << true << 2 << ""
        << "tarnbytool: Missing value after '--basestation'.\n\nUsage:";
    QTest::newRow("stray argument") << QStringList{"stray"} << true << 2 << ""
                                    << "tarnbytool: Unexpected argument 'stray'.\n\nUsage:";
    QTest::newRow("unknown option, without a display")
        << QStringList{"--bogus"} << false << 2 << ""
        << "tarnbytool: Unknown option 'bogus'.\n\nUsage:";
    QTest::newRow("basestation without its host, without a display")
        << QStringList{"--basestation"} << false << 2 << ""
        << "tarnbytool: Missing value after '--basestation'.\n\nUsage:";
    QTest::newRow("stray argument after options of Qt's own, without a display")
        << QStringList{"-style=fusion", "--reverse", "-platform", "xcb", "stray"} << false << 2
        << ""
        << "tarnbytool: Unexpected argument 'stray'.\n\nUsage:";
}

void TestCommandLine::endsWithStatusAndText()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, display);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QProcess program;
    program.setProcessEnvironment(environment(display));
    program.start(QStringLiteral(TARNBY_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);

    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    if (output.isEmpty())
        QCOMPARE(out, QString());
    else if (output.startsWith(QLatin1String("tarnbytool ")))
        QCOMPARE(out, output);
    else
        QVERIFY2(out.startsWith(QLatin1String("Usage: ")) && out.contains(output), qPrintable(out));
    QVERIFY2(err.contains(errors), qPrintable(err));
}

void TestCommandLine::basestationIsForThisRunOnly()
{
    if (basestationPortTaken())
        QSKIP(PortTaken);
    LoopbackBasestation chosen(QHostAddress(QStringLiteral("127.0.0.1")), BasestationPort);
    LoopbackBasestation fromFile(QHostAddress(QStringLiteral("127.0.0.2")), BasestationPort);
    if (!chosen.isListening() || !fromFile.isListening())
        QSKIP(PortTaken);
    chosen.setResponse(StatusPath, "channelcount 0\r\n\r\n");
    fromFile.setResponse(StatusPath, "channelcount 0\r\n\r\n");
    const QString settings = m_dir->filePath(QStringLiteral("t.ini"));
    const QByteArray before = "[host]\naddress=127.0.0.2\n[programs]\n0=G\n";
    QVERIFY(writeFileBytes(settings, before));

    QProcess program;
    QVERIFY(runUntilAsked(program, {"--settings", settings, "--basestation", "127.0.0.1"}, chosen));
    QVERIFY(chosen.requests().constFirst().contains("Host: 127.0.0.1\r\n"));
    QCOMPARE(fromFile.connectionCount(), 0);
    QCOMPARE(readFileBytes(settings), before);
}

void TestCommandLine::settingsNamesTheFile()
{
    if (basestationPortTaken())
        QSKIP(PortTaken);
    LoopbackBasestation basestation(BasestationPort);
    if (!basestation.isListening())
        QSKIP(PortTaken);
    basestation.setResponse(StatusPath, "channelcount 0\r\n\r\n");
    // localhost reaches the same basestation and names itself in the request.
    QVERIFY(writeFileBytes(m_dir->filePath(QStringLiteral("other.ini")),
                           "[host]\naddress=localhost\n"));

    QProcess program;
    QVERIFY(runUntilAsked(program, {"--settings", "other.ini"}, basestation));
    QVERIFY(basestation.requests().constFirst().contains("Host: localhost\r\n"));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
