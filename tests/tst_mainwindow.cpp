/*
 * Runs the main window against a scripted loopback basestation and checks what the user sees
 * before, during and after a refresh. A typical test scripts a reply, builds a hidden window on
 * the server's port, attaches a spy to refreshFinished and then shows the window, which starts the
 * first refresh. Labels, the status bar and the server's request log are compared afterwards.
 * Other tests cover the settings dialog, accessibility, tab order and a damaged stored password.
 * Leaving while a reply is outstanding ends the process, so that case runs in a child process
 * started from this same program.
 */
#include <QtTest>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTcpServer>
#include <QTreeWidget>

#include "app/ProgramExit.h"
#include "games/SettingsDlgUnit.h"
#include "app/tarnbyToolUnit.h"
#include "support/LoopbackBasestation.h"

namespace {

const QByteArray StatusPath = "/?opts=-L-R";

// Joins the lines with CRLF and closes with an empty line: {"a", "b"} becomes "a\r\nb\r\n\r\n".
QByteArray report(const QList<QByteArray> &lines)
{
    return lines.join("\r\n") + "\r\n\r\n";
}

// Whether a label's text fits its contents and no parent cuts the label.
bool showsWhole(const QLabel *label)
{
    const QRect room = label->contentsRect();
    // Alignment and word wrap are passed on so the text is measured as the label lays it out.
    // Without the wrap flag a long wrapped text would be measured as one wide line.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    if (!room.contains(label->fontMetrics().boundingRect(room, flags, label->text())))
        return false;
    // Climbs from the label to the window and places the label's full rectangle in each parent on
    // the way. A label 100 wide at x 50 in a parent 120 wide would reach 150 and count as cut. A
    // hidden widget on the path fails as well.
    for (const QWidget *w = label; !w->isWindow(); w = w->parentWidget()) {
        const QRect inParent(label->mapTo(w->parentWidget(), QPoint(0, 0)), label->size());
        if (!w->isVisible() || !w->parentWidget()->rect().contains(inParent))
            return false;
    }
    return true;
}

} // namespace

// Tests share nothing but the settings path, which init() renews, so they can run in any order or
// alone, as the child process needs.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refreshCycle();
    void summaryOfUnreachableBasestation();
    void summaryShowsTheReport_data();
    void summaryShowsTheReport();
    void truncationStateFollowsEachRefresh();
    void hintsStayOutOfTheStatusBarDuringRefresh();
    void textsShowWholeAtDesignSize_data();
    void textsShowWholeAtDesignSize();
    void secondShowingStartsNoRefresh();
    void refreshUsesTheCurrentAddress();
    void exitWhileWaitingEndsAtOnce_data();
    void exitWhileWaitingEndsAtOnce();
    void formAsTheUserMeetsIt();
    void optionsReloadOnlyOnOk();
    void unreadablePasswordIsToldOnce();
    void exitWhileWaitingChild();

private:
    std::unique_ptr<TtarnbyToolMain> makeWindow(quint16 port);
    std::unique_ptr<TtarnbyToolMain> windowAfterFirstRefresh(LoopbackBasestation &server);
    // The label must exist under this object name, as the lookup result is used without a null
    // check.
    static QString labelText(QWidget *window, const char *name)
    {
        return window->findChild<QLabel *>(QLatin1String(name))->text();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
};

// The new directory holds no settings file, so a window starts from its defaults unless the test
// writes a file first.
void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
}

void TestMainWindow::cleanup()
{
    m_dir.reset();
}

// The window is returned hidden on purpose. Showing it starts the first refresh, so the caller can
// still change settings and attach a spy before that.
std::unique_ptr<TtarnbyToolMain> TestMainWindow::makeWindow(quint16 port)
{
    auto window = std::make_unique<TtarnbyToolMain>(m_settingsPath);
    window->setBasestationPort(port);
    return window;
}

// A shown window whose first refresh, of an empty report, has ended; null if it did not end.
std::unique_ptr<TtarnbyToolMain>
TestMainWindow::windowAfterFirstRefresh(LoopbackBasestation &server)
{
    server.setResponse(StatusPath, report({"channelcount 0"}));
    auto window = makeWindow(server.port());
    // Has to exist before show(), because a spy records just the signals sent after its creation.
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    if (!finished.wait(10000))
        return nullptr;
    return window;
}

