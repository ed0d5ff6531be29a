// SPDX-License-Identifier: GPL-3.0-or-later
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/desktop/DeferredIcon.h"
#include "gui/settings/SettingsDialog.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UnreadableFile.h"

namespace {

// Whether a label's text fits its contents and no parent cuts the label.
bool showsWhole(const QLabel *label)
{
    // The contents rectangle leaves out the label's frame and margins, so text that would run into
    // them counts as not fitting.
    const QRect room = label->contentsRect();
    // The text is measured with the label's own alignment and wrapping. Without the wrap flag a
    // long wrapped text would be measured as one line and judged too wide.
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    if (!room.contains(label->fontMetrics().boundingRect(room, flags, label->text())))
        return false;
    // Climbs from the label to its window and checks the label's whole rectangle against every
    // parent on the way, because a grandparent can cut what the direct parent shows in full. A
    // label that is itself a window has no parent to check.
    for (const QWidget *w = label; !w->isWindow(); w = w->parentWidget()) {
        const QRect inParent(label->mapTo(w->parentWidget(), QPoint(0, 0)), label->size());
        if (!w->isVisible() || !w->parentWidget()->rect().contains(inParent))
            return false;
    }
    return true;
}

// Whether a picture shows anything: some pixel is not fully transparent.
bool showsSomething(const QPixmap &pixmap)
{
    // Fixing the format gives every pixel an alpha value to test, whatever the platform's pixmap
    // format. A null pixmap becomes an image of height 0, so the loops do not run and the answer
    // is false.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
        }
    }
    return false;
}

} // namespace

// Drives a real MainWindow, mostly against a basestation on the loopback interface that gives
// canned replies. Qt Test runs the private slots in the order of their declaration, and a slot
// ending in _data supplies the rows for the slot it is named after. The tests share only the
// settings path; windows and servers are local to each test. The usual pattern is to set the
// reply, make the window, spy on refreshFinished, show the window and wait, since the first
// showing is what starts a refresh.
class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after every test function, and for every data row,
    // also when the test failed.
    void init();
    void cleanup();
    void refreshCycle();
    void summaryOfUnreachableBasestation_data();
    void summaryOfUnreachableBasestation();
    void failedLookupSaysWhy();
    void applicationHasTheProgramsIcon();
    void wholeReportsAreAnnounced();
    void summaryShowsTheReport_data();
    void summaryShowsTheReport();
    void truncationStateFollowsEachRefresh();
    void refreshEndsAfterAParseThatFailedPartWay_data();
    void refreshEndsAfterAParseThatFailedPartWay();
    void nothingOfTheRefreshIsShownAfterClose();
    void hintsStayOutOfTheStatusBarDuringRefresh();
    void textsShowWholeAtDesignSize_data();
    void textsShowWholeAtDesignSize();
    void secondShowingStartsNoRefresh();
    void refreshUsesTheCurrentAddress();
    void exitWhileWaitingEndsAtOnce_data();
    void exitWhileWaitingEndsAtOnce();
    void formAsTheUserMeetsIt();
    void windowIconDrawsWhenAsked();
    void optionsReloadOnlyOnOk();
    void unreadablePasswordIsToldOnce();
    void unreadableSettingsFileIsTold();
    // Does its work only in the child process started by exitWhileWaitingEndsAtOnce; in an
    // ordinary run it skips itself.
    void exitWhileWaitingChild();
    // Last: it leaves the application with the wrapped style, as the program runs.
    void menuBarOverflowKeepsTheStylesPicture();

private:
    // The window comes back hidden, so a test can still change its settings or attach spies before
    // the first refresh.
    std::unique_ptr<MainWindow> makeWindow(quint16 port);
    std::unique_ptr<MainWindow> windowAfterFirstRefresh(LoopbackBasestation &server);
    // The name must be the object name of a QLabel in the window, as the result of the search is
    // used without a check.
    static QString labelText(QWidget *window, const char *name)
    {
        return window->findChild<QLabel *>(QLatin1String(name))->text();
    }

    // Owns the directory; destroying it removes the directory with the settings file inside.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: no file stands there until a test writes one or a window saves its settings.
    QString m_settingsPath;
};

void TestMainWindow::init()
{
    // A new directory for every run keeps settings saved by one test from being loaded by the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
}

void TestMainWindow::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestMainWindow::makeWindow(quint16 port)
{
    auto window = std::make_unique<MainWindow>(m_settingsPath);
    // The port has to be set before the window is shown, because showing it starts the first
    // refresh at once.
    window->setBasestationPort(port);
    return window;
}

