// SPDX-License-Identifier: GPL-3.0-or-later
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/TestFiles.h"

namespace {

// The tests hand the program a host, in a settings file or on the command line, but no port, so
// the test's basestation has to listen on the port the program dials by itself.
constexpr quint16 BasestationPort = 18009;
constexpr const char *PortTaken = "port 18009 is taken by another program (a demo basestation?): "
                                  "stop it to run this test";

// ctest lets no other test of ours listen there at the same time, so a port taken now is taken
// by something else: skip at once rather than wait for it as the fixture would.
bool basestationPortTaken()
{
    // The probe is a local, so its destructor frees the port again before the caller sets up its
    // own basestation there. Whatever reason listen() fails for, the port counts as taken.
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
    void noWindowSaysWhy_data();
    void noWindowSaysWhy();
    void basestationIsForThisRunOnly();
    void settingsNamesTheFile();

private:
    QProcessEnvironment environment(bool display) const;
    // Starts the program and waits until basestation has its first request.
    bool runUntilAsked(QProcess &program, const QStringList &arguments,
                       const LoopbackBasestation &basestation);

    // Home, config folder and settings files of the child all live here. QtTest runs init() and
    // cleanup() around each data row, so no row sees what an earlier one wrote.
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
    // Starting from the caller's environment keeps what the program needs to load its libraries.
    // The lines below then override what would lead it to the user's own files or screen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The offscreen plugin needs no display server. Naming xcb once DISPLAY is gone makes starting
    // a window fail for certain, even when the test itself runs inside a desktop session.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               display ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    return env;
}

bool TestCommandLine::runUntilAsked(QProcess &program, const QStringList &arguments,
                                    const LoopbackBasestation &basestation)
{
    program.setProcessEnvironment(environment(true));
    // A relative file name among the arguments is looked up here, which settingsNamesTheFile
    // relies on for other.ini.
    program.setWorkingDirectory(m_dir->path());
    program.start(QStringLiteral(TARNBY_PROGRAM), arguments);
    // The && keeps a program that did not start from costing the full 20 seconds of waiting for a
    // request.
    const bool asked = program.waitForStarted() && basestation.waitForRequests(1, 20000);
    // The program would keep its window open, so it is ended by force. kill() only asks for that;
    // the wait after it makes sure the child is gone before a caller reads the settings file.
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

    // The macro has to be a string literal, since it is joined to its neighbours at compile time.
    // This text is compared whole, closing newline included.
    const QString version = QStringLiteral("tarnbytool " TARNBY_VERSION "\n");
    QTest::newRow("help, without a display")
        << QStringList{"--help"} << false << 0 << "--basestation <HOST>"
        << "";
    QTest::newRow("short help") << QStringList{"-h"} << false << 0 << "--settings <FILE>"
                                << "";
    QTest::newRow("version, without a display")
        << QStringList{"--version"} << false << 0 << version << "";
    // The word offscreen belongs to -platform. Were it taken for an argument of the program's own,
    // this row would end with status 2 like the stray argument below.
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
    // From here on the same mistakes are made without a display. The status must still be 2 and
    // not the 3 of noWindowSaysWhy, so the arguments have to be judged before a window is tried.
    QTest::newRow("unknown option, without a display")
        << QStringList{"--bogus"} << false << 2 << ""
        << "tarnbytool: Unknown option 'bogus'.\n\nUsage:";
    QTest::newRow("basestation without its host, without a display")
        << QStringList{"--basestation"} << false << 2 << ""
        << "tarnbytool: Missing value after '--basestation'.\n\nUsage:";
    // Qt's options come in three shapes here: value joined by an equals sign, no value, and value
    // as the next word. Only the last word is left over to complain about.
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
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);

    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // The expected text picks the comparison. The version line starts with the program's name and
    // must match exactly; a fragment such as --settings <FILE> falls through to the last branch,
    // where the output must open with the usage line and hold the fragment somewhere.
    if (output.isEmpty())
        QCOMPARE(out, QString());
    else if (output.startsWith(QLatin1String("tarnbytool ")))
        QCOMPARE(out, output);
    else
        QVERIFY2(out.startsWith(QLatin1String("Usage: ")) && out.contains(output), qPrintable(out));
    QVERIFY2(err.contains(errors), qPrintable(err));
}

// Where no window can be shown, the program says what is missing and ends with the status its
// manual page gives, instead of Qt's abort.
void TestCommandLine::noWindowSaysWhy_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("told");

    const QString noDisplay =
        QStringLiteral("tarnbytool: cannot show a window: no display answers");
    QTest::newRow("X, no display") << QStringList() << "xcb"
                                   << "" << noDisplay;
    QTest::newRow("no platform asked, no display") << QStringList() << ""
                                                   << "" << noDisplay;
    // A Wayland client looks for a socket of this name in XDG_RUNTIME_DIR, which the test points
    // at its own folder, where there is none.
    QTest::newRow("Wayland session whose display does not answer")
        << QStringList() << ""
        << "wayland-nonexistent" << noDisplay;
    QTest::newRow("a plugin Qt has none of")
        << QStringList{"-platform", "nosuch"} << ""
        << ""
        << "tarnbytool: cannot show a window: Qt has no platform plugin \"nosuch\"";
}

void TestCommandLine::noWindowSaysWhy()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, told);

    QProcessEnvironment env = environment(false);
    // environment(false) has already asked for xcb, so a row without a platform must take the
    // variable out again to leave the choice to Qt.
    if (platform.isEmpty())
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!waylandDisplay.isEmpty()) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    }
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TARNBY_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Status 3 sets a missing window apart from the 2 of a wrong command line.
    QCOMPARE(program.exitCode(), 3);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(err.contains(told), qPrintable(err));
    // This word comes from the advice in Qt's own fatal message, which the program's sentence is
    // to replace, not follow.
    QVERIFY2(!err.contains(QLatin1String("Reinstalling")), qPrintable(err));
}

void TestCommandLine::basestationIsForThisRunOnly()
{
    if (basestationPortTaken())
        QSKIP(PortTaken);
    // Two loopback addresses can share one port number, so which of the two servers is asked tells
    // whether the command line or the file decided the host.
    LoopbackBasestation chosen(QHostAddress(QStringLiteral("127.0.0.1")), BasestationPort);
    LoopbackBasestation fromFile(QHostAddress(QStringLiteral("127.0.0.2")), BasestationPort);
    // The probe tried only the first address, and the port may have been taken since, so both
    // servers are checked again.
    if (!chosen.isListening() || !fromFile.isListening())
        QSKIP(PortTaken);
    chosen.setResponse(StatusPath, "channelcount 0\r\n\r\n");
    fromFile.setResponse(StatusPath, "channelcount 0\r\n\r\n");
    const QString settings = m_dir->filePath(QStringLiteral("t.ini"));
    const QByteArray before = "[host]\naddress=127.0.0.2\n[programs]\n0=G\n";
    QVERIFY(writeFileBytes(settings, before));

    QProcess program;
    QVERIFY(runUntilAsked(program, {"--settings", settings, "--basestation", "127.0.0.1"}, chosen));
    // The Host header repeats the address the program was given, and the untouched file shows that
    // the option was not saved.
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

// No window is made in this process, only in its children, so the test needs no display itself.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
