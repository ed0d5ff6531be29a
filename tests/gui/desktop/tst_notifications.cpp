// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/desktop/DesktopNotifier.h"
#include "gui/desktop/SystemTray.h"
#include "gui/live/WatchList.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/NotificationService.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/SessionBus.h"
#include "tests/support/StatusNotifierWatcher.h"
#include "tests/support/TestFiles.h"
#include "tools/BasestationSimulator.h"

namespace {

// Mira, watched, comes onto /ladder-finals; Bob, not watched, comes too.
const QByteArray WithoutMira = statusReportOf({"/Lobby:ACE", "/ladder-finals:Oskar"}, "Live");
// Compared with WithoutMira, two members are new here: Mira in /ladder-finals and Bob in /Lobby.
// An update from one report to the other therefore counts 2 came in all, but only 1 of them
// watched.
const QByteArray WithMira = statusReportOf({"/Lobby:ACE,Bob", "/ladder-finals:Mira,Oskar"}, "Live");

// A service that announces "actions" gets buttons with its notifications;
// noActionsWhereTheServiceHasNone registers one with "body" alone.
const QStringList AllCapabilities{"actions", "body"};

// A name as a notification's sentence holds it: set apart for direction.
QString isolated(const char *name)
{
    // U+2068 (first strong isolate) and U+2069 (pop directional isolate) keep a name written right
    // to left from reordering the words around it. Comparisons must include both characters,
    // though they are invisible in a failure message.
    return QChar(0x2068) + QLatin1String(name) + QChar(0x2069);
}

// Each name is isolated by itself and the commas stay outside, so {"Mira", "Ann"} gives two
// isolated runs with ", " between them.
QString isolatedList(std::initializer_list<const char *> names)
{
    QStringList shown;
    for (const char *name : names)
        shown.append(isolated(name));
    return shown.join(QStringLiteral(", "));
}

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data slot if it has one, with
// init() before and cleanup() after every run. The bus is shared by all tests; the directory,
// programs, simulator, service and window belong to a single run. A test that expects
// notifications creates m_service before it calls startWindow(), so that the service is on the bus
// when the window starts.
class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void watchedMemberComes_data();
    void watchedMemberComes();
    void watchedMemberLeaves();
    void choosingTheNotificationShowsTheMember();
    void joinGameFromTheNotification();
    void joinGameFollowsTheButtonsRule_data();
    void joinGameFollowsTheButtonsRule();
    void joinChannelFromTheNotification();
    void noActionsWhereTheServiceHasNone();
    void withoutAServiceTheStatusBarTells_data();
    void withoutAServiceTheStatusBarTells();
    void watchCountsCallsignsOnTheBasestation_data();
    void watchCountsCallsignsOnTheBasestation();
    void anotherBasestationStartsTheWatchAfresh();
    void manyChangesGiveOneNotificationEach();
    void withoutABusTheStatusBarTells();
    void keepInTheTrayFollowsThePanel();

private:
    // Returns once the first refresh is finished. The watch takes that first report as its
    // starting point, so only the second and later reports can lead to a notification.
    void startWindow(const QList<QByteArray> &reports, const QByteArray &extraSettings);
    // Gives the oldest notification received, waiting up to ten seconds if there is none yet.
    // m_service must exist.
    NotificationService::Notification waitForNotification();

    // Declared first and so destroyed last; cleanup() leaves it alone, as the later tests need the
    // same bus.
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir, so it is only good until cleanup() removes the directory.
    QString m_settingsPath;
    std::unique_ptr<RecordingProgram> m_game;
    std::unique_ptr<RecordingProgram> m_voiceClient;
    // Stays null in the tests where nobody on the bus shows notifications.
    std::unique_ptr<NotificationService> m_service;
    std::unique_ptr<BasestationSimulator> m_simulator;
    std::unique_ptr<MainWindow> m_window;
};