void TestMainWindow::refreshCycle()
{
    LoopbackBasestation server;
    server.setTrickleInterval(5);
    server.setResponse(StatusPath, report({"tarnbyname \"Alpha\"", "channelcount 0"}),
                       LoopbackBasestation::Behaviour::Trickle);
    auto window = makeWindow(server.port());
    auto *refresh = window->findChild<QAction *>(QStringLiteral("RefreshInfo1"));
    // Before the first showing the action is disabled and nothing has connected to the server.
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(server.connectionCount(), 0);

    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    // The test runs no event loop between show() and these checks, so show() itself must have
    // started the refresh and set the message.
    QVERIFY(window->isRefreshing());
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Working, please wait..."));

    QVERIFY(finished.wait(10000));
    QVERIFY(refresh->isEnabled());
    QVERIFY(!window->isRefreshing());
    // The working message is removed at the end, not replaced by another one.
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    QCOMPARE(labelText(window.get(), "ServerNameLabel"), QStringLiteral("Alpha"));
}

void TestMainWindow::summaryOfUnreachableBasestation()
{
    quint16 closedPort;
    {
        // Listening without a port number lets the system choose a free one. The probe closes at
        // the end of this block, so nothing listens there and the connection attempt fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    auto window = makeWindow(closedPort);
    // This text stands until a first refresh has ended, even a failed one.
    QCOMPARE(labelText(window.get(), "MaxReportLengthLabel"), QStringLiteral("NO CURRENT INFO"));
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    // A failed connection also ends in refreshFinished. The wait is longer here because refusing a
    // connection can take a while on some systems.
    QVERIFY(finished.wait(15000));

    QCOMPARE(labelText(window.get(), "ChannelCountLabel"), QStringLiteral("0/0"));
    QCOMPARE(labelText(window.get(), "CallsignsLabel"), QStringLiteral("0"));
    QCOMPARE(labelText(window.get(), "ServerNameLabel"), QString());
    QCOMPARE(labelText(window.get(), "ServerIpAddressLabel"), QStringLiteral("127.0.0.1"));
    QCOMPARE(labelText(window.get(), "MaxReportLengthLabel"), QStringLiteral("FULL REPORT"));
    QCOMPARE(window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"))->topLevelItemCount(), 0);
    QVERIFY(window->findChild<QAction *>(QStringLiteral("RefreshInfo1"))->isEnabled());
}

void TestMainWindow::summaryShowsTheReport_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");

    // The first number counts the channels listed, the second is the announced channelcount: two
    // channel lines against "channelcount 3" give "2/3". Users are added up over the channels, 2 +
    // 1 = 3.
    QTest::newRow("two channels, three users")
        << report({"tarnbyname \"Alpha\"", "channelcount 3", "channel \"/Lobby \"", "membercount 2",
                   "member \"ACE\"", "member \"BOB\"", "channel \"/Quiet\"", "membercount 1",
                   "member \"Zed\""})
        << "2/3"
        << "3"
        << "Alpha"
        << "FULL REPORT";
    // The upper-case keyword and the lower-case length marker check that letter case does not
    // matter. One channel is listed of nine announced, hence "1/9".
    QTest::newRow("truncated") << report({"TARNBYNAME \"Beta\"", "channelcount 9",
                                          "channel \"/Lobby\"", "membercount 0",
                                          "<b>maximum report length reached</b></blockquote><P>"})
                               << "1/9"
                               << "0"
                               << "Beta"
                               << "MAXIMUM REPORT LENGTH EXCEEDED";
    // The summary is expected to start with the report itself. With a header in front, neither the
    // name nor the count is taken over, so the result looks like an empty report.
    QTest::newRow("report behind an HTTP header is not read")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n") +
               report({"tarnbyname \"Gamma\"", "channelcount 1"})
        << "0/0"
        << "0"
        << ""
        << "FULL REPORT";
}

void TestMainWindow::summaryShowsTheReport()
{
    QFETCH(QByteArray, response);
    LoopbackBasestation server;
    server.setResponse(StatusPath, response);
    auto window = makeWindow(server.port());
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));

    // QTEST compares with the named column of the current data row.
    QTEST(labelText(window.get(), "ChannelCountLabel"), "channels");
    QTEST(labelText(window.get(), "CallsignsLabel"), "users");
    QTEST(labelText(window.get(), "ServerNameLabel"), "name");
    QCOMPARE(labelText(window.get(), "ServerIpAddressLabel"), QStringLiteral("127.0.0.1"));
    QTEST(labelText(window.get(), "MaxReportLengthLabel"), "state");
}

