// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/channeltree/TreeIcons.h"
#include "gui/live/AutoRefresh.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"
#include "tools/BasestationSimulator.h"

namespace {

// The callsigns are those of the simulator's sample member details, so lookups answer.
QByteArray liveReportOf(const QStringList &channels)
{
    return statusReportOf(channels, "Live");
}

// Enough rooms below the interesting channels for the tree to scroll.
QStringList withRooms(QStringList channels)
{
    // Two digits with a leading zero ("/Room 00" to "/Room 39"), so that the order of the names is
    // the order of the numbers.
    for (int i = 0; i < 40; ++i)
        channels << QStringLiteral("/Room %1:").arg(i, 2, 10, QLatin1Char('0'));
    return channels;
}

// Each entry is a channel, a colon and its callsigns. Before has 5 members and After 7, both in 43
// channels: three named ones and the 40 rooms. After lists channels and callsigns out of tree
// order, so the order checks below depend on the window's sorting.
const QStringList Before = withRooms({"/Lobby:ACE,Bob,kestrel", "/Quiet:", "/Racing:Bobby,zephyr"});
// kestrel and /Quiet leave; Mira, Oskar and Newcomer come; /New sorts above the rooms.
const QStringList After =
    withRooms({"/Racing:Oskar,zephyr,Bobby", "/Lobby:Mira,ACE,Bob", "/New:Newcomer"});

// The callsigns under a channel in the order the tree has them, not sorted here, so that
// comparisons check the order too. The channel must be one that was found, as it is dereferenced
// at once.
QStringList texts(ShownNode channel)
{
    QStringList result;
    for (int i = 0; i < channel->childCount(); ++i)
        result << channel->child(i)->text(0);
    return result;
}

} // namespace

// Runs the main window against a simulated basestation on the loopback interface. Each test calls
// startWindow() first, with the reports and settings of its own case; until then there is no
// window. The simulator hands out the next report at each fetch and begins again after the last.
class TestLiveView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void updateKeepsThePlace();
    void selectedMemberThatLeftHandsOnToItsChannel();
    void selectedMemberWhoMovesKeepsItsFields();
    void popupOnAMemberWhoLeftActsOnNothing();
    void updateWaitsForTheUser_data();
    void updateWaitsForTheUser();
    void waitIsLimited();
    void failedFetchMarksTheTreeOld();
    void refreshAndUpdateTellTheSameChanges_data();
    void refreshAndUpdateTellTheSameChanges();
    void refreshCommandKeepsItsWay();
    void filterKeepsTheChannelsOpen();
    void refreshDuringAMerge();
    void settingsWrittenOnlyWhenUsed();
    void watchFromThePopup();

private:
    void startWindow(const QList<QByteArray> &reports, const QByteArray &settings);
    // Both lookups give null for a name that is not in the tree, so a test can check for absence
    // with them.
    ShownNode channel(const QString &name) const;
    ShownNode member(const QString &channelName, const QString &callsign) const;
    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    // A point 200 pixels left of and above the window's corner. A pointer resting over the tree
    // holds updates back, so tests that expect one to go in must not leave it there.
    void pointerAway() { QCursor::setPos(m_window->mapToGlobal(QPoint(-200, -200))); }

    // The settings file lies in this directory, so it has to outlast the window that uses the
    // file.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
    std::unique_ptr<BasestationSimulator> m_simulator;
    std::unique_ptr<MainWindow> m_window;
    // Set by startWindow() and not deleted here. They belong to the window made there: a test that
    // makes another window itself has to go through child() instead.
    ShownTree *m_tree = nullptr;
    AutoRefresh *m_live = nullptr;
};

// Updates come on their own soon after the first refresh, so a test has to prepare the tree
// without delay.
const QByteArray EverySecond = "[auto-refresh]\nenabled=1\ninterval=1\n";

// Runs before each test function and each of its data rows. Port 0 lets the system pick a free
// port, which startWindow() then passes to the window.
void TestLiveView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    m_simulator = std::make_unique<BasestationSimulator>();
    QVERIFY(m_simulator->listen(QHostAddress::LocalHost, 0));
}

// The window goes first, because it fetches from the simulator and uses the settings file until it
// is gone.
void TestLiveView::cleanup()
{
    m_window.reset();
    m_simulator.reset();
    m_dir.reset();
}

