// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>

#include "core/radar/FavouriteChecker.h"
#include "gui/MainWindow.h"
#include "gui/desktop/SystemTray.h"
#include "gui/radar/RadarPart.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/IsolatedText.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/NotificationService.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"

namespace {

// Checks what is told on the desktop and in the tray when watched friends turn up on a favourite,
// using a MainWindow, a D-Bus session bus started for the test, a notification service on that bus
// and two loopback basestations. The bus is started once and put in the environment before any
// window exists; the rest is made anew for each test. startWindow() returns only when the window's
// refresh and the favourite's first check are both done. Most tests then change a basestation's
// report, cause a check or a refresh, and read the notification or the tooltip that follows.
const QStringList AllCapabilities{"actions", "body"};

} // namespace

// Watched friends coming to a favourite that the window does not show, told on the desktop.
class TestFriendRadar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test, while init() and cleanup() run around each test and also
    // around each data row.
    void initTestCase();
    void init();
    void cleanup();
    void friendsComingToAFavouriteAreToldOnce_data();
    void friendsComingToAFavouriteAreToldOnce();
    void showSwitchesToTheFavouriteAndSelectsTheFriend();
    void theShownBasestationIsLeftToTheWatchList();
    void theTrayTellsWhereFriendsAre();
    void theQuietRulesAreChosenInADialog();

private:
    void startWindow(const QByteArray &settings);
    // Asks for the favourite's check now and waits for it.
    void checkAgain(const QString &address);
    // Gives the notification numbered by count, starting from 1, and not merely the latest one.
    NotificationService::Notification waitForNotification(int count = 1);

    // Not reset in cleanup(): the environment holds its address for the whole run, and the service
    // of each test joins it.
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
    std::unique_ptr<NotificationService> m_service;
    std::unique_ptr<LoopbackBasestation> m_shown;
    std::unique_ptr<LoopbackBasestation> m_ladder;
    std::unique_ptr<MainWindow> m_window;
};

void TestFriendRadar::initTestCase()
{
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon did not start");
    // Qt opens its shared session bus connection at first use and then keeps it, so the address
    // has to be set before anything in the process asks for that bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestFriendRadar::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    // Registered before the window is made, so the window finds a notification service from the
    // start.
    m_service = std::make_unique<NotificationService>(m_bus->address(), AllCapabilities);
    QVERIFY(m_service->isRegistered());
    m_shown = std::make_unique<LoopbackBasestation>();
    m_shown->setResponse(StatusPath, statusReportOf({"/Lobby:Ace"}, "Home"));
    m_ladder = std::make_unique<LoopbackBasestation>();
    // Only Ace is here at first, and Ace is not on the watch list, so a friend in a later report
    // is a newcomer.
    m_ladder->setResponse(StatusPath, statusReportOf({"/Lobby:Ace"}, "Ladder Night"));
}

void TestFriendRadar::cleanup()
{
    // The window is the one using the service, the basestations and the settings file, so it goes
    // before them.
    m_window.reset();
    m_service.reset();
    m_shown.reset();
    m_ladder.reset();
    m_dir.reset();
}

void TestFriendRadar::startWindow(const QByteArray &settings)
{
    // The text ends inside [favourites], so the given settings can go on with a bare "1=address"
    // line to add a second favourite.
    QVERIFY(writeFileBytes(m_settingsPath, "[watch]\n0=Mira\n1=Jon\n[favourites]\n0=" +
                                               favouriteAddressOf(*m_ladder).toUtf8() + "\n" +
                                               settings));
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    m_window->setBasestationPort(m_shown->port());
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(waitForSignals(finished));
    FavouriteChecker &checker = m_window->radarPart()->checker();
    // Without this wait, a report changed by the test could be the first one the checker ever
    // sees, and there would be no earlier state for a friend to come into.
    QTRY_COMPARE(checker.status(favouriteAddressOf(*m_ladder)).state, FavouriteStatus::State::Up);
}