void TestMainWindow::truncationStateFollowsEachRefresh()
{
    LoopbackBasestation server;
    // The first report carries the length marker, so the second one can show whether the state is
    // set back.
    server.setResponse(
        StatusPath,
        report({"channelcount 0", "<b>MAXIMUM REPORT LENGTH REACHED</b></blockquote><P>"}));
    auto window = makeWindow(server.port());
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));
    QCOMPARE(labelText(window.get(), "MaxReportLengthLabel"),
             QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED"));

    // While the next refresh runs the panel keeps the previous values.
    server.setTrickleInterval(5);
    server.setResponse(StatusPath, report({"tarnbyname \"Next\"", "channelcount 0"}),
                       LoopbackBasestation::Behaviour::Trickle);
    window->findChild<QAction *>(QStringLiteral("RefreshInfo1"))->trigger();
    // Checked straight after the trigger, before any of the new reply can have been processed.
    QVERIFY(window->isRefreshing());
    QCOMPARE(labelText(window.get(), "MaxReportLengthLabel"),
             QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED"));
    // wait() needs a new signal, so the one from the first refresh does not satisfy it.
    QVERIFY(finished.wait(10000));
    // The second report has no length marker, so the state must be worked out afresh for every
    // refresh.
    QCOMPARE(labelText(window.get(), "MaxReportLengthLabel"), QStringLiteral("FULL REPORT"));
    QCOMPARE(labelText(window.get(), "ServerNameLabel"), QStringLiteral("Next"));
}

void TestMainWindow::hintsStayOutOfTheStatusBarDuringRefresh()
{
    LoopbackBasestation server;
    // A slow reply keeps the refresh going while the hint is tried. The interval has to be set
    // before the window asks for the report.
    server.setTrickleInterval(20);
    server.setResponse(StatusPath, report({"channelcount 0"}),
                       LoopbackBasestation::Behaviour::Trickle);
    auto window = makeWindow(server.port());
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    QVERIFY(window->isRefreshing());

    auto *exitAction = window->findChild<QAction *>(QStringLiteral("Exit1"));
    QCOMPARE(exitAction->statusTip(), QStringLiteral("Exit Program"));
    // Sends the window the same status tip event that hovering over the menu entry would. During a
    // refresh the working message must win.
    exitAction->showStatusText(window.get());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Working, please wait..."));

    QVERIFY(finished.wait(10000));
    // The same hint is shown once the refresh is over. It contains no "|", so the whole text
    // appears.
    exitAction->showStatusText(window.get());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exit Program"));
    // The long form of a hint is what follows its first "|".
    QStatusTipEvent hint(QStringLiteral("short|long form|rest"));
    QCoreApplication::sendEvent(window.get(), &hint);
    // Just the first "|" separates; the second stays in the message.
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("long form|rest"));
}

void TestMainWindow::textsShowWholeAtDesignSize_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    // Both rows use the same truncated report. It produces the first text, and the pointer
    // entering the tree produces the second.
    QTest::newRow("report state") << "MaxReportLengthLabel"
                                  << "MAXIMUM REPORT LENGTH EXCEEDED";
    QTest::newRow("tree hint in the status bar")
        << "statusTextLabel"
        << "Double-Click Callsign to retrieve User Information\n"
           "Right-Click Channel name to join Channel";
}