// The order matters: the window reads the settings as it is made, and the reports and port must be
// in place before it is shown, since showing it starts the first refresh. That refresh takes the
// first report, so the next fetch in a test gets the second.
void TestLiveView::startWindow(const QList<QByteArray> &reports, const QByteArray &settings)
{
    QVERIFY(writeFileBytes(m_settingsPath, settings));
    m_simulator->setStatusReports(reports);
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    m_window->setBasestationPort(m_simulator->port());
    m_tree = ShownTree::of(*m_window);
    m_live = m_window->autoRefresh();
    pointerAway();
    // Made before show(), so that the end of the first refresh cannot be missed.
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
}

ShownNode TestLiveView::channel(const QString &name) const
{
    const auto found = m_tree->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Compares the whole callsign, so looking for "Bob" does not find "Bobby". A missing channel ends
// the loop before it starts and gives null as well.
ShownNode TestLiveView::member(const QString &channelName, const QString &callsign) const
{
    ShownNode node = channel(channelName);
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == callsign)
            return node->child(i);
    return nullptr;
}

void TestLiveView::updateKeepsThePlace()
{
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    // Small enough that the 43 channels do not fit, or there would be nothing to scroll.
    m_window->resize(492, 300);
    ShownNode racing = channel(QStringLiteral("/Racing"));
    ShownNode bobby = member(QStringLiteral("/Racing"), QStringLiteral("Bobby"));
    QVERIFY(bobby);
    racing->setExpanded(true);
    m_tree->setFocus();
    m_tree->setCurrentItem(bobby);
    // The update moves this row. Counted from 0 it is row 15 before: /Lobby, /Quiet, /Racing with
    // two members, then ten rooms. Afterwards /New stands in for /Quiet and Oskar has joined the
    // expanded /Racing, which makes it row 16. Keeping the old scroll position would therefore
    // show another row at the top.
    m_tree->scrollToItem(channel(QStringLiteral("/Room 10")), QAbstractItemView::PositionAtTop);
    ShownNode top = m_tree->itemAt(0, 0);
    QCOMPARE(top->text(0), QStringLiteral("/Room 10"));
    // Looked up with Enter: the fields must stay.
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    // The address comes with an answer from the simulator, so it has to be waited for.
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("198.51.100.77"));

    // The number is the total the spy has recorded, not a count of further signals; the second
    // update below is thus waited for with 2.
    QVERIFY(waitForSignals(applied, 1, 10000));

    // The same nodes, the same place.
    QCOMPARE(m_tree->currentItem(), bobby);
    QVERIFY(racing->isExpanded());
    // Members came and left here too, and that must not open a closed channel.
    QVERIFY(!channel(QStringLiteral("/Lobby"))->isExpanded());
    QCOMPARE(m_tree->itemAt(0, 0), top);
    QCOMPARE(m_window->focusWidget(), m_tree->view());
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QStringLiteral("Bobby"));
    QCOMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("198.51.100.77"));
    QCOMPARE(child<QLineEdit>("memberPortEdit")->text(), QStringLiteral("28960"));

    // In tree order, the newcomers bold until the next update.
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QStringLiteral("/Lobby"));
    QCOMPARE(m_tree->topLevelItem(1)->text(0), QStringLiteral("/New"));
    QCOMPARE(m_tree->topLevelItem(2), racing);
    QVERIFY(!channel(QStringLiteral("/Quiet")));
    // The report had Mira first; she is sorted in behind Bob.
    QCOMPARE(texts(channel(QStringLiteral("/Lobby"))), (QStringList{"ACE", "Bob", "Mira"}));
    QCOMPARE(texts(racing), (QStringList{"Bobby", "Oskar", "zephyr"}));
    QVERIFY(member(QStringLiteral("/Lobby"), QStringLiteral("Mira"))->font(0).bold());
    QVERIFY(member(QStringLiteral("/New"), QStringLiteral("Newcomer"))->font(0).bold());
    // Bobby is in both reports, so he is no newcomer, though the report lists him in another
    // position.
    QVERIFY(!bobby->font(0).bold());
    // Mira, Oskar and Newcomer came, kestrel left. The time differs with each run, so just its
    // form is checked.
    QVERIFY(QRegularExpression(QStringLiteral("^3 came, 1 left, \\d\\d:\\d\\d:\\d\\d$"))
                .match(m_window->statusBar()->currentMessage())
                .hasMatch());
    // 5 members, 3 more and 1 fewer.
    QCOMPARE(child<QLabel>("memberCountLabel")->text(), QStringLiteral("7"));
    // Still 3 named channels and 40 rooms, as /Quiet went and /New came.
    QCOMPARE(child<QLabel>("channelCountLabel")->text(), QStringLiteral("43/43"));

    // Back to the first report: the marks move to the members who came this time.
    QVERIFY(waitForSignals(applied, 2, 10000));
    // kestrel was missing from the second report, so coming back counts as new.
    QVERIFY(member(QStringLiteral("/Lobby"), QStringLiteral("kestrel"))->font(0).bold());
    QVERIFY(!member(QStringLiteral("/Racing"), QStringLiteral("Bobby"))->font(0).bold());
    QCOMPARE(m_tree->currentItem(), bobby);
}