// A shown window whose first refresh, of an empty report, has ended; null if it did not end.
std::unique_ptr<MainWindow> TestMainWindow::windowAfterFirstRefresh(LoopbackBasestation &server)
{
    // Replaces whatever status reply the caller had set, so a test that needs another report must
    // set it after this call.
    server.setResponse(StatusPath, statusReport({"channelcount 0"}));
    auto window = makeWindow(server.port());
    // The spy is attached before show(), so that the end of the refresh cannot be missed.
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    if (!finished.wait(10000))
        return nullptr;
    return window;
}

void TestMainWindow::refreshCycle()
{
    LoopbackBasestation server;
    // A reply that trickles in keeps the refresh running long enough for its intermediate state to
    // be checked.
    server.setTrickleInterval(5);
    server.setResponse(StatusPath, statusReport({"tarnbyname \"Alpha\"", "channelcount 0"}),
                       LoopbackBasestation::Behaviour::Trickle);
    auto window = makeWindow(server.port());
    auto *refresh = window->findChild<QAction *>(QStringLiteral("refreshAction"));
    // Before the first showing there is nothing to refresh by hand: the action is off and the
    // window has not connected.
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(server.connectionCount(), 0);

    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    // No event loop has run since show(), so this holds only if showing the window starts the
    // refresh directly rather than through a posted event.
    QVERIFY(window->isRefreshing());
    QVERIFY(!refresh->isEnabled());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Working, please wait..."));

    QVERIFY(finished.wait(10000));
    QVERIFY(refresh->isEnabled());
    QVERIFY(!window->isRefreshing());
    // The end of the refresh takes the working message away and leaves the status bar empty.
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    QCOMPARE(labelText(window.get(), "serverNameLabel"), QStringLiteral("Alpha"));
}

void TestMainWindow::summaryOfUnreachableBasestation_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("reason");
    // The reason is the end of the status bar message. Both rows expect the same empty summary,
    // whether the connection fails or the server answers with an error.
    QTest::newRow("nothing listens") << false << "connection refused";
    QTest::newRow("error status") << true << "an HTTP error status";
}

void TestMainWindow::summaryOfUnreachableBasestation()
{
    QFETCH(bool, listening);
    QFETCH(QString, reason);
    LoopbackBasestation server;
    // Only the listening row meets this reply; the other row is sent to a port where nothing
    // answers.
    server.setResponse(StatusPath, "HTTP/1.0 503 Service Unavailable\r\n\r\n");
    quint16 port = server.port();
    // The system hands the probe a free port. The probe closes at the end of this block, which
    // leaves a port number that was valid a moment ago and now refuses connections.
    if (!listening) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    auto window = makeWindow(port);
    window->settings().setBasestationAddress(QStringLiteral("127.0.0.1"));
    // This text stands only until the first refresh ends. Even a refresh without an answer
    // replaces it, as the check for FULL REPORT below shows.
    QCOMPARE(labelText(window.get(), "reportTruncatedLabel"), QStringLiteral("NO CURRENT INFO"));
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(15000));

    QCOMPARE(labelText(window.get(), "channelCountLabel"), QStringLiteral("0/0"));
    QCOMPARE(labelText(window.get(), "memberCountLabel"), QStringLiteral("0"));
    QCOMPARE(labelText(window.get(), "serverNameLabel"), QString());
    // The address is still shown although nobody answered, because it needed no successful
    // connection, only a numeric address.
    QCOMPARE(labelText(window.get(), "serverAddressLabel"), QStringLiteral("127.0.0.1"));
    QCOMPARE(labelText(window.get(), "reportTruncatedLabel"), QStringLiteral("FULL REPORT"));
    QCOMPARE(ShownTree::of(*window)->topLevelItemCount(), 0);
    QVERIFY(window->findChild<QAction *>(QStringLiteral("refreshAction"))->isEnabled());
    // The first arg() fills %1 with the port and the second fills %2 with the reason. The port is
    // the one actually tried, so it differs between the rows.
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("No answer from 127.0.0.1:%1: %2").arg(port).arg(reason));
}

void TestMainWindow::failedLookupSaysWhy()
{
    // Held by pointer so that the server can be destroyed in the middle of the test, after the
    // tree is filled and before the lookup.
    auto server = std::make_unique<LoopbackBasestation>();
    server->setResponse(StatusPath, statusReportOf({"/Lobby:ACE"}));
    // Read now because the expected message needs the port after the server is gone.
    const quint16 port = server->port();
    auto window = makeWindow(port);
    window->settings().setBasestationAddress(QStringLiteral("127.0.0.1"));
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));
    // From here on the port refuses connections, so the lookup fails while the tree still shows
    // the earlier report.
    server.reset();

    auto *tree = ShownTree::of(*window);
    // The first top-level item is the channel /Lobby and its first child is the member ACE. Return
    // on a member starts the lookup, as a double click would.
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    QTest::keyClick(tree->view(), Qt::Key_Return);
    QTRY_COMPARE(window->findChild<QLineEdit *>(QStringLiteral("memberPortEdit"))->text(),
                 QStringLiteral("0"));
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("memberAddressEdit"))->text(),
             QStringLiteral("0.0.0.0"));
    QCOMPARE(window->statusBar()->currentMessage(),
             QStringLiteral("No answer from 127.0.0.1:%1: connection refused").arg(port));
}