void TestFriendRadar::checkAgain(const QString &address)
{
    FavouriteChecker &checker = m_window->radarPart()->checker();
    // Made before the check is asked for, so its end cannot be missed.
    QSignalSpy checked(&checker, &FavouriteChecker::checked);
    checker.checkNow(address);
    QVERIFY(waitForSignals(checked));
}

NotificationService::Notification TestFriendRadar::waitForNotification(int count)
{
    if (m_service->notifications().size() < count) {
        QSignalSpy notified(m_service.get(), &NotificationService::notified);
        // Counted from here: one may have come meanwhile, so the count is asked again.
        if (m_service->notifications().size() < count)
            (void)waitForSignals(notified, count - int(m_service->notifications().size()), 10000);
    }
    // If none came in time this gives an entry with id 0 and empty texts, so the caller's own
    // comparison fails instead of an index going out of range.
    return m_service->notifications().value(count - 1, {0, {}, {}, {}, {}});
}

void TestFriendRadar::friendsComingToAFavouriteAreToldOnce_data()
{
    QTest::addColumn<QStringList>("comers");
    QTest::addColumn<QString>("body");
    // Square brackets mark the names that isolatedNames() sets apart. Ace comes along in both rows
    // but is not watched, so the sentence leaves Ace out.
    QTest::newRow("one") << QStringList{"/ladder-finals:Mira,Ace"}
                         << "[Mira] came to [/ladder-finals] on [Ladder Night]";
    // Two friends in different channels share one notification, which names the basestation but no
    // channel.
    QTest::newRow("two in one check") << QStringList{"/ladder-finals:Mira", "/Lobby:Jon,Ace"}
                                      << "[Mira] and [Jon] came to [Ladder Night]";
}

void TestFriendRadar::friendsComingToAFavouriteAreToldOnce()
{
    QFETCH(QStringList, comers);
    QFETCH(QString, body);
    startWindow({});
    // The first check has already found Ace there, and that alone must tell nothing.
    QVERIFY(m_service->notifications().isEmpty());

    m_ladder->setResponse(StatusPath, statusReportOf(comers, "Ladder Night"));
    checkAgain(favouriteAddressOf(*m_ladder));
    const NotificationService::Notification told = waitForNotification();
    // The sentence is the body, as every notification of ours has it.
    QCOMPARE(told.body, isolatedNames(body));
    // No game with a join command is chosen: Show alone.
    QCOMPARE(told.actions, (QStringList{"default", "Show"}));

    // Still there at the next check: nothing more to tell.
    checkAgain(favouriteAddressOf(*m_ladder));
    // Time for a second notification to arrive, so that the count of 1 below means it was not
    // sent.
    QTest::qWait(300);
    QCOMPARE(m_service->notifications().size(), 1);
}

void TestFriendRadar::showSwitchesToTheFavouriteAndSelectsTheFriend()
{
    startWindow({});
    m_ladder->setResponse(StatusPath,
                          statusReportOf({"/Lobby:Ace", "/ladder-finals:Mira"}, "Ladder Night"));
    checkAgain(favouriteAddressOf(*m_ladder));
    const uint id = waitForNotification().id;
    // An id of 0 is what waitForNotification() gives when nothing came.
    QVERIFY(id);
    // Taken after the check, so the single further connection expected below is the window's fetch
    // when it switches.
    const int asked = m_ladder->connectionCount();
    // Minimized so that the last line can show that the notification's action brings the window
    // back.
    m_window->showMinimized();
    // Actions are listed as pairs of key and label, so "default" is the key that goes with "Show".
    m_service->invoke(id, QStringLiteral("default"));
    auto *tree = ShownTree::of(*m_window);
    // The tree is filled only once the new report is in, and may have no current item until then,
    // so null is checked on each try.
    QTRY_VERIFY(tree->currentItem() && tree->currentItem()->text(0) == QLatin1String("Mira"));
    QCOMPARE(tree->currentItem()->parent()->text(0), QStringLiteral("/ladder-finals"));
    QCOMPARE(m_ladder->connectionCount(), asked + 1);
    QCOMPARE(m_window->findChild<QLabel *>("serverNameLabel")->text(),
             QStringLiteral("Ladder Night"));
    QVERIFY(!m_window->isMinimized());
}