void TestLiveView::selectedMemberThatLeftHandsOnToItsChannel()
{
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    ShownNode kestrel = member(QStringLiteral("/Lobby"), QStringLiteral("kestrel"));
    m_tree->setCurrentItem(kestrel);
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("203.0.113.5"));

    QVERIFY(waitForSignals(applied, 1, 10000));
    // The channel still exists, so the selection passes to it rather than to another member or to
    // the top of the tree.
    QCOMPARE(m_tree->currentItem(), channel(QStringLiteral("/Lobby")));
    // What was looked up belonged to kestrel and must not stand beside a selected channel.
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>("memberAddressEdit")->text(), QString());
}

void TestLiveView::selectedMemberWhoMovesKeepsItsFields()
{
    // The same five members as in Before; Bobby alone has gone from /Racing to /Lobby.
    const QStringList moved =
        withRooms({"/Lobby:ACE,Bob,Bobby,kestrel", "/Quiet:", "/Racing:zephyr"});
    startWindow({liveReportOf(Before), liveReportOf(moved)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    channel(QStringLiteral("/Racing"))->setExpanded(true);
    ShownNode bobby = member(QStringLiteral("/Racing"), QStringLiteral("Bobby"));
    m_tree->setFocus();
    m_tree->setCurrentItem(bobby);
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("198.51.100.77"));

    QVERIFY(waitForSignals(applied, 1, 10000));
    // Still the member selected, in the channel it went to; not a newcomer there.
    QCOMPARE(m_tree->currentItem(), bobby);
    QCOMPARE(bobby->parent()->text(0), QStringLiteral("/Lobby"));
    QVERIFY(!bobby->font(0).bold());
    QCOMPARE(texts(channel(QStringLiteral("/Lobby"))),
             (QStringList{"ACE", "Bob", "Bobby", "kestrel"}));
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QStringLiteral("Bobby"));
    QCOMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("198.51.100.77"));
    QCOMPARE(child<QLineEdit>("memberPortEdit")->text(), QStringLiteral("28960"));
}

void TestLiveView::popupOnAMemberWhoLeftActsOnNothing()
{
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    // Short enough for the update to go in under the open popup within the wait below. With the
    // 60000 of updateWaitsForTheUser() it would be held back.
    m_live->setHoldLimit(300);
    channel(QStringLiteral("/Lobby"))->setExpanded(true);
    ShownNode kestrel = member(QStringLiteral("/Lobby"), QStringLiteral("kestrel"));
    // The popup is asked for at a point in the view, so the row has to be in sight for its
    // rectangle to be of use.
    m_tree->scrollToItem(kestrel);
    QMenu *popup = m_window->channelMenu();
    Q_EMIT m_tree->view()->customContextMenuRequested(m_tree->visualItemRect(kestrel).center());
    QTRY_VERIFY(popup->isVisible());
    // Opening the popup selects the member under it, which its commands then act on.
    QCOMPARE(m_tree->currentItem(), kestrel);

    // The update waits for the popup only so long, and kestrel leaves.
    QVERIFY(waitForSignals(applied, 1, 10000));
    // A ShownNode turns null when its node leaves the tree, so holding one across an update is
    // allowed.
    QVERIFY(!kestrel);
    // Without a popup the selection would pass to /Lobby, as in
    // selectedMemberThatLeftHandsOnToItsChannel(). Here that would turn commands meant for kestrel
    // on the channel.
    QCOMPARE(m_tree->currentItem(), nullptr);

    // The popup's commands find no node: the channel kestrel was in is not theirs to act on.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (QAction *action : popup->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("copyNameAction") || name == QLatin1String("joinAction") ||
            name == QLatin1String("watchAction") || name == QLatin1String("copyAddressAction"))
            action->trigger();
    }
    popup->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(m_tree->currentItem(), nullptr);
    // Watching a member writes this section at once, as watchFromThePopup() shows, so its absence
    // means that nobody was watched.
    QVERIFY(!readFileBytes(m_settingsPath).contains("[watch]"));
}