void TestMainWindow::textsShowWholeAtDesignSize()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    LoopbackBasestation server;
    server.setResponse(
        StatusPath,
        report({"channelcount 0", "<b>MAXIMUM REPORT LENGTH REACHED</b></blockquote><P>"}));
    auto window = makeWindow(server.port());
    // Taken before showing, so the later comparison proves that the text fits without the window
    // having grown.
    const QSize designSize = window->size();
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), designSize);

    // The pointer comes over the tree.
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    // The event is built and sent by hand, so the test does not depend on where the real pointer
    // is. The three points are the local, window and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(tree->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(tree, &enter);
    QCOMPARE(window->statusBar()->currentMessage(), tree->statusTip());

    auto *label = window->findChild<QLabel *>(where);
    // The name comes from the data row, so a misspelt one fails here and does not crash below.
    QVERIFY(label);
    // The text is settled first, because measuring an earlier, shorter text would let the fit
    // check pass wrongly.
    QTRY_COMPARE(label->text(), text);
    QVERIFY2(showsWhole(label), qPrintable(QStringLiteral("%1 in %2 x %3")
                                               .arg(label->text())
                                               .arg(label->width())
                                               .arg(label->height())));
}

void TestMainWindow::secondShowingStartsNoRefresh()
{
    LoopbackBasestation server;
    auto window = windowAfterFirstRefresh(server);
    QVERIFY(window);
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    QCOMPARE(server.requests().size(), 1);

    window->hide();
    window->show();
    QVERIFY(!window->isRefreshing());
    // Gives a wrongly started refresh time to reach the server, since counting the requests at
    // once would miss it.
    QTest::qWait(200);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(finished.size(), 0);
}

void TestMainWindow::refreshUsesTheCurrentAddress()
{
    LoopbackBasestation server;
    server.setResponse(StatusPath, report({"channelcount 0"}));
    auto window = makeWindow(server.port());
    // Names under .invalid are reserved and do not resolve, so this refresh ends without reaching
    // the server.
    window->settings().BasestationAddress = QStringLiteral("no-such-host.invalid");
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);
    window->show();
    QVERIFY(finished.wait(15000));
    QCOMPARE(server.requests().size(), 0);
    // No address was found, so the label is empty, unlike the refused connection, which still
    // shows 127.0.0.1.
    QCOMPARE(labelText(window.get(), "ServerIpAddressLabel"), QString());

    // Changed on the same window without reopening it: the address must be read again at each
    // refresh and not kept from the first.
    window->settings().BasestationAddress = QStringLiteral("127.0.0.1");
    window->findChild<QAction *>(QStringLiteral("RefreshInfo1"))->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().constFirst().contains("Host: 127.0.0.1\r\n"));
}

void TestMainWindow::formAsTheUserMeetsIt()
{
    // The window is not shown in this test, so no refresh starts and the port number has no
    // effect.
    auto window = makeWindow(1);
    QCOMPARE(window->windowTitle(), QStringLiteral("TarnbyTool"));
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
    QCOMPARE(tree->toolTip(),
             QStringLiteral("Double-Click Callsign to retrieve User Information\r\n"
                            "Right-Click Channel name to join Channel"));
    QCOMPARE(tree->toolTipDuration(), 5000);

    // A screen reader names every control by the label it stands by, in the dialogs too.
    window->SettingsDlg();
    window->CreateChannelDlg();
    QVERIFY(window->FindDlg());
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Our own controls: Qt's inner widgets and the file chooser name themselves.
        if (control->objectName().isEmpty() ||
            control->objectName().startsWith(QLatin1String("qt_")) ||
            qobject_cast<QFileDialog *>(control->window()))
            continue;
        // Edits, combo boxes and item views carry no caption of their own. A button needs an
        // explicit name only if its text is shorter than two characters, for example empty or a
        // single sign.
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control) ||
            qobject_cast<QAbstractItemView *>(control) ||
            (qobject_cast<QPushButton *>(control) &&
             qobject_cast<QPushButton *>(control)->text().size() < 2))
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("Edit2"))->accessibleName(),
             QStringLiteral("IP Address:"));

    // Tab order: the tree, then the member area.
    QStringList order;
    QWidget *widget = tree;
    // Follows the chain that the Tab key uses and records eight stops, as many as the expected
    // list has. The inner loop passes over widgets that take no focus, have no name or belong to
    // Qt. The chain is circular, so that loop needs at least one suitable widget, and the tree is
    // one.
    for (int i = 0; i < 8; ++i, widget = widget->nextInFocusChain()) {
        while (widget->focusPolicy() == Qt::NoFocus || widget->objectName().isEmpty() ||
               widget->objectName().startsWith(QLatin1String("qt_")))
            widget = widget->nextInFocusChain();
        order << widget->objectName();
    }
    QCOMPARE(order, (QStringList{"TreeView1", "Edit1", "Edit2", "HostGameBtn", "JoinGameBtn",
                                 "GameSelectComboBox", "Edit3", "Edit5"}));

    QStringList menus;
    for (const QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    QCOMPARE(menus, (QStringList{"&File", "Edit", "Server"}));
}