// Windows of ours without an icon of their own, and the tray icon that shows notifications where
// the desktop has no notification service, take the application's.
void TestMainWindow::applicationHasTheProgramsIcon()
{
    // The window is never shown, so port 0 is never connected to.
    auto window = makeWindow(0);
    const QIcon icon = QApplication::windowIcon();
    // Checked first, since two null pictures would compare equal below and hide a missing icon.
    QVERIFY(!icon.pixmap(32).isNull());
    // QIcon has no equality operator, so the icons are compared by the picture they draw at one
    // size.
    QCOMPARE(icon.pixmap(32).toImage(), window->windowIcon().pixmap(32).toImage());
}

void TestMainWindow::wholeReportsAreAnnounced()
{
    auto server = std::make_unique<LoopbackBasestation>();
    // The second channel has no members; it has to be announced all the same.
    server->setResponse(StatusPath, statusReportOf({"/Lobby:ACE,Bob", "/Quiet:"}));
    const quint16 port = server->port();
    auto window = makeWindow(port);
    window->settings().setBasestationAddress(QStringLiteral("127.0.0.1"));
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    QSignalSpy reports(window.get(), &MainWindow::reportReceived);
    window->show();
    QVERIFY(finished.wait(10000));
    // One refresh gives one signal, which carries the address first and the list of channels
    // second.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    const auto channels = reports.at(0).at(1).value<ChannelList>();
    QCOMPARE(channels.size(), 2);
    QCOMPARE(channels.at(0).name, QByteArray("/Lobby"));
    // The members keep the order and the letter case of the report.
    QCOMPARE(channels.at(0).members, (QList<QByteArray>{"ACE", "Bob"}));
    QCOMPARE(channels.at(1).name, QByteArray("/Quiet"));

    // A refresh that gets no report announces none.
    server.reset();
    // With the server gone the refresh still ends with refreshFinished, but the number of reports
    // stays at 1. The wait is for a new signal, not the one already recorded.
    window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(reports.size(), 1);
}

void TestMainWindow::summaryShowsTheReport_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("users");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");

    // The report announces 3 channels but lists 2, which gives "2/3": channels received, then
    // channels announced. The users are the 2 members of the first channel plus the 1 of the
    // second.
    QTest::newRow("two channels, three users")
        << statusReport({"tarnbyname \"Alpha\"", "channelcount 3", "channel \"/Lobby \"",
                         "membercount 2", "member \"ACE\"", "member \"BOB\"", "channel \"/Quiet\"",
                         "membercount 1", "member \"Zed\""})
        << "2/3"
        << "3"
        << "Alpha"
        << "FULL REPORT";
    // Shows that the keyword for the name and the marker for a cut report are matched without
    // regard to case: the name is in capitals here, and the marker is in small letters here but in
    // capitals in other tests. One of 9 announced channels arrived, hence "1/9".
    QTest::newRow("truncated") << statusReport(
                                      {"TARNBYNAME \"Beta\"", "channelcount 9",
                                       "channel \"/Lobby\"", "membercount 0",
                                       "<b>maximum report length reached</b></blockquote><P>"})
                               << "1/9"
                               << "0"
                               << "Beta"
                               << "MAXIMUM REPORT LENGTH EXCEEDED";
    // The reader expects the report at the very start of the reply. With a header before it,
    // neither the name Gamma nor the count 1 is taken, and without a marker for a cut report the
    // state is the ordinary one.
    QTest::newRow("report behind an HTTP header is not read")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n") +
               statusReport({"tarnbyname \"Gamma\"", "channelcount 1"})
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
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));

    // QTEST compares with the named column of the current row, so each column above has to match
    // the label checked here.
    QTEST(labelText(window.get(), "channelCountLabel"), "channels");
    QTEST(labelText(window.get(), "memberCountLabel"), "users");
    QTEST(labelText(window.get(), "serverNameLabel"), "name");
    QCOMPARE(labelText(window.get(), "serverAddressLabel"), QStringLiteral("127.0.0.1"));
    QTEST(labelText(window.get(), "reportTruncatedLabel"), "state");
}

