// SPDX-License-Identifier: GPL-3.0-or-later
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/panels/CreateChannelDialog.h"
#include "gui/settings/SettingsDialog.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/gui/WindowFixture.h"

namespace {

// Two channels: /Lobby with ACE and BOB, and /DEFAULT without members, so that there is a channel
// which can be joined only through its own node.
const QByteArray Report = statusReportOf({"/Lobby:ACE,BOB", "/DEFAULT:"});
// Only ACE has a detail reply, so lookUp() is meant for ACE; BOB serves as a member to select.
const QByteArray Detail = memberDetail("ACE", "192.0.2.7:2300");

} // namespace

// Game and voice client starts as the user reaches them in the main window.
class TestLaunchWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void joinGameStartsTheGameWithTheMemberAddress();
    void missingGameProgramLeavesTheWindow();
    void gameBoxFollowsTheChosenGame_data();
    void gameBoxFollowsTheChosenGame();
    void joinOnMemberJoinsItsChannel_data();
    void joinOnMemberJoinsItsChannel();
    void joinWithoutSelectionStartsNothing();
    void createChannelHandsOverTheTypedName();
    void noVoiceClientStartsNothing();

private:
    ShownNode node(const QString &channel, const QString &callsign = {}) const;
    void lookUp(const QString &callsign);
    void inSettingsDialog(const QStringList &steps);
    // Finds a widget of the current window by object name. The result is null if the name or the
    // type does not match, and it is valid only until cleanup().
    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    QTemporaryDir m_binDir;
    // Made once for all tests and emptied by init(), so a run recorded by one test is not taken
    // for a run in the next.
    std::unique_ptr<RecordingProgram> m_voiceClient;
    std::unique_ptr<WindowFixture> m_fixture;
    // Borrowed from m_fixture, which owns the window; set by init() and valid until cleanup().
    MainWindow *m_window = nullptr;
};

void TestLaunchWindow::initTestCase()
{
    // The voice client is found on PATH only: no desktop entry of this machine may interfere.
    qputenv("XDG_DATA_HOME", m_binDir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", m_binDir.filePath(QStringLiteral("data")).toLocal8Bit());
    // The test's folder comes first, so its quillet is found ahead of any other program of that
    // name.
    qputenv("PATH", m_binDir.path().toLocal8Bit() + ":/usr/bin:/bin");
    m_voiceClient =
        std::make_unique<RecordingProgram>(m_binDir.filePath(QStringLiteral("quillet")));
    QVERIFY(m_voiceClient->isValid());
}

// The detail reply is set before start(), so the server can already answer when the window begins
// to ask. The password is set last, since it goes into the settings of the window that start()
// provides.
void TestLaunchWindow::init()
{
    m_voiceClient->reset();
    m_fixture = std::make_unique<WindowFixture>();
    m_fixture->basestation().setResponse("/Lobby?opts=-D-R", Detail);
    QVERIFY(m_fixture->start({}, Report));
    m_window = &m_fixture->window();
    // The blank is there on purpose: the voice client is expected to receive this password as the
    // two arguments "s3cret" and "word".
    m_window->settings().setBasestationPassword(QStringLiteral("s3cret word"));
}

void TestLaunchWindow::cleanup()
{
    // Cleared before the fixture goes, so the pointer never outlives the window it points to.
    m_window = nullptr;
    m_fixture.reset();
}

// Searches by the text of the first column and returns the first match, or null if there is none.
// Without a callsign it returns the channel's own node: node("/DEFAULT") gives the channel, and
// node("/Lobby", "BOB") goes through the members of /Lobby until it meets BOB.
ShownNode TestLaunchWindow::node(const QString &channel, const QString &callsign) const
{
    auto *tree = ShownTree::of(*m_window);
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        ShownNode channelNode = tree->topLevelItem(c);
        if (channelNode->text(0) != channel)
            continue;
        if (callsign.isEmpty())
            return channelNode;
        for (int m = 0; m < channelNode->childCount(); ++m)
            if (channelNode->child(m)->text(0) == callsign)
                return channelNode->child(m);
    }
    return nullptr;
}

// Looks a member up with the mouse, as a user would, and returns once its address is shown. Tests
// call it before they check the join button, which stays disabled without an address.
void TestLaunchWindow::lookUp(const QString &callsign)
{
    auto *tree = ShownTree::of(*m_window);
    ShownNode member = node(QStringLiteral("/Lobby"), callsign);
    // A member inside a collapsed channel has no place on the screen, so its rectangle would give
    // no point to click.
    tree->expandItem(member->parent());
    const QPoint where = tree->visualItemRect(member).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, where);
    // The address comes with the server's reply, some time after the double click.
    QTRY_VERIFY(!child<QLineEdit>("memberAddressEdit")->text().isEmpty());
}