void TestNotifications::initTestCase()
{
    // One bus serves the whole run, because Qt keeps a process's session bus connection once it is
    // made: a new address for each test would go unnoticed.
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon did not start");
    // Before anything asks for the session bus: the program's own connection goes to ours.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestNotifications::init()
{
    // A fresh directory for each run keeps settings and recorded program starts from reaching the
    // next one.
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    // The game lies outside the PATH set below, so it can be started only through the full path in
    // the settings' join command.
    m_game = std::make_unique<RecordingProgram>(m_dir->filePath(QStringLiteral("games/arena")));
    m_voiceClient =
        std::make_unique<RecordingProgram>(m_dir->filePath(QStringLiteral("bin/quillet")));
    // The voice client is found on PATH, and nowhere else.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    // The test's own bin directory comes first, so its quillet is found before one installed on
    // the machine.
    qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("bin"))) + ":/usr/bin:/bin");
    m_simulator = std::make_unique<BasestationSimulator>();
    // Port 0 lets the system pick a free port; the window is told which one through port().
    QVERIFY(m_simulator->listen(QHostAddress::LocalHost, 0));
}

void TestNotifications::cleanup()
{
    // The window goes first, as it is the one that uses the service, the simulator and the
    // programs. The directory goes last, since the settings file and both programs lie in it.
    m_window.reset();
    m_service.reset();
    m_simulator.reset();
    m_game.reset();
    m_voiceClient.reset();
    m_dir.reset();
}

void TestNotifications::startWindow(const QList<QByteArray> &reports,
                                    const QByteArray &extraSettings)
{
    // The text ends inside the [watch] section on purpose. extraSettings can go on with that list,
    // as "1=Ann\n" does, or open a section of its own, as "[auto-refresh]\n" does. The %1 in the
    // join options is replaced by the player's address when the game starts.
    const QByteArray settings = "[host]\naddress=127.0.0.1\n[programs]\n0=Arena\n"
                                "[join-commands]\n0=" +
                                QFile::encodeName(m_game->path()) +
                                "\n[join-options]\n0=-connect %1\n[watch]\n0=Mira\n" +
                                extraSettings;
    QVERIFY(writeFileBytes(m_settingsPath, settings));
    // Each refresh is answered with the next report in the list, so the order of the list is the
    // story the test tells.
    m_simulator->setStatusReports(reports);
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    // The port must be set before show(), because showing the window starts the first refresh. The
    // spy is set up before it too, so that the end of that refresh can't be missed.
    m_window->setBasestationPort(m_simulator->port());
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
}

NotificationService::Notification TestNotifications::waitForNotification()
{
    // The notification may have arrived before this call, and a spy made now would not see it; so
    // the list is looked at first and the wait happens only when it is empty.
    if (m_service->notifications().isEmpty()) {
        QSignalSpy notified(m_service.get(), &NotificationService::notified);
        notified.wait(10000);
    }
    // If nothing came in time, this gives a notification with id 0 and empty fields, so the
    // caller's comparison fails instead of reading past the end of the list.
    return m_service->notifications().value(0, {0, {}, {}, {}, {}});
}

void TestNotifications::watchedMemberComes_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("automatic refresh") << true;
    QTest::newRow("refresh command") << false;
}

void TestNotifications::watchedMemberComes()
{
    QFETCH(bool, automatic);
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    QVERIFY(m_service->isRegistered());
    // The first report sets the starting point and the second brings Mira. In the automatic row
    // the timer fetches the second; in the other row the refresh action does.
    startWindow({WithoutMira, WithMira},
                automatic ? "[auto-refresh]\nenabled=1\ninterval=1\n" : "");
    if (!automatic)
        m_window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();

    const NotificationService::Notification notification = waitForNotification();
    QCOMPARE(notification.body,
             isolated("Mira") + QStringLiteral(" is on ") + isolated("/ladder-finals"));
    QCOMPARE(notification.appName, QStringLiteral("TarnbyTool"));
    QCOMPARE(notification.summary, QStringLiteral("TarnbyTool"));
    // No game is chosen: joining the channel is all there is to offer.
    QCOMPARE(notification.actions,
             (QStringList{"default", "Show", "join-channel", "Join Channel"}));
    // Bob is not watched, and the first report was no arrival.
    QCOMPARE(m_service->notifications().size(), 1);
}

void TestNotifications::watchedMemberLeaves()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    startWindow({WithMira, WithoutMira}, "[auto-refresh]\nenabled=1\ninterval=1\n");
    const NotificationService::Notification notification = waitForNotification();
    QCOMPARE(notification.body,
             isolated("Mira") + QStringLiteral(" left ") + isolated("/ladder-finals"));
    // Mira is gone from the basestation, so neither a game nor a channel is there to join, and
    // only Show remains.
    QCOMPARE(notification.actions, (QStringList{"default", "Show"}));
}

