// SPDX-License-Identifier: GPL-3.0-or-later
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "core/launch/GameLauncher.h"
#include "core/launch/VoiceLauncher.h"
#include "gui/MainWindow.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/TestFiles.h"

namespace {

// One channel with one member, so windowWithGame can take the first child of the first top-level
// item without searching for ACE.
const QByteArray Report = "channelcount 1\r\nchannel \"/Lobby\"\r\nmembercount 1\r\n"
                          "member \"ACE\"\r\n\r\n";
// The reply to the look-up of ACE. Its address is what "%1" in a game's options becomes, without
// the port: startedGameMinimisesWithoutAMessage expects just 192.0.2.7.
const QByteArray Detail = memberDetail("ACE", "192.0.2.7:2300");

} // namespace

// A game or the voice client that cannot start says why, in the launcher's result and in the
// main window's status bar.
class TestLaunchErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void gameProgramSaysWhyItCannotStart_data();
    void gameProgramSaysWhyItCannotStart();
    void voiceClientSaysWhyItCannotStart_data();
    void voiceClientSaysWhyItCannotStart();
    void windowShowsTheFailure_data();
    void windowShowsTheFailure();
    void startedGameMinimisesWithoutAMessage();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void writeFiles() const;
    // A shown window whose game Arena has the join command given and whose member is looked up.
    std::unique_ptr<MainWindow> windowWithGame(const QString &command, const QString &options = {});

    // Lives as long as the test object, because the XDG variables set in initTestCase point into
    // it for the whole run.
    QTemporaryDir m_home;
    // Made anew by init() before each test function and each data row, so files left by one row
    // cannot change the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Made only by windowWithGame and null in the tests without a window. It is a member because
    // the window goes on using its port after windowWithGame has returned.
    std::unique_ptr<LoopbackBasestation> m_server;
};

void TestLaunchErrors::initTestCase()
{
    // No desktop entry or program of this machine may stand in for the voice client.
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
    // XDG_DATA_HOME covers the user's own entries and XDG_DATA_DIRS those of the system, so both
    // are redirected.
    qputenv("XDG_DATA_DIRS", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
}

// PATH is the new folder's bin alone, and bin starts empty. A program is therefore found by name
// only if the test puts it there, which makes "no such program on the path" and "no voice client
// installed" come out the same on each machine.
void TestLaunchErrors::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("PATH", QFile::encodeName(path(QStringLiteral("bin"))));
    QDir().mkpath(path(QStringLiteral("bin")));
    writeFiles();
}

// Each test holds its window in a local variable, so the window is gone before its server and its
// settings folder are taken away here.
void TestLaunchErrors::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

// plain.txt is a script without the executable bit; broken names an interpreter that is
// not there.
void TestLaunchErrors::writeFiles() const
{
    // If run, the script would leave plain.txt.ran beside itself, which is how
    // gameProgramSaysWhyItCannotStart sees that it was never started.
    QVERIFY(writeFileBytes(path(QStringLiteral("plain.txt")), "#!/bin/sh\ntouch \"$0.ran\"\n"));
    QVERIFY(writeFileBytes(path(QStringLiteral("broken")), "#!/nonexistent/interpreter\n"));
    // With the execute bit set, the file passes a check of its permissions, and the failure comes
    // only when the system tries to run it.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("broken")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The reason has to tell the cases apart, so each row spoils one thing: the path, the permissions,
// the kind of file, the search on PATH, the interpreter, or the command line itself.
void TestLaunchErrors::gameProgramSaysWhyItCannotStart_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");

    // "{}" stands for the test's folder.
    QTest::newRow("missing program") << "{}/missing -connect 192.0.2.7"
                                     << "{}/missing"
                                     << "no such file";
    QTest::newRow("file without the executable bit") << "{}/plain.txt"
                                                     << "{}/plain.txt"
                                                     << "not executable";
    // A folder usually has execute bits too, where they mean that it may be entered, so a check of
    // the permissions alone would let it through.
    QTest::newRow("folder") << "{}"
                            << "{}"
                            << "is a folder";
    QTest::newRow("name not on the path") << "tarnby-no-such-game -x"
                                          << "tarnby-no-such-game"
                                          << "no such program on the path";
    // The file is there, yet the system reports "No such file or directory", since that error is
    // about the interpreter named in its first line. The reason passes on the system's own text.
    QTest::newRow("interpreter missing")
        << "{}/broken"
        << "{}/broken"
        << "the system could not run it (No such file or directory)";
    // Blanks leave no word to take as the program, so the program in the result is empty as well.
    QTest::newRow("blanks only") << "  \t "
                                 << ""
                                 << "empty command line";
}

void TestLaunchErrors::gameProgramSaysWhyItCannotStart()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, program);
    QFETCH(QString, reason);
    const LaunchResult result =
        startGameProgram(commandLine.replace(QLatin1String("{}"), m_dir->path()));
    QVERIFY(!result);
    QCOMPARE(result.program, program.replace(QLatin1String("{}"), m_dir->path()));
    QCOMPARE(result.reason, reason);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("plain.txt.ran"))));
}

// "client" is the file from writeFiles() to be installed as bin/quillet; an empty one leaves bin
// empty.
void TestLaunchErrors::voiceClientSaysWhyItCannotStart_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("message");

    QTest::newRow("none installed") << ""
                                    << "Could not start quillet: no voice client installed";
    // A file that cannot be executed counts as no client at all, so the message is that of an
    // empty bin and names no path.
    QTest::newRow("on the path without the executable bit")
        << "plain.txt"
        << "Could not start quillet: no voice client installed";
    // This client is found and tried, so the message gives its full path instead of the bare name.
    QTest::newRow("interpreter missing")
        << "broken"
        << "Could not start {}/bin/quillet: the system could not run it (No such file or "
           "directory)";
}