void TestLiveView::updateWaitsForTheUser_data()
{
    QTest::addColumn<bool>("popup");
    QTest::newRow("pointer over the tree") << false;
    QTest::newRow("popup menu open") << true;
}

void TestLiveView::updateWaitsForTheUser()
{
    QFETCH(bool, popup);
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    // Longer than the whole test takes, so that nothing but the user's letting go can end the
    // wait.
    m_live->setHoldLimit(60000);
    ShownNode lobby = channel(QStringLiteral("/Lobby"));
    lobby->setExpanded(true);
    if (popup)
        m_window->channelMenu()->popup(m_window->mapToGlobal(QPoint(10, 10)));
    else
        QCursor::setPos(m_tree->viewport()->mapToGlobal(QPoint(20, 20)));

    // The report's arrival and its going into the tree are separate signals; the report is held
    // between the two.
    QSignalSpy arrived(m_live, &AutoRefresh::updateArrived);
    QVERIFY(arrived.wait(10000));
    // Gives an update that is wrongly let through the time to show itself. Checked right after the
    // arrival, a count of 0 would prove little.
    QTest::qWait(500);
    QVERIFY(m_live->isUpdateWaiting());
    QCOMPARE(applied.count(), 0);
    QCOMPARE(texts(lobby), (QStringList{"ACE", "Bob", "kestrel"}));

    if (popup)
        m_window->channelMenu()->close();
    else
        pointerAway();
    QVERIFY(waitForSignals(applied, 1, 5000));
    // Mira in place of kestrel: the report that was held back has gone in.
    QCOMPARE(texts(lobby), (QStringList{"ACE", "Bob", "Mira"}));
}

void TestLiveView::waitIsLimited()
{
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    // The pointer stays over the tree to the end of the test, so the limit alone can let the
    // update in.
    m_live->setHoldLimit(300);
    QCursor::setPos(m_tree->viewport()->mapToGlobal(QPoint(20, 20)));
    QVERIFY(waitForSignals(applied, 1, 10000));
    QVERIFY(member(QStringLiteral("/Lobby"), QStringLiteral("Mira")));
}