void TestLaunchWindow::joinGameStartsTheGameWithTheMemberAddress()
{
    // The blank in "the game" checks that a quoted command is kept together as one program.
    RecordingProgram game(m_fixture->filePath(QStringLiteral("games/the game")));
    Settings &settings = m_window->settings();
    // The "%1" in the command is filled in here with the path. The one in the options is left as
    // it is, for the launch to replace with the member's address.
    settings.games().append(Game{QStringLiteral("Arena"), QStringLiteral("\"%1\"").arg(game.path()),
                                 QStringLiteral("-connect %1"), QString(), QString()});

    lookUp(QStringLiteral("ACE"));
    QCOMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("192.0.2.7"));
    auto *join = child<QPushButton>("joinGameButton");
    // An address alone is not enough: no game is chosen yet, so the box stands at -1 and there is
    // nothing to join with.
    QVERIFY(!join->isEnabled());
    auto *games = child<QComboBox>("gameBox");
    games->setFocus();
    // Down moves the box from -1 to 0, a choice made by the user rather than set by the program.
    QTest::keyClick(games, Qt::Key_Down);
    QCOMPARE(games->currentIndex(), 0);
    QVERIFY(join->isEnabled());
    // This game has a join command but an empty host command, and each button follows its own.
    QVERIFY(!child<QPushButton>("hostGameButton")->isEnabled());

    QTest::keyClicks(child<QLineEdit>("extraArgumentsEdit"), QStringLiteral("-name %1"));
    QTest::mouseClick(join, Qt::LeftButton);
    // The game's options come first and the extra arguments after them, with "%1" replaced in
    // both: "-connect %1" and "-name %1" give four arguments that hold the address twice.
    QCOMPARE(game.waitForArguments(), (QStringList{"-connect", "192.0.2.7", "-name", "192.0.2.7"}));
    QTRY_VERIFY(m_window->isMinimized());
}

void TestLaunchWindow::missingGameProgramLeavesTheWindow()
{
    Settings &settings = m_window->settings();
    // The same missing path serves as the join command and the host command, the second and fourth
    // fields.
    settings.games().append(Game{QStringLiteral("Gone"),
                                 m_fixture->filePath(QStringLiteral("missing")),
                                 {},
                                 m_fixture->filePath(QStringLiteral("missing")),
                                 {}});
    auto *games = child<QComboBox>("gameBox");
    games->setCurrentIndex(0);
    lookUp(QStringLiteral("ACE"));
    auto *host = child<QPushButton>("hostGameButton");
    // The button asks only for a command, not whether its program exists; that comes out at the
    // launch.
    QVERIFY(host->isEnabled());
    QTest::mouseClick(host, Qt::LeftButton);
    // Minimising would follow a successful start with some delay, so the window gets 200 ms to do
    // it wrongly.
    QTest::qWait(200);
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
}

// Opens options and acts there as the user does: "select N" clicks the Nth game, "name X" types
// X as its name, "clear join" empties its join command, any other step clicks the button of that
// name ("removeGameButton", "applyButton"). The last step closes the dialog.
void TestLaunchWindow::inSettingsDialog(const QStringList &steps)
{
    SettingsDialog *dialog = m_window->settingsDialog();
    // The steps are queued before the action is triggered at the end, because the trigger does not
    // return until the dialog is closed. They then run from the dialog's own event loop. The list
    // is captured by value, so the steps have their own copy.
    QTimer::singleShot(0, dialog, [dialog, steps] {
        QTRY_VERIFY(dialog->isVisible());
        auto *list = dialog->findChild<QTreeView *>(QStringLiteral("gameList"));
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("select "))) {
                // "select 1" gives row 1 through mid(7), and the click lands in the middle of that
                // row as the list shows it now. Rows count from 0 and move up after a removal.
                QTest::mouseClick(
                    list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(step.mid(7).toInt(), 0)).center());
            } else if (step.startsWith(QLatin1String("name "))) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("gameNameEdit"));
                // Selecting the old name first lets the typed one replace it instead of being
                // added to it.
                name->selectAll();
                QTest::keyClicks(name, step.mid(5));
            } else if (step == QLatin1String("clear join")) {
                dialog->findChild<QLineEdit *>(QStringLiteral("joinCommandEdit"))->clear();
            } else {
                QTest::mouseClick(dialog->findChild<QPushButton *>(step), Qt::LeftButton);
            }
        }
        QVERIFY(!dialog->isVisible());
    });
    m_window->findChild<QAction *>(QStringLiteral("optionsAction"))->trigger();
}