void TestFriendRadar::theShownBasestationIsLeftToTheWatchList()
{
    // The window shows Home, which is a favourite too.
    QVERIFY(writeFileBytes(m_settingsPath, {}));
    // Continues the [favourites] section, which then holds the ladder basestation as 0 and the
    // window's own as 1.
    startWindow("1=" + favouriteAddressOf(*m_shown).toUtf8() + "\n");
    m_shown->setResponse(StatusPath, statusReportOf({"/Lobby:Ace,Mira"}, "Home"));
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    // Uses the window's own refresh and not checkAgain(), because the friend has to arrive by the
    // report that the watch list reads.
    m_window->findChild<QAction *>("refreshAction")->trigger();
    QVERIFY(waitForSignals(finished));
    // The watch list tells, in its own words; the radar adds nothing.
    const NotificationService::Notification told = waitForNotification();
    QCOMPARE(told.body, isolatedNames(QStringLiteral("[Mira] is on [/Lobby]")));
    // A notification from the radar could come later than the watch list's, so the count is taken
    // after a pause.
    QTest::qWait(500);
    QCOMPARE(m_service->notifications().size(), 1);
}

void TestFriendRadar::theTrayTellsWhereFriendsAre()
{
    // Set before the window starts, so that the favourite's first check already finds both
    // friends.
    m_ladder->setResponse(
        StatusPath, statusReportOf({"/Lobby:Ace,Jon", "/ladder-finals:Mira"}, "Ladder Night"));
    startWindow({});
    // The tooltip is rich text that shows the sentence, each name set apart for direction.
    const auto shown = [this] {
        QTextDocument document;
        document.setHtml(m_window->systemTray()->toolTip());
        return document.toPlainText();
    };
    // Home's single member is Ace. Jon stands before Mira although the watch list has them the
    // other way round.
    QTRY_COMPARE(shown(), isolatedNames(
                              QStringLiteral("[Home]: 1 member\n[Jon], [Mira] on [Ladder Night]")));

    QMenu *favourites = m_window->findChild<QMenu *>("trayFavouritesMenu");
    QVERIFY(favourites);
    QVERIFY(m_window->systemTray()->menu()->actions().contains(favourites->menuAction()));
    QVERIFY(favourites->menuAction()->isVisible());
    // The entries are read only after this signal, which the menu would send when it opens.
    Q_EMIT favourites->aboutToShow();
    QCOMPARE(favourites->actions().size(), 1);
    // The number counts all members, Ace, Jon and Mira, and not only the two friends.
    QCOMPARE(favourites->actions().at(0)->text(), QStringLiteral("Ladder Night (3)"));
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    favourites->actions().at(0)->trigger();
    QVERIFY(waitForSignals(finished));
    QCOMPARE(m_window->findChild<QLabel *>("serverNameLabel")->text(),
             QStringLiteral("Ladder Night"));

    // They leave: the tooltip says the basestation alone again.
    m_ladder->setResponse(StatusPath, statusReportOf({"/Lobby:Ace"}, "Ladder Night"));
    QSignalSpy again(m_window.get(), &MainWindow::refreshFinished);
    // The window shows the ladder basestation by now, so this refresh fetches the changed report,
    // and the tooltip's first line is about Ladder Night.
    m_window->findChild<QAction *>("refreshAction")->trigger();
    QVERIFY(waitForSignals(again));
    QTRY_COMPARE(shown(), isolatedNames(QStringLiteral("[Ladder Night]: 1 member")));
}