void TestNotifications::choosingTheNotificationShowsTheMember()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    startWindow({WithoutMira, WithMira}, "[auto-refresh]\nenabled=1\ninterval=1\n");
    const uint id = waitForNotification().id;
    // An id of 0 is what waitForNotification() gives when it timed out; a notification service
    // never hands it out.
    QVERIFY(id);
    auto *tree = ShownTree::of(*m_window);
    // Minimized first, so that the last check proves that the action brought the window back.
    m_window->showMinimized();
    m_service->invoke(id, QStringLiteral("default"));
    // The action travels over the bus and arrives later, hence the retry. Until then there may be
    // no current item, so the pointer is tested before its text is read.
    QTRY_VERIFY(tree->currentItem() && tree->currentItem()->text(0) == QLatin1String("Mira"));
    QCOMPARE(tree->currentItem()->parent()->text(0), QStringLiteral("/ladder-finals"));
    QVERIFY(!m_window->isMinimized());
}

void TestNotifications::joinGameFromTheNotification()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    startWindow({WithoutMira, WithMira}, "[auto-refresh]\nenabled=1\ninterval=1\n");
    // The game must be chosen after the first refresh and before the second report arrives, as the
    // actions are settled when the notification is sent.
    m_window->findChild<QComboBox *>(QStringLiteral("gameBox"))->setCurrentIndex(0);

    const NotificationService::Notification notification = waitForNotification();
    QCOMPARE(notification.actions, (QStringList{"default", "Show", "join-game", "Join Game",
                                                "join-channel", "Join Channel"}));
    m_service->invoke(notification.id, QStringLiteral("join-game"));
    // Looked up, then started as the Join Game button starts it.
    const auto arguments = m_game->waitForArguments();
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{"-connect", "192.0.2.150"}));
    // The window gets out of the way only after the game has started, so this is retried.
    QTRY_VERIFY(m_window->isMinimized());
}

void TestNotifications::joinGameFollowsTheButtonsRule_data()
{
    QTest::addColumn<bool>("chosenFirst");
    QTest::newRow("game without a join command chosen before") << true;
    QTest::newRow("game without a join command chosen after the notification") << false;
}

// A join command "null" is no command: the notification offers Join Game as the button would
// be on, and a Join Game that cannot start says why.
void TestNotifications::joinGameFollowsTheButtonsRule()
{
    QFETCH(bool, chosenFirst);
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    // Written here instead of through startWindow(), because a second game needs entries in the
    // [programs] and [join-commands] sections, which startWindow() has already closed when
    // extraSettings begins.
    const QByteArray settings = "[host]\naddress=127.0.0.1\n[programs]\n0=Arena\n1=Nulled\n"
                                "[join-commands]\n0=" +
                                QFile::encodeName(m_game->path()) +
                                "\n1=null\n[watch]\n0=Mira\n"
                                "[auto-refresh]\nenabled=1\ninterval=1\n";
    QVERIFY(writeFileBytes(m_settingsPath, settings));
    m_simulator->setStatusReports({WithoutMira, WithMira});
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    m_window->setBasestationPort(m_simulator->port());
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
    auto *games = m_window->findChild<QComboBox *>(QStringLiteral("gameBox"));
    // Index 1 is Nulled, which has no join command, so no join-game is offered; index 0 is Arena,
    // which has one, so it is.
    games->setCurrentIndex(chosenFirst ? 1 : 0);

    const NotificationService::Notification notification = waitForNotification();
    QCOMPARE(notification.actions.contains(QStringLiteral("join-game")), !chosenFirst);
    if (chosenFirst)
        return;
    // The choice changes while the notification is already showing. Join Game goes by the game
    // chosen when it is pressed, so the status bar names Nulled, and Arena's program must not have
    // run.
    games->setCurrentIndex(1);
    m_service->invoke(notification.id, QStringLiteral("join-game"));
    auto *statusBar = m_window->findChild<QStatusBar *>(QStringLiteral("mainStatusBar"));
    QTRY_VERIFY2(statusBar->currentMessage().contains(QStringLiteral("Nulled")),
                 qPrintable(statusBar->currentMessage()));
    QVERIFY(!m_game->hasRun());
    QVERIFY(!m_window->isMinimized());
}

void TestNotifications::joinChannelFromTheNotification()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    startWindow({WithoutMira, WithMira}, "[auto-refresh]\nenabled=1\ninterval=1\n");
    m_service->invoke(waitForNotification().id, QStringLiteral("join-channel"));
    const auto arguments = m_voiceClient->waitForArguments();
    QVERIFY(arguments);
    // The channel name, with its leading slash, follows the host address directly, and the two
    // together are a single argument.
    QCOMPARE(*arguments, (QStringList{"/join1", "127.0.0.1/ladder-finals"}));
    QVERIFY(!m_game->hasRun());
}

