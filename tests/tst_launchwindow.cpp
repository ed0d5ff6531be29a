#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/tarnbyToolUnit.h"
#include "support/LoopbackBasestation.h"
#include "support/RecordingProgram.h"
#include "voice/CreateChannelUnit.h"

namespace {

const QByteArray Report =
    "tarnbyname \"Test\"\r\nchannelcount 2\r\n"
    "channel \"/Lobby\"\r\nmembercount 2\r\nmember \"ACE\"\r\nmember \"BOB\"\r\n"
    "channel \"/DEFAULT\"\r\nmembercount 0\r\n\r\n";
const QByteArray Detail = "HTTP/1.0 200 OK\r\n\r\nname = \"ACE\", address = 192.0.2.7:2300\r\n";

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
    void joinOnMemberJoinsItsChannel_data();
    void joinOnMemberJoinsItsChannel();
    void joinWithoutSelectionStartsNothing();
    void createChannelHandsOverTheTypedName();
    void noVoiceClientStartsNothing();

private:
    QTreeWidgetItem *node(const QString &channel, const QString &callsign = {}) const;
    void lookUp(const QString &callsign);
    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    // Lives as long as the test object because PATH points into it, while m_dir, m_server and
    // m_window are rebuilt for each test.
    QTemporaryDir m_binDir;
    std::unique_ptr<RecordingProgram> m_voiceClient;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoopbackBasestation> m_server;
    std::unique_ptr<TtarnbyToolMain> m_window;
};