// "change" is a small script read by the test below, and the other columns are what the box and
// the two buttons must show afterwards. The rows set apart the game the user chose and the index
// it happens to have: a removal before it shifts the index, but must not change the choice.
void TestLaunchWindow::gameBoxFollowsTheChosenGame_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("shown"); // empty: the box shows no game
    QTest::addColumn<bool>("join");
    QTest::addColumn<bool>("host");

    // Games: "Both" (join and host), "Chosen" (join only), "HostOnly"; the user chose "Chosen".
    // "dialog:" and the steps taken in the options dialog (see inSettingsDialog).
    QTest::newRow("chosen game removed with -, then Cancel")
        << "dialog: select 1, removeGameButton, cancelButton"
        << "Chosen" << true << false;
    QTest::newRow("chosen game removed with -, then Apply")
        << "dialog: select 1, removeGameButton, applyButton, cancelButton"
        << "" << false << false;
    // "Both" leaves index 0, so "Chosen" moves from 1 to 0 and the box has to move with it. A box
    // that kept index 1 would show "HostOnly".
    QTest::newRow("game before it removed with -, then Apply")
        << "dialog: select 0, removeGameButton, applyButton, cancelButton"
        << "Chosen" << true << false;
    QTest::newRow("game after it removed with -, then Apply")
        << "dialog: select 2, removeGameButton, applyButton, cancelButton"
        << "Chosen" << true << false;
    QTest::newRow("chosen game renamed in the dialog, then Apply")
        << "dialog: select 1, name Renamed, applyButton, cancelButton"
        << "Renamed" << true << false;
    // Adding and removing in one go means that a comparison of the number of games before and
    // after cannot tell where "Chosen" went.
    QTest::newRow("games added and removed in the dialog, then Apply")
        << "dialog: addGameButton, select 0, removeGameButton, addGameButton, applyButton, "
           "cancelButton"
        << "Chosen" << true << false;
    // The same removal as above, but OK clears the choice where Apply keeps it.
    QTest::newRow("game before it removed with -, then OK: no game is chosen")
        << "dialog: select 0, removeGameButton, okButton"
        << "" << false << false;
    QTest::newRow("chosen game removed") << "remove 1"
                                         << "" << false << false;
    // There is no later game to move up into index 2 here, and the box must still show nothing
    // rather than fall back to "Chosen".
    QTest::newRow("last game removed while chosen") << "choose 2, remove 2"
                                                    << "" << false << false;
    QTest::newRow("game before it removed") << "remove 0"
                                            << "Chosen" << true << false;
    QTest::newRow("game after it removed") << "remove 2"
                                           << "Chosen" << true << false;
    QTest::newRow("game added") << "append"
                                << "Chosen" << true << false;
    // The replacement also has a host command, so the host button has to come on although the
    // index stays 1.
    QTest::newRow("chosen game renamed, host command added") << "rename 1"
                                                             << "Renamed" << true << true;
    // The game stays chosen without a join command; only its button goes off.
    QTest::newRow("join command emptied by Apply")
        << "dialog: select 1, clear join, applyButton, cancelButton"
        << "Chosen" << false << false;
    QTest::newRow("settings reloaded") << "reload"
                                       << "" << false << false;
}