void TestNotifications::noActionsWhereTheServiceHasNone()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), QStringList{"body"});
    startWindow({WithoutMira, WithMira}, "[auto-refresh]\nenabled=1\ninterval=1\n");
    // With a game chosen, a service with "actions" would get Show, Join Game and Join Channel.
    // Here the list must be empty, without even the "default" entry, while the body stays the
    // same.
    m_window->findChild<QComboBox *>(QStringLiteral("gameBox"))->setCurrentIndex(0);
    const NotificationService::Notification notification = waitForNotification();
    QCOMPARE(notification.body,
             isolated("Mira") + QStringLiteral(" is on ") + isolated("/ladder-finals"));
    QCOMPARE(notification.actions, QStringList());
}

void TestNotifications::withoutAServiceTheStatusBarTells_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("message");
    // Bob and Mira make the 2 who came; Mira alone makes the 1 watched. An automatic update writes
    // its own summary with the time, and the watch's part is added after it, while the refresh
    // command leaves the watch's part alone. The anchors make sure nothing else is shown.
    QTest::newRow("automatic refresh")
        << true
        << QStringLiteral("^2 came, 0 left, \\d\\d:\\d\\d:\\d\\d; watched: 1 came, 0 left$");
    QTest::newRow("refresh command") << false << QStringLiteral("^watched: 1 came, 0 left$");
}

void TestNotifications::withoutAServiceTheStatusBarTells()
{
    QFETCH(bool, automatic);
    QFETCH(QString, message);
    // The bus runs, but nobody there shows notifications (and the offscreen desktop has no tray).
    startWindow({WithoutMira, WithMira},
                automatic ? "[auto-refresh]\nenabled=1\ninterval=1\n" : "");
    // Nothing is lost by setting up the spy this late, since the first report delivers nothing.
    QSignalSpy delivered(m_window->watchList()->notifier(), &DesktopNotifier::delivered);
    if (!automatic)
        m_window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(delivered.wait(10000));
    // The signal's second argument names the way the message took.
    QCOMPARE(delivered.first().at(1).toString(), QStringLiteral("status bar"));
    // The update's own summary stays, with what the watch found.
    const QString shown = m_window->statusBar()->currentMessage();
    QVERIFY2(QRegularExpression(message).match(shown).hasMatch(), qPrintable(shown));
}

void TestNotifications::watchCountsCallsignsOnTheBasestation_data()
{
    // The watch follows the callsign, not each membership of a channel. In the first row the
    // second report drops Mira from /Lobby only, so she is still on the basestation and nothing is
    // told; the third report drops her altogether.
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QString>("firstNotification");
    // Each ends with Mira gone, which is the first thing to tell: from the first channel she was
    // in.
    QTest::newRow("in two channels, leaves one")
        << QList<QByteArray>{statusReportOf({"/Lobby:Mira", "/ladder-finals:Mira,Oskar"}),
                             statusReportOf({"/Lobby:ACE", "/ladder-finals:Mira,Oskar"}),
                             statusReportOf({"/Lobby:ACE", "/ladder-finals:Oskar"})}
        << isolated("Mira") + QStringLiteral(" left ") + isolated("/ladder-finals");
    // Gone from one channel and new in another within one update is neither leaving nor coming.
    // The notification names /ladder-finals, where the report before her leaving had her.
    QTest::newRow("moves to another channel")
        << QList<QByteArray>{statusReportOf({"/Lobby:Mira", "/ladder-finals:Oskar"}),
                             statusReportOf({"/Lobby:ACE", "/ladder-finals:Mira,Oskar"}),
                             statusReportOf({"/Lobby:ACE", "/ladder-finals:Oskar"})}
        << isolated("Mira") + QStringLiteral(" left ") + isolated("/ladder-finals");
    // The second report has Mira in both channels, so the one listed first, /Lobby, is named when
    // she leaves.
    QTest::newRow("comes into a second channel")
        << QList<QByteArray>{statusReportOf({"/Lobby:ACE", "/ladder-finals:Mira"}),
                             statusReportOf({"/Lobby:Mira", "/ladder-finals:Mira"}),
                             statusReportOf({"/Lobby:ACE", "/ladder-finals:Oskar"})}
        << isolated("Mira") + QStringLiteral(" left ") + isolated("/Lobby");
}