void TestLaunchWindow::initTestCase()
{
    // The voice client is found on PATH only: no desktop entry of this machine may interfere.
    qputenv("XDG_DATA_HOME", m_binDir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", m_binDir.filePath(QStringLiteral("data")).toLocal8Bit());
    // PATH is replaced, not extended, so a voice client installed elsewhere on this machine is not
    // picked up. The system directories stay in for ordinary tools.
    qputenv("PATH", m_binDir.path().toLocal8Bit() + ":/usr/bin:/bin");
    m_voiceClient =
        std::make_unique<RecordingProgram>(m_binDir.filePath(QStringLiteral("quillet")));
    QVERIFY(m_voiceClient->isValid());
}

// The replies, port and password have to be in place before show(), because the first showing
// starts a refresh. The spy is also created first, so the end of that refresh cannot be missed.
void TestLaunchWindow::init()
{
    m_voiceClient->reset();
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LoopbackBasestation>();
    m_server->setResponse("/?opts=-L-R", Report);
    m_server->setResponse("/Lobby?opts=-D-R", Detail);
    m_window = std::make_unique<TtarnbyToolMain>(m_dir->filePath(QStringLiteral("t.ini")));
    m_window->setBasestationPort(m_server->port());
    // The space is deliberate: the join tests expect this password to arrive as two arguments,
    // "s3cret" and "word".
    m_window->settings().BasestationPassword = QStringLiteral("s3cret word");
    QSignalSpy finished(m_window.get(), &TtarnbyToolMain::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first, while the server it talks to and the directory of its settings file still
// exist.
void TestLaunchWindow::cleanup()
{
    m_window.reset();
    m_server.reset();
    m_dir.reset();
}

// An empty callsign asks for the channel's own node. The result is null when nothing matches, and
// it belongs to the tree, so it must not be kept across a refresh.
QTreeWidgetItem *TestLaunchWindow::node(const QString &channel, const QString &callsign) const
{
    auto *tree = child<QTreeWidget>("TreeView1");
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem *channelNode = tree->topLevelItem(c);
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

// The callsign must be listed under /Lobby, since the node is used without a null check. Edit2
// must be empty beforehand, or the final wait ends before the reply has come.
void TestLaunchWindow::lookUp(const QString &callsign)
{
    auto *tree = child<QTreeWidget>("TreeView1");
    QTreeWidgetItem *member = node(QStringLiteral("/Lobby"), callsign);
    // An item under a collapsed parent has an empty visual rectangle, so the click position would
    // be wrong without this.
    tree->expandItem(member->parent());
    const QPoint where = tree->visualItemRect(member).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, where);
    QTRY_VERIFY(!child<QLineEdit>("Edit2")->text().isEmpty());
}

void TestLaunchWindow::joinGameStartsTheGameWithTheMemberAddress()
{
    RecordingProgram game(m_dir->filePath(QStringLiteral("games/the game")));
    TSettingsModel &settings = m_window->settings();
    settings.appendGame(QStringLiteral("Arena"));
    // The path contains a space ("games/the game"), so it is stored in quotes to stay one program
    // name.
    settings.setGame(0, QStringLiteral("Arena"), QStringLiteral("\"%1\"").arg(game.path()),
                     QStringLiteral("-connect %1"), QString(), QString());

    lookUp(QStringLiteral("ACE"));
    QCOMPARE(child<QLineEdit>("Edit2")->text(), QStringLiteral("192.0.2.7"));
    auto *join = child<QPushButton>("JoinGameBtn");
    QVERIFY(!join->isEnabled());
    auto *games = child<QComboBox>("GameSelectComboBox");
    games->setFocus();
    // No game is selected at first, so one Down key moves the index from -1 to 0, and that enables
    // the join button.
    QTest::keyClick(games, Qt::Key_Down);
    QCOMPARE(games->currentIndex(), 0);
    QVERIFY(join->isEnabled());
    // The last two values given to setGame() were left empty, and hosting stays disabled for such
    // a game.
    QVERIFY(!child<QPushButton>("HostGameBtn")->isEnabled());

    QTest::keyClicks(child<QLineEdit>("Edit3"), QStringLiteral("-name %1"));
    QTest::mouseClick(join, Qt::LeftButton);
    // The stored "-connect %1" and the typed "-name %1" are joined, and %1 becomes the looked-up
    // address in both, which gives four arguments.
    QCOMPARE(game.waitForArguments(), (QStringList{"-connect", "192.0.2.7", "-name", "192.0.2.7"}));
    QTRY_VERIFY(m_window->isMinimized());
}

void TestLaunchWindow::missingGameProgramLeavesTheWindow()
{
    TSettingsModel &settings = m_window->settings();
    settings.appendGame(QStringLiteral("Gone"));
    settings.setGame(0, QStringLiteral("Gone"), m_dir->filePath(QStringLiteral("missing")), {},
                     m_dir->filePath(QStringLiteral("missing")), {});
    auto *games = child<QComboBox>("GameSelectComboBox");
    games->setCurrentIndex(0);
    lookUp(QStringLiteral("ACE"));
    auto *host = child<QPushButton>("HostGameBtn");
    QVERIFY(host->isEnabled());
    QTest::mouseClick(host, Qt::LeftButton);
    // Leaves time for a wrongly minimized window to show up before the checks.
    QTest::qWait(200);
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
}

void TestLaunchWindow::joinOnMemberJoinsItsChannel_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("member of /Lobby")
        << "/Lobby"
        << "BOB" << QStringList{"/join1", "127.0.0.1/Lobby", "s3cret", "word"};
    QTest::newRow("channel /DEFAULT")
        << "/DEFAULT"
        << "" << QStringList{"/join1", "127.0.0.1/", "s3cret", "word"};
}

void TestLaunchWindow::joinOnMemberJoinsItsChannel()
{
    QFETCH(QString, channel);
    QFETCH(QString, member);
    QFETCH(QStringList, arguments);
    auto *tree = child<QTreeWidget>("TreeView1");
    tree->setCurrentItem(node(channel, member));
    m_window->findChild<QAction *>(QStringLiteral("Join1"))->trigger();
    QCOMPARE(m_voiceClient->waitForArguments(), arguments);
    // Joining through a member moves the selection up to its channel: BOB was current before,
    // /Lobby is afterwards.
    QCOMPARE(tree->currentItem(), node(channel));
}

void TestLaunchWindow::joinWithoutSelectionStartsNothing()
{
    child<QTreeWidget>("TreeView1")->setCurrentItem(nullptr);
    m_window->findChild<QAction *>(QStringLiteral("Join1"))->trigger();
    QVERIFY(!m_voiceClient->hasRun(500));
}

void TestLaunchWindow::createChannelHandsOverTheTypedName()
{
    TCreateChannelDlg *dialog = m_window->CreateChannelDlg();
    // Queued before the action is triggered, so the dialog can be answered even while trigger()
    // has not returned.
    QTimer::singleShot(0, dialog, [dialog] {
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->Channel(), QStringLiteral("/x"));
        dialog->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    });
    m_window->findChild<QAction *>(QStringLiteral("CreateChannel1"))->trigger();
    QCOMPARE(m_voiceClient->waitForArguments(),
             (QStringList{"/join1", "127.0.0.1//x", "s3cret", "word"}));
}

void TestLaunchWindow::noVoiceClientStartsNothing()
{
    QFile::rename(m_voiceClient->path(), m_voiceClient->path() + QStringLiteral(".away"));
    // Puts the program back even when a check below fails and returns early, because later tests
    // use the same file.
    auto restore = qScopeGuard([this] {
        QFile::rename(m_voiceClient->path() + QStringLiteral(".away"), m_voiceClient->path());
    });
    child<QTreeWidget>("TreeView1")->setCurrentItem(node(QStringLiteral("/Lobby")));
    m_window->findChild<QAction *>(QStringLiteral("Join1"))->trigger();
    QVERIFY(!m_voiceClient->hasRun(300));
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(TestLaunchWindow)
#include "tst_launchwindow.moc"