void TestMainWindow::unreadablePasswordIsToldOnce()
{
    const QByteArray stored = "password=tarnby:secretbox:v1:@@@@";
    {
        // The inner block closes the file, so its contents are on disk before the window reads
        // them.
        QFile file(m_settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[host]\n" + stored + "\n");
    }
    LoopbackBasestation server;
    auto window = windowAfterFirstRefresh(server);
    QVERIFY(window);
    // The message is read after the first refresh has ended, so the notice must outlast the
    // clearing of the working message.
    const QString told = window->statusBar()->currentMessage();
    QVERIFY2(told.contains(QStringLiteral("password")) && told.contains(m_settingsPath) &&
                 told.contains(QStringLiteral("damaged")),
             qPrintable(told));

    // OK saves and loads again: the password is still kept, and the user is not told again.
    window->statusBar()->clearMessage();
    // Queued before the trigger because the action does not return until the dialog is closed. The
    // queued call then runs inside the dialog's own event loop and presses OK.
    QTimer::singleShot(0, window.get(), [&window] {
        TSettingsDlg *dialog = window->SettingsDlg();
        QTRY_VERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>(QStringLiteral("OkBtn"))->click();
    });
    window->findChild<QAction *>(QStringLiteral("Options1"))->trigger();
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    QFile file(m_settingsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The stored line must come through the save byte for byte. Saving an empty password in its
    // place would lose the user's only copy.
    QVERIFY(file.readAll().contains(stored + "\n"));
}

void TestMainWindow::optionsReloadOnlyOnOk()
{
    LoopbackBasestation server;
    auto window = windowAfterFirstRefresh(server);
    QVERIFY(window);
    QSignalSpy finished(window.get(), &TtarnbyToolMain::refreshFinished);

    // Opens the options dialog, types an address and presses the named button. By the time it
    // returns the dialog has been answered, so the callers can check the result directly.
    auto answer = [&window](const char *button, const QString &address) {
        QTimer::singleShot(0, window.get(), [&window, button, address] {
            TSettingsDlg *dialog = window->SettingsDlg();
            QTRY_VERIFY(dialog->isVisible());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("AddressEdit"));
            // Without the selection, the typed address would be mixed into the text already there.
            edit->selectAll();
            QTest::keyClicks(edit, address);
            dialog->findChild<QPushButton *>(QLatin1String(button))->click();
        });
        window->findChild<QAction *>(QStringLiteral("Options1"))->trigger();
    };

    // Cancel reloads nothing: a game added in memory stays.
    window->settings().appendGame(QStringLiteral("Unsaved"));
    answer("CancelBtn", QStringLiteral("198.51.100.1"));
    QCOMPARE(window->settings().gameCount(), 1);
    QCOMPARE(window->settings().BasestationAddress, QStringLiteral("127.0.0.1"));

    // OK applies, saves and reloads from the file, and starts no refresh.
    answer("OkBtn", QStringLiteral("localhost"));
    QCOMPARE(window->settings().BasestationAddress, QStringLiteral("localhost"));
    // After the reload no game is selected in the main window.
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("GameSelectComboBox"))->currentIndex(),
             -1);
    QVERIFY(!window->isRefreshing());
    // The count is still that of the first refresh. The new address is used from the next refresh
    // on, which the Host header below confirms.
    QCOMPARE(server.requests().size(), 1);

    window->findChild<QAction *>(QStringLiteral("RefreshInfo1"))->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(server.requests().constLast().contains("Host: localhost\r\n"));
}