void TestMainWindow::truncationStateFollowsEachRefresh()
{
    LoopbackBasestation server;
    server.setResponse(
        StatusPath,
        statusReport({"channelcount 0", "<b>MAXIMUM REPORT LENGTH REACHED</b></blockquote><P>"}));
    auto window = makeWindow(server.port());
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));
    QCOMPARE(labelText(window.get(), "reportTruncatedLabel"),
             QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED"));

    // While the next refresh runs the panel keeps the previous values.
    server.setTrickleInterval(5);
    // The second report has no marker for a cut report, so the state has to go back. It trickles
    // in so that the panel can be checked before the report is complete.
    server.setResponse(StatusPath, statusReport({"tarnbyname \"Next\"", "channelcount 0"}),
                       LoopbackBasestation::Behaviour::Trickle);
    window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(window->isRefreshing());
    QCOMPARE(labelText(window.get(), "reportTruncatedLabel"),
             QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED"));
    QVERIFY(finished.wait(10000));
    QCOMPARE(labelText(window.get(), "reportTruncatedLabel"), QStringLiteral("FULL REPORT"));
    QCOMPARE(labelText(window.get(), "serverNameLabel"), QStringLiteral("Next"));
}

void TestMainWindow::refreshEndsAfterAParseThatFailedPartWay_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QStringList>("channels");

    // The count is read before any channel: nothing is shown.
    QTest::newRow("channel count that is not a number")
        << statusReport({"tarnbyname \"Alpha\"", "channelcount many", "channel \"/Lobby\"",
                         "membercount 1", "member \"ACE\""})
        << QStringList();
    // 99999999999 is beyond even the unsigned 32-bit limit of 4294967295, so reading stops at the
    // count of /Quiet. /Zulu and /Echo were complete by then and are shown; /Quiet is not. The
    // expected list is in sorted order, not in the order of the report.
    QTest::newRow("member count past the 32-bit range after two channels")
        << statusReport({"tarnbyname \"Alpha\"", "channelcount 3", "channel \"/Zulu\"",
                         "membercount 1", "member \"ACE\"", "channel \"/Echo\"", "membercount 0",
                         "channel \"/Quiet\"", "membercount 99999999999", "member \"BOB\""})
        << QStringList{"/Echo", "/Zulu"};
}

// The channels before the failure stay, sorted, and the refresh ends as any other: the summary
// of the refresh before stays, since none came.
void TestMainWindow::refreshEndsAfterAParseThatFailedPartWay()
{
    QFETCH(QByteArray, response);
    QFETCH(QStringList, channels);
    LoopbackBasestation server;
    // The first refresh puts a known name in the summary, so the last check can tell a summary
    // that was kept from one that was cleared.
    server.setResponse(StatusPath, statusReport({"tarnbyname \"Before\"", "channelcount 0"}));
    auto window = makeWindow(server.port());
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));

    server.setResponse(StatusPath, response);
    window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(finished.wait(10000));
    auto *tree = ShownTree::of(*window);
    QStringList shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shown << tree->topLevelItem(i)->text(0);
    // Comparing whole lists checks the order as well as the names, so channels shown without the
    // final sort would fail here.
    QCOMPARE(shown, channels);
    // The first channel after sorting is the current one. In the row without channels both sides
    // ask for an item that does not exist.
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
    QVERIFY(!window->isRefreshing());
    QVERIFY(window->findChild<QAction *>(QStringLiteral("refreshAction"))->isEnabled());
    // A parse that failed part way leaves no message, unlike a basestation that gave no answer.
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    QCOMPARE(labelText(window.get(), "serverNameLabel"), QStringLiteral("Before"));
}