void TestLaunchErrors::voiceClientSaysWhyItCannotStart()
{
    QFETCH(QString, client);
    QFETCH(QString, message);
    if (!client.isEmpty()) {
        const QString installed = path(QStringLiteral("bin/quillet"));
        QVERIFY(QFile::copy(path(client), installed));
        // The permissions decide the row: with the execute bit the copy is found and tried,
        // without it the copy is passed over.
        QVERIFY(QFile::setPermissions(installed, QFile(path(client)).permissions()));
    }
    const LaunchResult result =
        joinVoiceChannel(QStringLiteral("192.0.2.1"), QStringLiteral("Lobby"), QString());
    QVERIFY(!result);
    // message() joins both parts of the result into "Could not start <program>: <reason>", the
    // same wording the status bar shows.
    QCOMPARE(result.message(), message.replace(QLatin1String("{}"), m_dir->path()));
}

// Returns null if the first refresh or the look-up does not finish in time, so callers check the
// window before they use it. On success the join button is enabled, and a click on it launches the
// command at once.
std::unique_ptr<MainWindow> TestLaunchErrors::windowWithGame(const QString &command,
                                                             const QString &options)
{
    m_server = std::make_unique<LoopbackBasestation>();
    // Both replies are in place before the window is shown, because showing it starts the first
    // refresh.
    m_server->setResponse(StatusPath, Report);
    m_server->setResponse("/Lobby?opts=-D-R", Detail);
    auto window = std::make_unique<MainWindow>(path(QStringLiteral("t.ini")));
    window->setBasestationPort(m_server->port());
    Settings &settings = window->settings();
    settings.games().append(Game{QStringLiteral("Arena"), command, options, {}, {}});
    // Connected before show(), so that the refresh cannot finish unseen.
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    if (!finished.wait(10000))
        return nullptr;

    auto *tree = ShownTree::of(*window);
    ShownNode member = tree->topLevelItem(0)->child(0);
    tree->setCurrentItem(member);
    // Return on the member asks the server for its details. The answer comes later, which is why
    // the join button is waited for below and not checked at once.
    QTest::keyClick(tree->view(), Qt::Key_Return);
    window->findChild<QComboBox *>(QStringLiteral("gameBox"))->setCurrentIndex(0);
    auto *join = window->findChild<QPushButton *>(QStringLiteral("joinGameButton"));
    // The button needs both a chosen game with a join command and a member's address, so its being
    // enabled shows that the look-up is done.
    if (!QTest::qWaitFor([join] { return join->isEnabled(); }))
        return nullptr;
    return window;
}

void TestLaunchErrors::windowShowsTheFailure_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("status");

    QTest::newRow("missing game") << "{}/arena" << false
                                  << "Could not start {}/arena: no such file";
    QTest::newRow("game without the executable bit")
        << "{}/plain.txt" << false << "Could not start {}/plain.txt: not executable";
    // A command of blanks still enables the join button, so the launch is tried. There is no
    // program to name then, and the message falls back to the game's name, Arena.
    QTest::newRow("command of blanks names the game")
        << "   " << false << "Could not start Arena: empty command line";
    // The game's command plays no part in this row: the join action starts the voice client, and
    // bin is empty.
    QTest::newRow("voice client not installed")
        << "{}/arena" << true << "Could not start quillet: no voice client installed";
}

void TestLaunchErrors::windowShowsTheFailure()
{
    QFETCH(QString, command);
    QFETCH(bool, voice);
    QFETCH(QString, status);
    auto window = windowWithGame(command.replace(QLatin1String("{}"), m_dir->path()));
    QVERIFY(window);

    if (voice)
        window->findChild<QAction *>(QStringLiteral("joinAction"))->trigger();
    else
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("joinGameButton")),
                          Qt::LeftButton);
    status.replace(QLatin1String("{}"), m_dir->path());
    // Read straight after the click without waiting, so the failure has to be reported before the
    // click's handler returns.
    QCOMPARE(window->statusBar()->currentMessage(), status);
    QVERIFY(!window->isMinimized());

    // Neither the tree's hint nor a menu's takes its place while the pointer moves about.
    auto *tree = ShownTree::of(*window);
    // The events are sent by hand, as the real pointer may be anywhere. Entering could show the
    // tree's hint, showStatusText() offers a menu's hint to the window, and leaving could clear
    // the bar; the error has to outlast all three.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(tree->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(tree->view(), &enter);
    window->findChild<QAction *>(QStringLiteral("exitAction"))->showStatusText(window.get());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tree->view(), &leave);
    QCOMPARE(window->statusBar()->currentMessage(), status);
}

void TestLaunchErrors::startedGameMinimisesWithoutAMessage()
{
    // A real program in the test's folder that records its arguments, so the launch succeeds here.
    RecordingProgram game(path(QStringLiteral("arena")));
    QVERIFY(game.isValid());
    auto window = windowWithGame(game.path(), QStringLiteral("-connect %1"));
    QVERIFY(window);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("joinGameButton")),
                      Qt::LeftButton);
    // "-connect %1" reaches the game as two arguments, with ACE's address in place of "%1".
    QCOMPARE(game.waitForArguments(), (QStringList{"-connect", "192.0.2.7"}));
    QTRY_VERIFY(window->isMinimized());
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

QTEST_MAIN(TestLaunchErrors)
#include "tst_launcherrors.moc"