void TestNotifications::watchCountsCallsignsOnTheBasestation()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QString, firstNotification);
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    startWindow(reports, "[auto-refresh]\nenabled=1\ninterval=1\n");
    // Comparing the first notification is enough: one sent by mistake for the second report would
    // come before it and fail here.
    QCOMPARE(waitForNotification().body, firstNotification);
}

void TestNotifications::anotherBasestationStartsTheWatchAfresh()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    // Mira is on the first basestation, not on the second, and then comes there.
    startWindow({WithMira, WithoutMira, WithMira}, "");
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    // The same simulator answers under this name, but the address is a different text, and that
    // makes it another basestation for the watch.
    m_window->settings().setBasestationAddress(QStringLiteral("localhost"));
    m_window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(finished.wait(10000));
    // The refresh before this one became the new starting point, so Mira's absence there was no
    // leaving. Had the old watch gone on, the first notification would say that she left.
    m_window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(waitForNotification().body,
             isolated("Mira") + QStringLiteral(" is on ") + isolated("/ladder-finals"));
}

void TestNotifications::manyChangesGiveOneNotificationEach()
{
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    startWindow({WithoutMira,
                 statusReportOf({"/Lobby:ACE,Ann,Bob", "/ladder-finals:Mira,Oskar,Ben"}, "Live")},
                // More of the watch list, which the settings end with.
                "1=Ann\n2=Ben\n[auto-refresh]\nenabled=1\ninterval=1\n");
    // At least two, not exactly two, because the automatic refresh keeps running and may add more
    // before the check.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->notifications().size() >= 2, 10000);
    // In the order of the watch list; the next update takes them all away again.
    QCOMPARE(m_service->notifications().at(0).body,
             QStringLiteral("3 watched members came: ") + isolatedList({"Mira", "Ann", "Ben"}));
    QCOMPARE(m_service->notifications().at(1).body,
             QStringLiteral("3 watched members left: ") + isolatedList({"Mira", "Ann", "Ben"}));
}

void TestNotifications::withoutABusTheStatusBarTells()
{
    QStatusBar statusBar;
    // Nothing listens at this path, so the connection fails at once. It has a name of its own,
    // apart from the session bus connection, which would reach the running bus.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + m_dir->filePath(QStringLiteral("no-bus")),
        QStringLiteral("nowhere"));
    QVERIFY(!nowhere.isConnected());
    DesktopNotifier notifier(&statusBar, nowhere);
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.notify(QStringLiteral("Mira is on /ladder-finals"), {}, {});
    // Checked without waiting: with no connection the message goes to the status bar within
    // notify() itself.
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(statusBar.currentMessage(), QStringLiteral("Mira is on /ladder-finals"));
}

// The window's own tray follows the desktop's panel on the session bus: a panel that starts after
// the program makes Keep Running in the Tray available, and one that quits while the window is
// hidden in its tray brings the window back.
void TestNotifications::keepInTheTrayFollowsThePanel()
{
    // Only constructed here; the panel isn't on the bus until start(), so the window starts on a
    // desktop without one.
    StatusNotifierWatcher panel(m_bus->address());
    startWindow({WithoutMira}, {});
    auto *keep = m_window->findChild<QAction *>(QStringLiteral("keepInTrayAction"));
    auto *fileMenu = m_window->findChild<QMenu *>(QStringLiteral("fileMenu"));
    QVERIFY(keep && fileMenu);
    // Does what opening the File menu would do, without a menu popping up in the test.
    Q_EMIT fileMenu->aboutToShow();
    QVERIFY(!keep->isEnabled());

    QVERIFY(panel.start(true));
    // The action must become available by itself, as the menu is not opened a second time.
    QTRY_VERIFY_WITH_TIMEOUT(keep->isEnabled(), 10000);
    keep->trigger();
    // close() returns false because the window refuses the close and hides in its tray instead.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->systemTray()->isHidden());

    panel.stop();
    // Without the panel there is no icon left to bring the window back with, so it must return by
    // itself, and keeping it in the tray is no longer on offer.
    QTRY_VERIFY(m_window->isVisible());
    QVERIFY(!m_window->systemTray()->isHidden());
    QVERIFY(!keep->isEnabled());
}

// Creates the QApplication that the widgets need, then runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