// A report large enough to fill the tree over many turns of the event loop, closed after the
// first channels are in: the rest never comes, nor the sort, nor the end of the refresh.
void TestMainWindow::nothingOfTheRefreshIsShownAfterClose()
{
    QList<QByteArray> lines{"tarnbyname \"Big\"", "channelcount 2000"};
    // The names run downward from /c1999 to /c0. The first item therefore tells whether the tree
    // was sorted: /c1999 means report order, while a sort would move it away from the top. The
    // loop adds 22 lines for each channel, 44000 in all.
    for (int c = 0; c < 2000; ++c) {
        lines << "channel \"/c" + QByteArray::number(1999 - c) + "\""
              << "membercount 20";
        for (int m = 0; m < 20; ++m)
            lines << "member \"m" + QByteArray::number(m) + "\"";
    }
    LoopbackBasestation server;
    server.setResponse(StatusPath, statusReport(lines));
    auto window = makeWindow(server.port());
    auto *tree = ShownTree::of(*window);
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    // Counts insertions at the model, which sees rows added at any level of the tree.
    QSignalSpy inserted(tree->model(), &QAbstractItemModel::rowsInserted);
    bool closing = false;
    // The first insertion asks for the close through a zero timer, so the window closes from the
    // event loop and not inside the model's own notification. The flag keeps the many later
    // insertions from asking again.
    connect(tree->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
        if (!closing)
            QTimer::singleShot(0, window.get(), &QWidget::close);
        closing = true;
    });
    window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);

    const int shown = tree->topLevelItemCount();
    // Fewer than 2000 channels proves that the close came while the tree was still filling;
    // otherwise the checks below would prove nothing.
    QVERIFY(shown < 2000);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("/c1999"));
    // Taken right after the close. Any later growth would mean that batches still on their way
    // were put into the tree.
    const qsizetype insertions = inserted.size();
    // What the worker had sent before it stopped would come now.
    QTest::qWait(200);
    QCOMPARE(inserted.size(), insertions);
    QCOMPARE(tree->topLevelItemCount(), shown);
    // No end was announced, yet isRefreshing() is false below: closing ends the refresh without
    // the signal.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(labelText(window.get(), "serverNameLabel"), QString());
    QVERIFY(!window->isRefreshing());
}

void TestMainWindow::hintsStayOutOfTheStatusBarDuringRefresh()
{
    LoopbackBasestation server;
    // The slow reply keeps the refresh running while the hint is offered.
    server.setTrickleInterval(20);
    server.setResponse(StatusPath, statusReport({"channelcount 0"}),
                       LoopbackBasestation::Behaviour::Trickle);
    auto window = makeWindow(server.port());
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(window->isRefreshing());

    auto *exitAction = window->findChild<QAction *>(QStringLiteral("exitAction"));
    QCOMPARE(exitAction->statusTip(), QStringLiteral("Exit Program"));
    // Sends the window the same status tip event that hovering over the menu item would. During a
    // refresh the window must keep its working message.
    exitAction->showStatusText(window.get());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Working, please wait..."));

    QVERIFY(finished.wait(10000));
    // The same call now gets through, which shows that the hint was held back by the refresh and
    // not lost for another reason.
    exitAction->showStatusText(window.get());
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Exit Program"));
    // The long form of a hint is what follows its first "|".
    QStatusTipEvent hint(QStringLiteral("short|long form|rest"));
    // Only the first bar separates the two forms: "short" is dropped, and the second bar stays as
    // part of "long form|rest".
    QCoreApplication::sendEvent(window.get(), &hint);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("long form|rest"));
}

void TestMainWindow::textsShowWholeAtDesignSize_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    // The first column is the object name of the label and the second is the text it has to show
    // in full. This state text is the long one, so the test serves a report that was cut.
    QTest::newRow("report state") << "reportTruncatedLabel"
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
        statusReport({"channelcount 0", "<b>MAXIMUM REPORT LENGTH REACHED</b></blockquote><P>"}));
    auto window = makeWindow(server.port());
    // Taken before the window is shown, so the comparison below catches a layout that makes the
    // window grow to fit its contents.
    const QSize designSize = window->size();
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(10000));
    // Waits until the window is on the screen, so that the labels have their final sizes when they
    // are measured.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), designSize);

    // The pointer comes over the tree.
    auto *tree = ShownTree::of(*window);
    // The event is built by hand and sent to the view itself, so the result does not depend on
    // where the real pointer is. Its positions are local, in the window and on the screen, in that
    // order.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(tree->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(tree->view(), &enter);
    QCOMPARE(window->statusBar()->currentMessage(), tree->statusTip());

    auto *label = window->findChild<QLabel *>(where);
    QVERIFY(label);
    // Polled, as the label may take its text only after the event loop has run.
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
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    // The first showing made exactly one request, the base for the count after the second showing.
    QCOMPARE(server.requests().size(), 1);

    window->hide();
    window->show();
    QVERIFY(!window->isRefreshing());
    // Gives a refresh started by mistake time to reach the server before the requests are counted.
    QTest::qWait(200);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(finished.size(), 0);
}

void TestMainWindow::refreshUsesTheCurrentAddress()
{
    LoopbackBasestation server;
    server.setResponse(StatusPath, statusReport({"channelcount 0"}));
    auto window = makeWindow(server.port());
    // The top-level domain .invalid is reserved and never resolves, so this refresh fails at the
    // name lookup and the server sees no request.
    window->settings().setBasestationAddress(QStringLiteral("no-such-host.invalid"));
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    QVERIFY(finished.wait(15000));
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(labelText(window.get(), "serverAddressLabel"), QString());

    // Changed in memory only and not saved. The next refresh has to read the address anew instead
    // of keeping the one the window was first shown with.
    window->settings().setBasestationAddress(QStringLiteral("127.0.0.1"));
    window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.requests().size(), 1);
    // The Host header proves which address was used; it holds the address without the port.
    QVERIFY(server.requests().constFirst().contains("Host: 127.0.0.1\r\n"));
}