void TestFriendRadar::theQuietRulesAreChosenInADialog()
{
    startWindow({});
    QAction *open = m_window->findChild<QAction *>("friendAlertsAction");
    QVERIFY(open);
    QVERIFY(m_window->findChild<QMenu *>("serverMenu")->actions().contains(open));
    // Set at the end of the checks in the callback. A QVERIFY that fails in there leaves only the
    // callback, so this tells the test whether it ran through.
    bool seen = false;
    // Queued before the action is triggered, because the dialog's own event loop runs inside
    // trigger() and is what calls this.
    QTimer::singleShot(0, m_window.get(), [&seen] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Off at first, and the defaults the user would start from.
        QVERIFY(!dialog->findChild<QCheckBox *>("quietHoursCheck")->isChecked());
        QVERIFY(!dialog->findChild<QTimeEdit *>("quietFromEdit")->isEnabled());
        QVERIFY(!dialog->findChild<QCheckBox *>("gatheringCheck")->isChecked());
        QCOMPARE(dialog->findChild<QSpinBox *>("rejoinMinutesSpin")->value(), 3);
        // Ticked before the times are set, since the time edits are disabled while it is off.
        dialog->findChild<QCheckBox *>("quietHoursCheck")->setChecked(true);
        dialog->findChild<QTimeEdit *>("quietFromEdit")->setTime(QTime(22, 30));
        dialog->findChild<QTimeEdit *>("quietToEdit")->setTime(QTime(7, 0));
        dialog->findChild<QCheckBox *>("gatheringCheck")->setChecked(true);
        dialog->findChild<QSpinBox *>("gatheringSpin")->setValue(4);
        dialog->findChild<QSpinBox *>("rejoinMinutesSpin")->setValue(5);
        seen = true;
        dialog->accept();
    });
    open->trigger();
    QVERIFY(seen);

    // The rules are checked twice: here as the running radar holds them, and below as they were
    // written to the file.
    const FriendAlerts::Rules rules = m_window->radarPart()->alertRules();
    QCOMPARE(rules.rejoinMinutes, 5);
    // The quiet time runs past midnight, from 22:30 to 07:00, and both ends have to be kept as
    // entered.
    QCOMPARE(rules.quietFrom, std::optional<QTime>(QTime(22, 30)));
    QCOMPARE(rules.quietTo, std::optional<QTime>(QTime(7, 0)));
    QCOMPARE(rules.gatheringSize, 4);
    const QByteArray file = readFileBytes(m_settingsPath);
    QVERIFY2(file.contains("quiet-hours=22:30-07:00\n") && file.contains("gathering=4\n") &&
                 file.contains("rejoin-minutes=5\n"),
             file.constData());
    // The favourites stay as they were.
    QVERIFY(file.contains("0=" + favouriteAddressOf(*m_ladder).toUtf8()));

    // Cancel changes nothing; quiet hours turned off take their key out.
    QTimer::singleShot(0, m_window.get(), [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // The dialog opens with the value accepted before, so it starts from the rules in force.
        QCOMPARE(dialog->findChild<QSpinBox *>("gatheringSpin")->value(), 4);
        dialog->findChild<QCheckBox *>("quietHoursCheck")->setChecked(false);
        dialog->reject();
    });
    open->trigger();
    // The whole file is compared, so a cancelled dialog may not even rewrite it differently.
    QCOMPARE(readFileBytes(m_settingsPath), file);
    QTimer::singleShot(0, m_window.get(), [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QCheckBox *>("quietHoursCheck")->setChecked(false);
        dialog->accept();
    });
    open->trigger();
    // Turning quiet hours off removes the key and leaves the rule without a start time, instead of
    // storing an empty span.
    QVERIFY(!readFileBytes(m_settingsPath).contains("quiet-hours"));
    QVERIFY(!m_window->radarPart()->alertRules().quietFrom);
}

QTEST_MAIN(TestFriendRadar)
#include "tst_friendradar.moc"