void TestLaunchWindow::gameBoxFollowsTheChosenGame()
{
    QFETCH(QString, change);
    QFETCH(QString, shown);
    QFETCH(bool, join);
    QFETCH(bool, host);

    Settings &settings = m_window->settings();
    settings.games().append(Game{
        QStringLiteral("Both"), QStringLiteral("/bin/true"), {}, QStringLiteral("/bin/true"), {}});
    settings.games().append(
        Game{QStringLiteral("Chosen"), QStringLiteral("/bin/true"), {}, {}, {}});
    settings.games().append(
        Game{QStringLiteral("HostOnly"), {}, {}, QStringLiteral("/bin/true"), {}});
    // With an address known from here on, the state of the join button depends on the chosen game
    // alone.
    lookUp(QStringLiteral("ACE"));
    auto *games = child<QComboBox>("gameBox");
    auto *joinButton = child<QPushButton>("joinGameButton");
    auto *hostButton = child<QPushButton>("hostGameButton");
    games->setFocus();
    // Two presses take the box from -1 over "Both" to "Chosen" at index 1.
    QTest::keyClick(games, Qt::Key_Down);
    QTest::keyClick(games, Qt::Key_Down);
    QCOMPARE(games->currentText(), QStringLiteral("Chosen"));
    QVERIFY(joinButton->isEnabled());
    QVERIFY(!hostButton->isEnabled());

    if (change.startsWith(QLatin1String("dialog: "))) {
        // For "dialog: select 1, removeGameButton, cancelButton", mid(8) drops the prefix and the
        // split gives three steps. A comma with one blank therefore always separates steps and
        // cannot be part of a typed name.
        inSettingsDialog(change.mid(8).split(QStringLiteral(", ")));
    } else if (change == QLatin1String("choose 2, remove 2")) {
        QTest::keyClick(games, Qt::Key_Down);
        QCOMPARE(games->currentText(), QStringLiteral("HostOnly"));
        // This branch and those below change the settings directly, so the box has to follow the
        // list itself and not just the dialog's Apply.
        settings.games().removeAt(2);
    } else if (change.startsWith(QLatin1String("remove "))) {
        settings.games().removeAt(change.mid(7).toInt());
    } else if (change == QLatin1String("append")) {
        settings.games().append(Game{QStringLiteral("NewCommand"), {}, {}, {}, {}});
    } else if (change == QLatin1String("rename 1")) {
        settings.games().replace(1, Game{QStringLiteral("Renamed"),
                                         QStringLiteral("/bin/true"),
                                         {},
                                         QStringLiteral("/bin/true"),
                                         {}});
    } else if (change == QLatin1String("reload")) {
        m_window->loadSettings();
    }

    // Nothing is waited for, so the box and buttons have to be up to date as soon as the change
    // returns.
    QCOMPARE(games->currentText(), shown);
    // Index and text must agree: -1 exactly when no game is shown.
    QCOMPARE(games->currentIndex() == -1, shown.isEmpty());
    // The index is used to look the game up in the settings, so it has to name the same game there
    // as the text in the box.
    if (!shown.isEmpty())
        QCOMPARE(settings.gameName(games->currentIndex()), shown);
    QCOMPARE(joinButton->isEnabled(), join);
    QCOMPARE(hostButton->isEnabled(), host);
}

void TestLaunchWindow::joinOnMemberJoinsItsChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("member of /Lobby")
        << "/Lobby"
        << "BOB" << QStringList{"/join1", "127.0.0.1/Lobby", "s3cret", "word"};
    // An empty member makes node() return the channel itself, so this row joins from the channel's
    // node.
    QTest::newRow("channel /DEFAULT")
        << "/DEFAULT"
        << "" << QStringList{"/join1", "127.0.0.1/", "s3cret", "word"};
}

void TestLaunchWindow::joinOnMemberJoinsItsChannel()
{
    QFETCH(QString, channel);
    QFETCH(QString, member);
    QFETCH(QStringList, arguments);
    auto *tree = ShownTree::of(*m_window);
    tree->setCurrentItem(node(channel, member));
    m_window->findChild<QAction *>(QStringLiteral("joinAction"))->trigger();
    QCOMPARE(m_voiceClient->waitForArguments(), arguments);
    // Joining from BOB moves the selection up to /Lobby; for /DEFAULT the channel was selected
    // already and stays so.
    QCOMPARE(tree->currentItem(), node(channel));
}

void TestLaunchWindow::joinWithoutSelectionStartsNothing()
{
    // Clears whatever the window may have selected, so the action has no channel to take.
    ShownTree::of(*m_window)->setCurrentItem(nullptr);
    m_window->findChild<QAction *>(QStringLiteral("joinAction"))->trigger();
    QVERIFY(!m_voiceClient->hasRun(500));
}

void TestLaunchWindow::createChannelHandsOverTheTypedName()
{
    CreateChannelDialog *dialog = m_window->createChannelDialog();
    // Queued before the trigger for the same reason as in inSettingsDialog: the dialog is handled
    // while the action is still running.
    QTimer::singleShot(0, dialog, [dialog] {
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("channelNameEdit")),
                         QStringLiteral("/x"));
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    m_window->findChild<QAction *>(QStringLiteral("createChannelAction"))->trigger();
    QCOMPARE(m_voiceClient->waitForArguments(),
             (QStringList{"/join1", "127.0.0.1//x", "s3cret", "word"}));
}

void TestLaunchWindow::noVoiceClientStartsNothing()
{
    QFile::rename(m_voiceClient->path(), m_voiceClient->path() + QStringLiteral(".away"));
    // The other tests share this voice client, so its name is put back even when a check below
    // fails and leaves the function early.
    auto restore = qScopeGuard([this] {
        QFile::rename(m_voiceClient->path() + QStringLiteral(".away"), m_voiceClient->path());
    });
    // A channel is selected, so the missing client is the only thing that can keep the join from
    // starting.
    ShownTree::of(*m_window)->setCurrentItem(node(QStringLiteral("/Lobby")));
    m_window->findChild<QAction *>(QStringLiteral("joinAction"))->trigger();
    QVERIFY(!m_voiceClient->hasRun(300));
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestLaunchWindow)
#include "tst_launchwindow.moc"