void TestMainWindow::formAsTheUserMeetsIt()
{
    // The window is never shown in this test, so no refresh is started and the port does not
    // matter.
    auto window = makeWindow(1);
    QCOMPARE(window->windowTitle(), QStringLiteral("TarnbyTool"));
    auto *tree = ShownTree::of(*window);
    QCOMPARE(tree->toolTip(),
             QStringLiteral("Double-Click Callsign to retrieve User Information\r\n"
                            "Right-Click Channel name to join Channel"));
    QCOMPARE(tree->toolTipDuration(), 5000);

    // A screen reader names every control by the label it stands by, in the dialogs too.
    window->settingsDialog();
    // The dialogs have to be asked for before the walk below, since findChildren() sees only
    // objects that exist at that time.
    window->createChannelDialog();
    QVERIFY(window->findDialog());
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Our own controls: Qt's inner widgets and the file chooser name themselves.
        if (control->objectName().isEmpty() ||
            control->objectName().startsWith(QLatin1String("qt_")) ||
            qobject_cast<QFileDialog *>(control->window()))
            continue;
        // Edits, combo boxes and item views have no text of their own to be read out. A button is
        // included when its text is shorter than 2 characters, since a single sign says nothing to
        // a listener.
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QComboBox *>(control) ||
            qobject_cast<QAbstractItemView *>(control) ||
            (qobject_cast<QPushButton *>(control) &&
             qobject_cast<QPushButton *>(control)->text().size() < 2))
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("memberAddressEdit"))->accessibleName(),
             QStringLiteral("IP Address:"));

    // Tab order: the tree, then the member area.
    QStringList order;
    QWidget *widget = tree->view();
    // The chain is a ring of all widgets in the window, so the inner loop steps over those that
    // take no focus, have no name or belong to Qt. The tree's view is the first to be recorded;
    // eight steps cover the tree and the member area.
    for (int i = 0; i < 8; ++i, widget = widget->nextInFocusChain()) {
        while (widget->focusPolicy() == Qt::NoFocus || widget->objectName().isEmpty() ||
               widget->objectName().startsWith(QLatin1String("qt_")))
            widget = widget->nextInFocusChain();
        order << widget->objectName();
    }
    QCOMPARE(order,
             (QStringList{"channelTree", "callsignEdit", "memberAddressEdit", "hostGameButton",
                          "joinGameButton", "gameBox", "extraArgumentsEdit", "memberPortEdit"}));

    // The texts include the ampersands that mark the keyboard shortcuts, so a changed shortcut
    // fails here too.
    QStringList menus;
    for (const QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Server", "&View", "&Help"}));
}