void TestMainWindow::exitWhileWaitingEndsAtOnce_data()
{
    // The value chooses the server's script here and is also handed to the child, which reads it
    // from its environment.
    QTest::addColumn<QString>("waitingFor");
    QTest::newRow("a refresh") << QStringLiteral("refresh");
    QTest::newRow("a member lookup") << QStringLiteral("lookup");
}

// Runs this test program again as a child that exits while the basestation keeps it waiting.
void TestMainWindow::exitWhileWaitingEndsAtOnce()
{
    QFETCH(QString, waitingFor);
    LoopbackBasestation server;
    const bool lookup = waitingFor == QLatin1String("lookup");
    if (lookup) {
        // A lookup needs a member to pick, so the summary is answered normally and silence begins
        // with the detail request for /Quiet.
        server.setResponse(StatusPath, report({"channel \"/Quiet\"", "membercount 1",
                                               "member \"Ace\"", "channelcount 1"}));
        server.setResponse("/Quiet?opts=-D-R", {}, LoopbackBasestation::Behaviour::StaySilent);
    } else {
        server.setResponse(StatusPath, {}, LoopbackBasestation::Behaviour::StaySilent);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A port in the environment is what tells exitWhileWaitingChild() to run and not skip itself.
    env.insert(QStringLiteral("TARNBY_TEST_CHILD_PORT"), QString::number(server.port()));
    env.insert(QStringLiteral("TARNBY_TEST_CHILD_SETTINGS"), m_settingsPath);
    env.insert(QStringLiteral("TARNBY_TEST_CHILD_WAIT"), waitingFor);
    child.setProcessEnvironment(env);
    // Qt Test takes a function name as argument and runs just that test, so the child does not
    // start children of its own.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitWhileWaitingChild")});
    QVERIFY(child.waitForStarted());
    // Proves that the child has reached the silent reply: a lookup sends the summary request and
    // then the detail request, a refresh just the first.
    QVERIFY(server.waitForRequests(lookup ? 2 : 1, 10000));

    // Started after the request has arrived, so the child's start-up time does not count against
    // the limit.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    // The silent basestation would keep a waiting program alive for its whole time limit.
    QVERIFY(child.waitForFinished(5000));
    QVERIFY2(sinceRequest.elapsed() < 5000, "the program waited for the basestation");
    // A crash would show in the exit status and a failed check in the child as a non-zero exit
    // code.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

void TestMainWindow::exitWhileWaitingChild()
{
    const QByteArray port = qgetenv("TARNBY_TEST_CHILD_PORT");
    // In an ordinary run of all tests the variable is not set, and the test skips itself.
    if (port.isEmpty())
        QSKIP("runs only as the child of exitWhileWaitingEndsAtOnce");
    // A plain pointer, because the window has to be destroyed at a chosen point below, before
    // LeaveIfBusy() is called.
    auto *window =
        new TtarnbyToolMain(QString::fromLocal8Bit(qgetenv("TARNBY_TEST_CHILD_SETTINGS")));
    window->setBasestationPort(port.toUShort());
    QSignalSpy finished(window, &TtarnbyToolMain::refreshFinished);
    window->show();
    QVERIFY(window->isRefreshing());
    if (qgetenv("TARNBY_TEST_CHILD_WAIT") == "lookup") {
        QVERIFY(finished.wait(10000));
        auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("TreeView1"));
        // Relies on the parent's script, where the first channel, /Quiet, has Ace as its first
        // member.
        QTreeWidgetItem *ace = tree->topLevelItem(0)->child(0);
        tree->setCurrentItem(ace);
        // Return on the current member starts the lookup from the keyboard.
        QTest::keyClick(tree, Qt::Key_Return);
    }
    // Runs the event loop so that the request goes out and the program is really waiting when it
    // is told to exit.
    QTest::qWait(300);
    window->findChild<QAction *>(QStringLiteral("Exit1"))->trigger();
    QVERIFY(!window->isVisible());
    delete window;
    // Must not return while a request is outstanding. If it does, the failure below gives the
    // child a non-zero exit code, which the parent notices.
    LeaveIfBusy(0);
    QFAIL("the program did not leave while it waited for the basestation");
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