void TestLiveView::failedFetchMarksTheTreeOld()
{
    // The first refresh takes the good report, the first update the error and the second update
    // the last report.
    startWindow(
        {liveReportOf(Before), "HTTP/1.0 503 Service Unavailable\r\n\r\n", liveReportOf(After)},
        EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    // Taken while the tree is up to date, to compare with once a good report is back.
    const QColor fresh = m_tree->palette().color(QPalette::Active, QPalette::Text);

    // A failed fetch also ends in updateApplied, so the first signal stands for the error and the
    // second for the good report.
    QVERIFY(waitForSignals(applied, 1, 10000));
    QVERIFY(member(QStringLiteral("/Lobby"), QStringLiteral("kestrel")));
    // The old tree stays readable and usable, but its text takes the colour of disabled text.
    QCOMPARE(m_tree->palette().color(QPalette::Active, QPalette::Text),
             m_tree->palette().color(QPalette::Disabled, QPalette::Text));
    QVERIFY(QRegularExpression(QStringLiteral("^No answer from [^ ]+:\\d+: an HTTP error status; "
                                              "last report "
                                              "\\d\\d:\\d\\d:\\d\\d$"))
                .match(m_window->statusBar()->currentMessage())
                .hasMatch());
    // The count of the last good report, not 0.
    QCOMPARE(child<QLabel>("memberCountLabel")->text(), QStringLiteral("5"));

    QVERIFY(waitForSignals(applied, 2, 10000));
    QVERIFY(member(QStringLiteral("/Lobby"), QStringLiteral("Mira")));
    QCOMPARE(m_tree->palette().color(QPalette::Active, QPalette::Text), fresh);
    // Counted from the last whole report. Against an empty tree all 7 members would have come.
    QVERIFY(m_window->statusBar()->currentMessage().startsWith(QStringLiteral("3 came, 1 left")));
}

// Who came, left and moved since the last whole report is the same whether a refresh or an
// automatic update brought the report, in the same order; a fetch that failed between the two
// reports changes nothing.
void TestLiveView::refreshAndUpdateTellTheSameChanges_data()
{
    QTest::addColumn<bool>("byUpdate");
    QTest::addColumn<bool>("failedBetween");
    QTest::newRow("a refresh") << false << false;
    QTest::newRow("an automatic update") << true << false;
    QTest::newRow("a refresh after one that failed") << false << true;
    QTest::newRow("an update after one that failed") << true << true;
}

void TestLiveView::refreshAndUpdateTellTheSameChanges()
{
    QFETCH(bool, byUpdate);
    QFETCH(bool, failedBetween);
    QList<QByteArray> reports{liveReportOf(Before), liveReportOf(After)};
    // Put between the two reports, so that the loop below needs two fetches to reach the second
    // one.
    if (failedBetween)
        reports.insert(1, "HTTP/1.0 503 Service Unavailable\r\n\r\n");
    // Without settings the automatic refresh is off, so after the window's first refresh the
    // fetches are those this test asks for.
    startWindow(reports, {});
    QSignalSpy diffed(m_live, &AutoRefresh::reportDiffed);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    // The spies are made after startWindow(), so the first refresh is not among their signals.
    QSignalSpy refreshed(m_window.get(), &MainWindow::refreshFinished);
    for (int fetch = 0; fetch < (failedBetween ? 2 : 1); ++fetch) {
        if (byUpdate) {
            m_live->updateNow();
            QVERIFY(waitForSignals(applied, fetch + 1, 10000));
        } else {
            child<QAction>("refreshAction")->trigger();
            QVERIFY(waitForSignals(refreshed, fetch + 1, 10000));
        }
    }
    QVERIFY(waitForSignals(diffed, 1, 10000));
    // A failed fetch gives no diff of its own: with two fetches there is still one.
    QCOMPARE(diffed.size(), 1);

    QCOMPARE(diffed.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));
    const auto diff = diffed.at(0).at(1).value<ReportDiff>();
    // Writes a change as callsign@previous>current. Someone who came has no previous channel
    // ("Mira@>/Lobby"); a member going from /Racing to /Lobby would read "Bobby@/Racing>/Lobby".
    const auto described = [](const QList<MemberChange> &changes) {
        QStringList result;
        for (const MemberChange &change : changes)
            result << QString::fromUtf8(change.callsign + '@' + change.previousChannel + '>' +
                                        change.channel);
        return result;
    };
    QCOMPARE(described(diff.came),
             (QStringList{"Mira@>/Lobby", "Newcomer@>/New", "Oskar@>/Racing"}));
    QCOMPARE(described(diff.left), QStringList{"kestrel@>/Lobby"});
    // Bobby and zephyr change places within /Racing's list in the report, which is no move.
    QCOMPARE(described(diff.moved), QStringList{});
    QCOMPARE(diff.memberCount, 7);
}