void TestMainWindow::unreadablePasswordIsToldOnce()
{
    // Kept in a variable because the same line has to be found unchanged in the file at the end.
    const QByteArray stored = "password=tarnby:secretbox:v1:@@@@";
    {
        // The file closes at the end of this block, so its contents are on disk before the window
        // loads its settings.
        QFile file(m_settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[host]\n" + stored + "\n");
    }
    LoopbackBasestation server;
    auto window = windowAfterFirstRefresh(server);
    QVERIFY(window);
    // Read after the first refresh has ended, so this also checks that clearing the working
    // message does not lose the warning.
    const QString told = window->statusBar()->currentMessage();
    QVERIFY2(told.contains(QStringLiteral("password")) && told.contains(m_settingsPath) &&
                 told.contains(QStringLiteral("damaged")),
             qPrintable(told));

    // OK saves and loads again: the password is still kept, and the user is not told again.
    window->statusBar()->clearMessage();
    // Queued before the action is triggered, because the trigger returns only once the dialog is
    // answered. The timer then fires in the dialog's own event loop and presses OK there.
    QTimer::singleShot(0, window.get(), [&window] {
        SettingsDialog *dialog = window->settingsDialog();
        QTRY_VERIFY(dialog->isVisible());
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    window->findChild<QAction *>(QStringLiteral("optionsAction"))->trigger();
    // The message was cleared above, so an empty status bar means that the second load gave no new
    // warning.
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    QFile file(m_settingsPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Saving writes back the password it could not read exactly as it was stored, rather than
    // dropping it.
    QVERIFY(file.readAll().contains(stored + "\n"));
}

// A settings file restored with the wrong owner or mode: the window starts on defaults and
// says why, rather than saving them over the user's settings later.
void TestMainWindow::unreadableSettingsFileIsTold()
{
    const QByteArray stored = "[host]\naddress=mine\n[programs]\n0=G\n";
    QVERIFY(writeFileBytes(m_settingsPath, stored));
    {
        // Declared before the server and the window and so destroyed after them: the file stays
        // unreadable for the window's whole life. It has to be readable again after the block,
        // where its bytes are compared.
        const UnreadableFile unreadable(m_settingsPath);
        QVERIFY2(unreadable.error().isEmpty(), qPrintable(unreadable.error()));
        LoopbackBasestation server;
        auto window = windowAfterFirstRefresh(server);
        QVERIFY(window);
        const QString told = window->statusBar()->currentMessage();
        QVERIFY2(told.startsWith(QStringLiteral("Unable to read ") + m_settingsPath),
                 qPrintable(told));
        // A save has to fail here, since the window holds defaults and would write them over
        // settings it never read.
        QVERIFY(!window->settings().save());
    }
    QCOMPARE(readFileBytes(m_settingsPath), stored);
}

void TestMainWindow::optionsReloadOnlyOnOk()
{
    LoopbackBasestation server;
    auto window = windowAfterFirstRefresh(server);
    QVERIFY(window);
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);

    // Opens the options dialog, types the address and presses the named button. The answer is
    // queued first because triggering the action blocks until the dialog closes.
    auto answer = [&window](const char *button, const QString &address) {
        // The button and the address are captured by value, as the inner function runs later from
        // the event loop.
        QTimer::singleShot(0, window.get(), [&window, button, address] {
            SettingsDialog *dialog = window->settingsDialog();
            QTRY_VERIFY(dialog->isVisible());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("addressEdit"));
            // With everything selected, the typed address replaces the old one instead of being
            // added to it.
            edit->selectAll();
            QTest::keyClicks(edit, address);
            dialog->findChild<QPushButton *>(QLatin1String(button))->click();
        });
        window->findChild<QAction *>(QStringLiteral("optionsAction"))->trigger();
    };

    // Cancel reloads nothing: a game added in memory stays.
    window->settings().games().append(Game{QStringLiteral("Unsaved"), {}, {}, {}, {}});
    answer("cancelButton", QStringLiteral("198.51.100.1"));
    // The settings file holds no game, so a reload would have brought the count back to 0.
    QCOMPARE(window->settings().gameCount(), 1);
    QCOMPARE(window->settings().basestationAddress(), QStringLiteral("127.0.0.1"));

    // OK applies, saves and reloads from the file, and starts no refresh.
    answer("okButton", QStringLiteral("localhost"));
    QCOMPARE(window->settings().basestationAddress(), QStringLiteral("localhost"));
    // After the reload no game is chosen in the box.
    QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("gameBox"))->currentIndex(), -1);
    QVERIFY(!window->isRefreshing());
    // Still only the request of the first refresh: a new address is used when the user next
    // refreshes.
    QCOMPARE(server.requests().size(), 1);

    window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    QVERIFY(finished.wait(10000));
    QCOMPARE(server.requests().size(), 2);
    QVERIFY(server.requests().constLast().contains("Host: localhost\r\n"));
}

void TestMainWindow::exitWhileWaitingEndsAtOnce_data()
{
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
        // The status request is answered normally here, so that the child has a member to look up;
        // only the lookup that follows is left waiting.
        server.setResponse(StatusPath, statusReport({"channel \"/Quiet\"", "membercount 1",
                                                     "member \"Ace\"", "channelcount 1"}));
        // The path has to match the lookup request for the channel /Quiet exactly, or the server
        // would not hold back its answer.
        server.setResponse("/Quiet?opts=-D-R", {}, LoopbackBasestation::Behaviour::StaySilent);
    } else {
        server.setResponse(StatusPath, {}, LoopbackBasestation::Behaviour::StaySilent);
    }

    QProcess child;
    // Starts from the parent's environment so that the child finds the same libraries and display
    // settings; the three added variables tell it what to do.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNBY_TEST_CHILD_PORT"), QString::number(server.port()));
    env.insert(QStringLiteral("TARNBY_TEST_CHILD_SETTINGS"), m_settingsPath);
    env.insert(QStringLiteral("TARNBY_TEST_CHILD_WAIT"), waitingFor);
    child.setProcessEnvironment(env);
    // Qt Test takes the argument as the name of the only test function to run, so the child does
    // not start the whole series, or this test, again.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitWhileWaitingChild")});
    QVERIFY(child.waitForStarted());
    // A refresh makes 1 request; a lookup is the 2nd, after the status request that filled the
    // tree. Once it has arrived, the child is known to be waiting.
    QVERIFY(server.waitForRequests(lookup ? 2 : 1, 10000));

    // Started only after the request has come in, so the time the child needs to start is not
    // counted.
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    // The silent basestation would keep a waiting thread, and with it the program's end, for
    // the whole time limit of 10 s: a thread still running when the program ends is joined by
    // its owner or by the pool's end, or Qt aborts the program.
    QVERIFY(child.waitForFinished(5000));
    QVERIFY2(sinceRequest.elapsed() < 5000, "the program waited for the basestation");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    // A skipped test also ends with exit code 0, so the child's output is searched for the line
    // that says the test really ran and passed.
    QVERIFY2(
        child.readAllStandardOutput().contains("PASS   : TestMainWindow::exitWhileWaitingChild"),
        "the child did not end its test");
}