// With the filter on, the channels stay open or closed as they were through an automatic
// update and through a refresh.
void TestLiveView::filterKeepsTheChannelsOpen()
{
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    child<QAction>("filterAction")->trigger();
    // Matches Bob and Bobby without regard to case. Both reports have them in the same channels,
    // so the expected nodes are the same throughout and the checks differ in open and closed
    // alone.
    QTest::keyClicks(child<QLineEdit>("filterEdit"), "b");
    const auto shown = [this] {
        QStringList nodes;
        for (int c = 0; c < m_tree->topLevelItemCount(); ++c) {
            ShownNode node = m_tree->topLevelItem(c);
            nodes << node->text(0) +
                         (node->isExpanded() ? QStringLiteral(" open:")
                                             : QStringLiteral(" closed:")) +
                         texts(node).join(QLatin1Char(','));
        }
        return nodes;
    };
    QTRY_COMPARE(shown(), (QStringList{"/Lobby open:Bob", "/Racing open:Bobby"}));
    // One channel closed and one left open, so that neither opening all channels nor closing all
    // would pass.
    channel(QStringLiteral("/Lobby"))->setExpanded(false);

    // Made only now: the update wanted is one that comes after the channel was closed.
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    QVERIFY(applied.wait(10000));
    QCOMPARE(shown(), (QStringList{"/Lobby closed:Bob", "/Racing open:Bobby"}));

    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    child<QAction>("refreshAction")->trigger();
    QVERIFY(finished.wait(10000));
    // Unlike a refresh without the filter, which leaves every channel closed; see
    // refreshCommandKeepsItsWay().
    QCOMPARE(shown(), (QStringList{"/Lobby closed:Bob", "/Racing open:Bobby"}));
}

void TestLiveView::refreshCommandKeepsItsWay()
{
    startWindow({liveReportOf(Before), liveReportOf(After)}, EverySecond);
    QSignalSpy applied(m_live, &AutoRefresh::updateApplied);
    QVERIFY(waitForSignals(applied, 1, 10000));
    // Makes a state that an update would keep, so that its loss below is the refresh's doing.
    channel(QStringLiteral("/Racing"))->setExpanded(true);
    m_tree->setCurrentItem(channel(QStringLiteral("/Racing")));

    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    child<QAction>("refreshAction")->trigger();
    QVERIFY(finished.wait(10000));
    // The first report again, as a fresh tree: nothing expanded, the first channel selected.
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(0));
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QStringLiteral("/Lobby"));
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        QVERIFY(!m_tree->topLevelItem(i)->isExpanded());
    // An update would have marked kestrel, who is missing from the report before this one. A
    // refresh marks nobody and leaves no message about changes.
    QVERIFY(!member(QStringLiteral("/Lobby"), QStringLiteral("kestrel"))->font(0).bold());
    QCOMPARE(m_window->statusBar()->currentMessage(), QString());
}

// A report large enough that its merge takes several turns of the event loop, and Refresh
// chosen while the merge is under way: the refresh shows the whole report as a fresh tree.
void TestLiveView::refreshDuringAMerge()
{
    startWindow({BasestationSimulator::madeUpReport(2000, 20, 0),
                 BasestationSimulator::madeUpReport(2000, 20, 1)},
                EverySecond);
    QCOMPARE(m_tree->topLevelItemCount(), 2000);
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    bool refreshed = false;
    // With an interval of 0 it fires whenever the event loop comes round, and so between two turns
    // of a merge. A merge done in a single turn would never be seen, and the wait below would time
    // out.
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        // A merge keeps the tree from painting while it runs.
        if (refreshed || m_tree->updatesEnabled())
            return;
        // Set before the refresh is triggered, so that a later timeout cannot ask for a second
        // one.
        refreshed = true;
        child<QAction>("refreshAction")->trigger();
    });
    probe.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(refreshed, 10000);
    // The refresh may have ended while the probe was still being waited for.
    QVERIFY(waitForSignals(finished));

    QCOMPARE(m_tree->topLevelItemCount(), 2000);
    // The merge switched painting off; cutting it short must not leave it off.
    QVERIFY(m_tree->updatesEnabled());
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(0));
    // Nodes the unfinished merge had marked as new must not show up in the fresh tree.
    for (int c = 0; c < m_tree->topLevelItemCount(); ++c) {
        ShownNode channel = m_tree->topLevelItem(c);
        for (int m = 0; m < channel->childCount(); ++m)
            QVERIFY(!channel->child(m)->font(0).bold());
    }
    QVERIFY(child<QAction>("refreshAction")->isEnabled());
}

void TestLiveView::settingsWrittenOnlyWhenUsed()
{
    const QByteArray before = "; mine\n[host]\naddress=127.0.0.1\n";
    startWindow({liveReportOf(Before)}, before);
    auto *automatic = child<QAction>("autoRefreshAction");
    QVERIFY(!automatic->isChecked());

    // The settings store writes its whole model, and nothing of ours.
    QVERIFY(m_window->settings().save());
    // The comparisons below start from what the store wrote rather than from the text above, so
    // they check just what the menu commands add.
    const QByteArray saved = readFileBytes(m_settingsPath);
    QVERIFY(!saved.contains("[auto-refresh]"));
    QVERIFY(!saved.contains("[watch]"));

    automatic->trigger();
    // Switching on writes the interval as well, though nobody chose one: 30 is what holds without
    // a setting.
    QCOMPARE(readFileBytes(m_settingsPath), saved + "[auto-refresh]\nenabled=1\ninterval=30\n");
    QCOMPARE(child<QMenu>("refreshIntervalMenu")->actions().size(), 4);
    QVERIFY(child<QAction>("interval30Action")->isChecked());
    child<QAction>("interval60Action")->trigger();
    QCOMPARE(readFileBytes(m_settingsPath), saved + "[auto-refresh]\nenabled=1\ninterval=60\n");
    automatic->trigger();
    // Switching off keeps the section and the chosen interval for the next time.
    QCOMPARE(readFileBytes(m_settingsPath), saved + "[auto-refresh]\nenabled=0\ninterval=60\n");

    // Read back by the next start.
    m_window.reset();
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    QVERIFY(!child<QAction>("autoRefreshAction")->isChecked());
    QVERIFY(child<QAction>("interval60Action")->isChecked());
}

void TestLiveView::watchFromThePopup()
{
    startWindow({liveReportOf(Before)}, "[host]\naddress=127.0.0.1\n");
    QMenu *popup = m_window->channelMenu();
    const auto openOn = [&](ShownNode node) {
        // The rectangle is wanted in the visible part of the view, so scrolling comes before
        // asking for it.
        m_tree->scrollToItem(node);
        const QPoint at = m_tree->visualItemRect(node).center();
        // What a right-click asks for.
        Q_EMIT m_tree->view()->customContextMenuRequested(at);
        QTRY_VERIFY(popup->isVisible());
    };
    // Searches the popup anew on each call, because the item comes and goes with the node the
    // popup is opened on. Null means that the popup does not offer it.
    const auto watchItem = [&]() -> QAction * {
        for (QAction *action : popup->actions())
            if (action->objectName() == QLatin1String("watchAction"))
                return action;
        return nullptr;
    };
    const auto closePopup = [&] {
        popup->close();
        // The item goes some time after the popup closes. Waiting for that keeps the next openOn()
        // from finding the item of the last one.
        QTRY_VERIFY(!watchItem());
    };

    openOn(channel(QStringLiteral("/Lobby")));
    // A channel cannot be watched, just a member.
    QVERIFY(!watchItem());
    closePopup();

    // A member of a closed channel has no row to open the popup on.
    channel(QStringLiteral("/Lobby"))->setExpanded(true);
    ShownNode bob = member(QStringLiteral("/Lobby"), QStringLiteral("Bob"));
    openOn(bob);
    QVERIFY(watchItem());
    QCOMPARE(watchItem()->text(), QStringLiteral("&Watch"));
    watchItem()->trigger();
    closePopup();
    // Written at once, without saving the settings separately. Entries are numbered from 0.
    QVERIFY(readFileBytes(m_settingsPath).endsWith("[watch]\n0=Bob\n"));
    const QImage marked = TreeIcons::image(TreeIcons::MemberMarked, 16).toImage();
    // Both are drawn at 16 pixels with a ratio of 1, whatever the screen's scale, and brought to
    // one format, as images in different formats do not compare equal.
    QCOMPARE(bob->icon(0).pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(marked.format()),
             marked);

    openOn(bob);
    QCOMPARE(watchItem()->text(), QStringLiteral("Stop &Watching"));
    watchItem()->trigger();
    closePopup();
    // The entry goes, while the section's heading stays.
    QVERIFY(readFileBytes(m_settingsPath).endsWith("[watch]\n"));
    QVERIFY(bob->icon(0).pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(marked.format()) !=
            marked);
}

QTEST_MAIN(TestLiveView)
#include "tst_liveview.moc"