void TestMainWindow::exitWhileWaitingChild()
{
    const QByteArray port = qgetenv("TARNBY_TEST_CHILD_PORT");
    // An unset variable reads as empty, which is how an ordinary run is told from the child.
    if (port.isEmpty())
        QSKIP("runs only as the child of exitWhileWaitingEndsAtOnce");
    // Held by a plain pointer because the window has to be destroyed at a chosen point, at the end
    // of the test, while the request is still unanswered.
    auto *window = new MainWindow(QString::fromLocal8Bit(qgetenv("TARNBY_TEST_CHILD_SETTINGS")));
    window->setBasestationPort(port.toUShort());
    QSignalSpy finished(window, &MainWindow::refreshFinished);
    window->show();
    QVERIFY(window->isRefreshing());
    // The lookup needs a filled tree, so the first refresh has to end before the member is chosen.
    if (qgetenv("TARNBY_TEST_CHILD_WAIT") == "lookup") {
        QVERIFY(finished.wait(10000));
        auto *tree = ShownTree::of(*window);
        ShownNode ace = tree->topLevelItem(0)->child(0);
        tree->setCurrentItem(ace);
        QTest::keyClick(tree->view(), Qt::Key_Return);
    }
    // Runs the event loop for a while, so that the request is sent and its thread is waiting when
    // the exit comes.
    QTest::qWait(300);
    window->findChild<QAction *>(QStringLiteral("exitAction"))->trigger();
    QVERIFY(!window->isVisible());
    // The window's end joins the refresh and the lookups; the program's end then runs every
    // destructor, the lookups' pool's included.
    delete window;
}

void TestMainWindow::windowIconDrawsWhenAsked()
{
    auto window = makeWindow(1);
    const QIcon icon = window->windowIcon();
    QVERIFY(!icon.isNull());
    // An icon may return a smaller picture than asked for, so each size is compared exactly, and
    // then the picture is checked for pixels that are not transparent.
    for (int size : {16, 48, 256}) {
        const QPixmap pixmap = icon.pixmap(size, size);
        QCOMPARE(pixmap.size(), QSize(size, size));
        QVERIFY2(showsSomething(pixmap), qPrintable(QString::number(size)));
    }
}

// The menu bar's overflow button, made under the wrapped style, shows the picture the style
// itself draws, and the style answers as before.
void TestMainWindow::menuBarOverflowKeepsTheStylesPicture()
{
    QStyle *original = QApplication::style();
    const int margin = original->pixelMetric(QStyle::PM_ButtonMargin);
    const QPalette palette = QApplication::palette();
    // The expected picture and the values above are taken before the style is wrapped, so the
    // comparison is with the style's own answers.
    const QImage expected =
        original->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage();
    // QApplication takes ownership of the style it is given, so the new object is not deleted
    // here.
    QApplication::setStyle(new DeferredIconStyle(original));
    QCOMPARE(QApplication::style()->pixelMetric(QStyle::PM_ButtonMargin), margin);
    QCOMPARE(QApplication::palette(), palette);

    QWidget window;
    auto *bar = new QMenuBar(&window);
    // Twelve menus with long names cannot fit into the bar's 120 pixels, which forces it to show
    // the overflow button.
    for (int i = 0; i < 12; ++i)
        bar->addMenu(QStringLiteral("Menu number %1").arg(i))->addAction(QStringLiteral("Item"));
    bar->setGeometry(0, 0, 120, bar->sizeHint().height());
    window.resize(120, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // This is the object name that Qt itself gives the button inside a menu bar.
    auto *overflow = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(overflow);
    QTRY_VERIFY(overflow->isVisible());
    const QPixmap shown = overflow->icon().pixmap(16);
    // Checked before the comparison, so that two empty pictures cannot pass as equal.
    QVERIFY(showsSomething(shown));
    QCOMPARE(shown.toImage(), expected);
}

// Makes the QApplication that widgets need and runs the tests. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
