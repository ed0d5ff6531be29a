// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <random>

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/channeltree/FindDialog.h"
#include "gui/channeltree/TreeIcons.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/SignalWait.h"

namespace {

// Takes the text of column 0 and keeps the order of the nodes, so the result can be compared with
// an expected order.
QStringList texts(const QList<ShownNode> &nodes)
{
    QStringList result;
    for (ShownNode node : nodes)
        result << node->text(0);
    return result;
}

// A snapshot of the direct children in their present order; a node without children gives an empty
// list.
QList<ShownNode> childNodes(ShownNode node)
{
    QList<ShownNode> result;
    for (int i = 0; i < node->childCount(); ++i)
        result << node->child(i);
    return result;
}

// The size, the pixel ratio and the format are fixed, as images of different formats never compare
// equal. image() converts to the same format, so the two can be compared directly.
QImage picture(ShownNode node, QIcon::Mode mode)
{
    return node->icon(0)
        .pixmap(QSize(16, 16), 1.0, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// A desktop set to open items with a single click.
class SingleClickStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Any other hint goes to the base style, so this one setting is the whole difference from
        // the normal desktop.
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The tooltip as the user reads it.
QString shownToolTip()
{
    // QToolTip::text() gives the source of the tip, which may be markup. Laying it out as a
    // document undoes the escaping: "&lt;b&gt;" in the source reads "<b>" again, as on the screen.
    const QString tip = QToolTip::text();
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

QImage image(TreeIcons::Image index)
{
    return TreeIcons::image(index, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Drives a whole main window against a basestation on this machine. Most tests call refreshWith()
// to fill the tree, act through mouse, keys or menu actions, then check the tree, the member
// fields and the number of requests the basestation has received. The status report is itself one
// request, so a count of 1 means no lookup and 2 means a single one.
class TestChannelTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sortedAfterRefresh_data();
    void sortedAfterRefresh();
    void filledInReportOrderBeforeTheSort_data();
    void filledInReportOrderBeforeTheSort();
    void largeChannelSortedInParts_data();
    void largeChannelSortedInParts();
    void refreshDuringTheSortStartsAfresh();
    void picturesPerNodeKind();
    void memberlessChannelHasNoExpandButton();
    void doubleClickLooksUpTheMember();
    void doubleClickOnChannelDoesNothing();
    void selectionChangeEmptiesMemberFields();
    void lateLookupAnswerIsDropped();
    void latestLookupDoesNotWaitForAbandonedOnes();
    void lookupAnswerAfterCloseIsDropped();
    void refreshWhileALookupWaits();
    void whatLooksUpTheSelectedMember_data();
    void whatLooksUpTheSelectedMember();
    void memberFieldsCopyTheirSelection_data();
    void memberFieldsCopyTheirSelection();
    void cutNodeShowsItsWholeText_data();
    void cutNodeShowsItsWholeText();
    void longCallsignShowsItsStart();
    void findSelectsEveryMatchInTurn();
    void findIsExact_data();
    void findIsExact();
    void findThroughTheDialog();
    void findDialogEnterKey_data();
    void findDialogEnterKey();
    void findDuringRefreshSeesWhatArrived();
    void expandAndCollapseAll();
    void collapseAllSelectsTheMembersChannel();
    void popupMenuCommands();
    void filterFromTheEditMenu();

private:
    void refreshWith(const QByteArray &statusReport);
    // Looks up ACE in a channel "/Lobby" of these members, with an answer that trickles in
    // slowly; returns once the basestation has the request.
    void lookUpAceSlowly(const char *lobby);
    ShownNode member(const QString &channel, const QString &callsign) const;
    // Finds a widget or action of the window by its object name; the result is null if the name or
    // the type doesn't match.
    template <typename T> T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoopbackBasestation> m_server;
    std::unique_ptr<MainWindow> m_window;
    // Belongs to the present window and is set anew by init(), so it is of use only between init()
    // and cleanup().
    ShownTree *m_tree = nullptr;
    // Setting a style on a widget does not hand over ownership, so the fixture keeps it alive for
    // as long as the tree uses it.
    std::unique_ptr<QStyle> m_treeStyle;
};

// The window is made but not shown, so no refresh has run yet. A test can still set up answers or
// connect to the tree's model before the first one.
void TestChannelTree::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LoopbackBasestation>();
    m_window = std::make_unique<MainWindow>(m_dir->filePath(QStringLiteral("t.ini")));
    m_window->setBasestationPort(m_server->port());
    m_tree = ShownTree::of(*m_window);
}

void TestChannelTree::cleanup()
{
    // The window must go before the style that its tree may be using, and before the basestation
    // it talks to.
    m_window.reset();
    m_treeStyle.reset();
    m_server.reset();
    m_dir.reset();
}

// Returns once the refresh is finished, sorting included, so callers can rely on the final order.
// It can be called again within a test to bring a new report.
void TestChannelTree::refreshWith(const QByteArray &statusReport)
{
    m_server->setResponse(StatusPath, statusReport);
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    // Showing the window starts its first refresh by itself; a window already on screen has to be
    // told to start another.
    if (m_window->isVisible())
        m_window->startRefresh(m_window->settings().basestationAddress());
    else
        m_window->show();
    QVERIFY(waitForSignals(finished, 1, 10000));
}

// Both names are compared exactly, so "/alpha" and "/Alpha" are different channels. Gives the
// first match in tree order, or a null node if there is none.
ShownNode TestChannelTree::member(const QString &channel, const QString &callsign) const
{
    for (int c = 0; c < m_tree->topLevelItemCount(); ++c) {
        ShownNode node = m_tree->topLevelItem(c);
        if (node->text(0) != channel)
            continue;
        for (ShownNode m : childNodes(node))
            if (m->text(0) == callsign)
                return m;
    }
    return nullptr;
}

// A channel is written "/name:member,member"; nothing after the colon means a channel without
// members.
void TestChannelTree::sortedAfterRefresh_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("channelOrder");
    QTest::addColumn<QStringList>("memberOrder");

    // A byte comparison would put capitals before small letters and "_" between them.
    QTest::newRow("words, not bytes")
        << QStringList{"/beta:x", "/Alpha:x", "/alpha:Zed,amy,Bob,_under,bob"}
        << QStringList{"/alpha", "/Alpha", "/beta"}
        << QStringList{"_under", "amy", "bob", "Bob", "Zed"};
    QTest::newRow("report order is not kept")
        << QStringList{"/Zulu:", "/Mike:c,b,a", "/Echo:"} << QStringList{"/Echo", "/Mike", "/Zulu"}
        << QStringList{"a", "b", "c"};
}

void TestChannelTree::sortedAfterRefresh()
{
    QFETCH(QStringList, channels);
    QFETCH(QStringList, channelOrder);
    QFETCH(QStringList, memberOrder);
    refreshWith(statusReportOf(channels));

    QList<ShownNode> top;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        top << m_tree->topLevelItem(i);
    QCOMPARE(texts(top), channelOrder);
    // Finds the channel to check by its number of members, which is unambiguous in both rows: 5
    // against 1 and 1, and 3 against 0 and 0. A new row must keep this so.
    const auto withMembers = std::find_if(top.cbegin(), top.cend(), [&](ShownNode n) {
        return n->childCount() == memberOrder.size();
    });
    QVERIFY(withMembers != top.cend());
    QCOMPARE(texts(childNodes(*withMembers)), memberOrder);

    // A refresh ends with the first channel of the sorted order current and with all channels
    // closed.
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(0));
    for (ShownNode node : top)
        QVERIFY(!node->isExpanded());
}

void TestChannelTree::filledInReportOrderBeforeTheSort_data()
{
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("callsigns");

    QTest::newRow("small report") << QStringList{"/Zulu:c,a,b", "/Mike:", "/Echo:z,y"}
                                  << QStringList{"c", "a", "b", "z", "y"};
    // More than one turn of the event loop's worth: a channel is filled over several turns.
    QStringList many;
    // Counts down from m999 to m0, so the report's order is far from the sorted one.
    for (int i = 999; i >= 0; --i)
        many << QStringLiteral("m%1").arg(i);
    QStringList big;
    // Channels run from /c299 down to /c0, and each takes 60 names starting one further on: /c299
    // has m999 to m940, /c0 has m700 to m641. Neighbours share most of their callsigns, so the
    // same name occurs in many channels.
    for (int c = 0; c < 300; ++c)
        big << QStringLiteral("/c%1:").arg(299 - c) + many.mid(c, 60).join(QLatin1Char(','));
    // The same slices strung together: the order in which 18,000 members should reach the tree.
    QStringList bigCallsigns;
    for (int c = 0; c < 300; ++c)
        bigCallsigns << many.mid(c, 60);
    QTest::newRow("one channel of 1000 members")
        << QStringList{"/Big:" + many.join(QLatin1Char(',')), "/Alpha:x"}
        << many + QStringList{"x"};
    QTest::newRow("300 channels of 60 members") << big << bigCallsigns;
}

// A large channel's members are sorted over several turns; the order is the whole sort's.
void TestChannelTree::largeChannelSortedInParts_data()
{
    QTest::addColumn<int>("count");
    // The first row needs a second run for a single member, which puts a run at 512. In the second
    // row 2500 = 4 * 512 + 452 gives five runs, so one is left without a partner when they are
    // merged in pairs.
    QTest::newRow("one member more than a run") << 513;
    QTest::newRow("runs that do not pair up evenly") << 2500;
    QTest::newRow("20,000 members") << 20000;
}

void TestChannelTree::largeChannelSortedInParts()
{
    QFETCH(int, count);
    // Numbered callsigns, every third also in capitals, which follow the small letters.
    QStringList sorted;
    // Builds the expected order directly: u00000, U00000, u00001, u00002, u00003, U00003 and so
    // on. The size is checked again before the capital form is added, so the list ends at exactly
    // count names.
    for (int i = 0; sorted.size() < count; ++i) {
        // Padded to five digits, so that the order as text is the order of the numbers; without it
        // u10 would come before u9.
        const QString callsign = QStringLiteral("u%1").arg(i, 5, 10, QLatin1Char('0'));
        sorted << callsign;
        if (i % 3 == 0 && sorted.size() < count)
            sorted << callsign.toUpper();
    }
    QStringList report = sorted;
    // The seed is fixed by the row, so a failing order comes back on the next run.
    std::shuffle(report.begin(), report.end(), std::mt19937(count));
    refreshWith(statusReportOf({"/Big:" + report.join(QLatin1Char(',')), "/Alpha:b,a"}));

    QCOMPARE(m_tree->topLevelItemCount(), 2);
    QCOMPARE(texts(childNodes(m_tree->topLevelItem(1))), sorted);
    // The small channel is checked too: sorting the large one in parts must not leave its
    // neighbour unsorted.
    QCOMPARE(texts(childNodes(m_tree->topLevelItem(0))), (QStringList{"a", "b"}));
}

// A refresh started while a large channel is being sorted drops that sort; the tree shows the
// new report, sorted.
void TestChannelTree::refreshDuringTheSortStartsAfresh()
{
    QStringList many;
    // Runs from m19999 down to m00000, so the first member of the report belongs last once sorted.
    // The check below uses this to see how far the sort has come.
    for (int i = 19999; i >= 0; --i)
        many << QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0'));
    // Shows the window and gets the first refresh out of the way, so that the next one can be
    // started and watched on its own.
    refreshWith(statusReportOf({"/Small:x"}));
    m_server->setResponse(StatusPath, statusReportOf({"/Big:" + many.join(QLatin1Char(','))}));

    // The next refresh starts one turn into the sort, with the members still in report order.
    bool restartedMidSort = false;
    // Declared ahead of connect(), because the lambda needs it to cut its own connection.
    QMetaObject::Connection restart;
    restart = connect(m_window->statusBar(), &QStatusBar::messageChanged, this,
                      [&](const QString &message) {
                          if (message != QLatin1String("Sorting..."))
                              return;
                          // The second refresh sorts as well and can show the same message; still
                          // connected, this would start yet another refresh.
                          disconnect(restart);
                          // The restart waits for the next turn of the event loop and so doesn't
                          // happen in the middle of the signal that announced the sort.
                          QTimer::singleShot(0, this, [&] {
                              ShownNode big = m_tree->topLevelItem(0);
                              // Proof that the restart hit its moment: the refresh is still
                              // running and m19999 still stands first. Without it the test would
                              // also pass if the sort had been over by then.
                              restartedMidSort = m_window->isRefreshing() && big &&
                                                 big->child(0)->text(0) == QLatin1String("m19999");
                              m_server->setResponse(StatusPath, statusReportOf({"/Small:c,a,b"}));
                              m_window->startRefresh(m_window->settings().basestationAddress());
                          });
                      });
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->startRefresh(m_window->settings().basestationAddress());
    QVERIFY(finished.wait(20000));

    QVERIFY(restartedMidSort);
    // Two refreshes were started but one end is told: the dropped one must not report itself as
    // finished.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_tree->topLevelItemCount(), 1);
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QStringLiteral("/Small"));
    QCOMPARE(texts(childNodes(m_tree->topLevelItem(0))), (QStringList{"a", "b", "c"}));
    // Nothing of the dropped sort follows.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_tree->topLevelItemCount(), 1);
}

// Channels and members reach the tree in the report's order, and only the end of the refresh
// sorts them.
void TestChannelTree::filledInReportOrderBeforeTheSort()
{
    QFETCH(QStringList, channels);
    QFETCH(QStringList, callsigns);
    QStringList channelNames;
    // Keeps what stands before the first colon: "/Zulu:c,a,b" gives "/Zulu".
    for (const QString &channel : channels)
        channelNames << channel.section(QLatin1Char(':'), 0, 0);

    QStringList channelsInserted;
    QStringList callsignsInserted;
    bool sortedWhileInserting = false;
    // Connected before the refresh, so that the arrival of each row is noted as it happens. The
    // order could not be read from the finished tree, which is sorted by then.
    connect(m_tree->model(), &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &parent, int first, int last) {
                // The sort may put members back in their new order.
                if (m_window->statusBar()->currentMessage() == QLatin1String("Sorting..."))
                    return;
                QAbstractItemModel *model = m_tree->model();
                // The signal names a range with both ends included, so one signal may bring many
                // rows.
                for (int row = first; row <= last; ++row) {
                    const QModelIndex node = model->index(row, 0, parent);
                    // A valid parent means the rows are members put into a channel that is already
                    // there; top-level rows are channels.
                    if (parent.isValid()) {
                        callsignsInserted << node.data().toString();
                        continue;
                    }
                    channelsInserted << node.data().toString();
                    // A channel that arrives with members brings them along.
                    for (int m = 0; m < model->rowCount(node); ++m)
                        callsignsInserted << model->index(m, 0, node).data().toString();
                }
            });
    // A model tells of a new order through layoutChanged. If that comes while channels are still
    // missing, the sort began too early.
    connect(m_tree->model(), &QAbstractItemModel::layoutChanged, this, [&] {
        if (channelsInserted.size() < channelNames.size())
            sortedWhileInserting = true;
    });
    refreshWith(statusReportOf(channels));

    QCOMPARE(channelsInserted, channelNames);
    QCOMPARE(callsignsInserted, callsigns);
    QVERIFY(!sortedWhileInserting);
    // Every row's report is out of order: the end of the refresh sorted it.
    QStringList shown;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        shown << m_tree->topLevelItem(i)->text(0);
    // The same number of channels in another order: nothing was lost, and a sort did take place.
    // This needs reports that are not sorted to begin with.
    QCOMPARE(shown.size(), channelNames.size());
    QVERIFY(shown != channelNames);
}

void TestChannelTree::picturesPerNodeKind()
{
    // One channel with one member is enough, as the picture depends on the kind of node and on
    // whether it is selected.
    refreshWith(statusReportOf({"/Lobby:ACE"}));
    ShownNode channel = m_tree->topLevelItem(0);
    ShownNode ace = channel->child(0);
    QCOMPARE(picture(channel, QIcon::Normal), image(TreeIcons::Speaker));
    QCOMPARE(picture(channel, QIcon::Selected), image(TreeIcons::SpeakerSound));
    QCOMPARE(picture(ace, QIcon::Normal), image(TreeIcons::Member));
    QCOMPARE(picture(ace, QIcon::Selected), image(TreeIcons::Hand));
    // Guards the comparisons above, which would mean little if the two kinds shared one picture.
    QVERIFY(image(TreeIcons::Member) != image(TreeIcons::Speaker));
    // Drawn, not empty: every picture has some opaque pixels.
    for (int index = 0; index < TreeIcons::Count; ++index) {
        const QImage drawn = image(TreeIcons::Image(index));
        QCOMPARE(drawn.size(), QSize(16, 16));
        // The pixels can be walked as one array: at 4 bytes each a row of 16 takes 64 bytes, a
        // multiple of 4, so there is no padding between rows.
        QVERIFY2(std::any_of(reinterpret_cast<const QRgb *>(drawn.constBits()),
                             reinterpret_cast<const QRgb *>(drawn.constBits()) + 16 * 16,
                             [](QRgb pixel) { return qAlpha(pixel) == 255; }),
                 qPrintable(QString::number(index)));
    }
}

void TestChannelTree::memberlessChannelHasNoExpandButton()
{
    refreshWith(statusReportOf({"/Empty:", "/Full:a"}));
    ShownNode empty = m_tree->topLevelItem(0);
    QCOMPARE(empty->text(0), QStringLiteral("/Empty"));
    // The tree view asks hasChildren() when it decides whether to draw the expand button, so this
    // is checked as well as the count.
    QVERIFY(!m_tree->model()->hasChildren(empty.index()));
    QCOMPARE(empty->childCount(), 0);
}

void TestChannelTree::doubleClickLooksUpTheMember()
{
    m_server->setResponse("/Lobby?opts=-D-R", memberDetail("ACE", "192.0.2.7:2300"));
    refreshWith(statusReportOf({"/Lobby:ACE,BOB"}));
    ShownNode ace = member(QStringLiteral("/Lobby"), QStringLiteral("ACE"));
    m_tree->expandAll();
    // The positions of the rows and the mouse events below need a window that is really on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QRect rect = m_tree->visualItemRect(ace);
    // A user's double-click begins with a click, which makes ACE current. That is checked on its
    // own before the double-click asks for the lookup.
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(m_tree->currentItem(), ace);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, rect.center());

    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QStringLiteral("ACE"));
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("192.0.2.7"));
    QCOMPARE(child<QLineEdit>("memberPortEdit")->text(), QStringLiteral("2300"));
    // No game is chosen, so the buttons stay as they were.
    QVERIFY(!child<QPushButton>("joinGameButton")->isEnabled());
    QVERIFY(!child<QPushButton>("hostGameButton")->isEnabled());
    // The last request must be the lookup, with the channel's name as its path.
    const QByteArray request = m_server->requests().constLast();
    QVERIFY2(request.startsWith("GET /Lobby?opts=-D-R HTTP/1.0\r\n"), request.constData());
}

void TestChannelTree::doubleClickOnChannelDoesNothing()
{
    // One channel with a member and one without, as neither may count as something to look up.
    refreshWith(statusReportOf({"/Lobby:ACE", "/Quiet:"}));
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        ShownNode channel = m_tree->topLevelItem(i);
        m_tree->setCurrentItem(channel);
        QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {},
                           m_tree->visualItemRect(channel).center());
    }
    // Gives an unwanted lookup the time to reach the basestation, or the count below would prove
    // nothing.
    QTest::qWait(100);
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QString());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestChannelTree::selectionChangeEmptiesMemberFields()
{
    m_server->setResponse("/Lobby?opts=-D-R", memberDetail("ACE", "192.0.2.7:2300"));
    refreshWith(statusReportOf({"/Lobby:ACE,BOB"}));
    // The two game buttons need a chosen game as well as a member that was looked up. With a game
    // in place, their state depends on the member alone.
    m_window->settings().games().append(Game{
        QStringLiteral("Game"), QStringLiteral("/bin/true"), {}, QStringLiteral("/bin/true"), {}});
    auto *games = child<QComboBox>("gameBox");
    games->setCurrentIndex(0);

    m_tree->setCurrentItem(member(QStringLiteral("/Lobby"), QStringLiteral("ACE")));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("192.0.2.7"));
    QVERIFY(child<QPushButton>("joinGameButton")->isEnabled());
    QVERIFY(child<QPushButton>("hostGameButton")->isEnabled());

    // Moving to another member is enough to empty the fields, without a lookup of BOB. Otherwise
    // ACE's address would stand there while BOB is selected, and the buttons would act on it.
    m_tree->setCurrentItem(member(QStringLiteral("/Lobby"), QStringLiteral("BOB")));
    for (const char *name : {"callsignEdit", "memberAddressEdit", "memberPortEdit"})
        QCOMPARE(child<QLineEdit>(name)->text(), QString());
    QVERIFY(!child<QPushButton>("joinGameButton")->isEnabled());
    QVERIFY(!child<QPushButton>("hostGameButton")->isEnabled());
}

void TestChannelTree::lookUpAceSlowly(const char *lobby)
{
    // Slows the answer down so that it is still on its way when this returns, and the caller can
    // change the selection or close the window in between.
    m_server->setTrickleInterval(10);
    m_server->setResponse("/Lobby?opts=-D-R", memberDetail("ACE", "192.0.2.7:2300"),
                          LoopbackBasestation::Behaviour::Trickle);
    refreshWith(statusReportOf({lobby}));
    m_tree->setCurrentItem(member(QStringLiteral("/Lobby"), QStringLiteral("ACE")));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    // The first request was the status report, the second is the lookup.
    QVERIFY(m_server->waitForRequests(2));
}

void TestChannelTree::lateLookupAnswerIsDropped()
{
    lookUpAceSlowly("/Lobby:ACE,BOB");
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QStringLiteral("ACE"));

    m_tree->setCurrentItem(member(QStringLiteral("/Lobby"), QStringLiteral("BOB")));
    // Long enough for the whole slow answer to arrive. Checking at once would pass even if the
    // late answer were shown.
    QTest::qWait(1500);
    for (const char *name : {"callsignEdit", "memberAddressEdit", "memberPortEdit"})
        QCOMPARE(child<QLineEdit>(name)->text(), QString());
}

// Members of a silent channel looked up one after the other, then one of a channel that answers
// at once: its answer must not wait for the silent ones' time limit of 10 s.
void TestChannelTree::latestLookupDoesNotWaitForAbandonedOnes()
{
    // Takes the request and never answers, so each of these lookups would last until its time
    // limit.
    m_server->setResponse("/Quiet?opts=-D-R", {}, LoopbackBasestation::Behaviour::StaySilent);
    m_server->setResponse("/Lobby?opts=-D-R", memberDetail("ACE", "192.0.2.7:2300"));
    // More than the machine has cores: a pool sized by them would be full of silent lookups.
    const int silentCount = QThread::idealThreadCount() + 2;
    QStringList silent;
    for (int i = 0; i < silentCount; ++i)
        silent << QStringLiteral("q%1").arg(i);
    refreshWith(statusReportOf(
        {QStringLiteral("/Quiet:") + silent.join(QLatin1Char(',')), QStringLiteral("/Lobby:ACE")}));

    // Each Enter begins a lookup that the next selection abandons. With 8 cores this leaves 10 of
    // them waiting when ACE's turn comes.
    for (const QString &callsign : silent) {
        m_tree->setCurrentItem(member(QStringLiteral("/Quiet"), callsign));
        QTest::keyClick(m_tree->view(), Qt::Key_Return);
    }
    m_tree->setCurrentItem(member(QStringLiteral("/Lobby"), QStringLiteral("ACE")));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    // The 5 s allowed here lie well below the silent lookups' 10 s, so having to wait for even one
    // of them fails the test.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>("memberAddressEdit")->text(),
                              QStringLiteral("192.0.2.7"), 5000);
    QCOMPARE(child<QLineEdit>("memberPortEdit")->text(), QStringLiteral("2300"));
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QStringLiteral("ACE"));
}

// The window closes while a lookup waits; its answer, coming later, changes nothing.
void TestChannelTree::lookupAnswerAfterCloseIsDropped()
{
    lookUpAceSlowly("/Lobby:ACE");
    // Closing only hides the window; the object lives until cleanup(), so the fields can still be
    // read below.
    m_window->close();

    // Long enough for the whole answer to trickle in.
    QTest::qWait(1500);
    QCOMPARE(child<QLineEdit>("memberAddressEdit")->text(), QString());
    QCOMPARE(child<QLineEdit>("memberPortEdit")->text(), QString());
}

// Refresh while a lookup waits on a silent basestation: the refresh neither waits for it nor
// shows its answer, and a lookup after it works.
void TestChannelTree::refreshWhileALookupWaits()
{
    m_server->setResponse("/Quiet?opts=-D-R", {}, LoopbackBasestation::Behaviour::StaySilent);
    m_server->setResponse("/Lobby?opts=-D-R", memberDetail("ACE", "192.0.2.7:2300"));
    refreshWith(statusReportOf({"/Quiet:Q"}));
    m_tree->setCurrentItem(member(QStringLiteral("/Quiet"), QStringLiteral("Q")));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QVERIFY(m_server->waitForRequests(2));

    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    // Replaces the report before the refresh is triggered, so the channel with the waiting lookup
    // is gone from the new tree.
    m_server->setResponse(StatusPath, statusReportOf({"/Lobby:ACE"}));
    child<QAction>("refreshAction")->trigger();
    // Less than the 10 s a silent lookup may take, so a refresh that waited for it would be
    // noticed.
    QVERIFY(finished.wait(5000));
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QStringLiteral("/Lobby"));
    for (const char *name : {"callsignEdit", "memberAddressEdit", "memberPortEdit"})
        QCOMPARE(child<QLineEdit>(name)->text(), QString());

    // A new lookup must go through, although the old one got no answer.
    m_tree->setCurrentItem(member(QStringLiteral("/Lobby"), QStringLiteral("ACE")));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("192.0.2.7"));
}

void TestChannelTree::whatLooksUpTheSelectedMember_data()
{
    // The action is text that the test compares word for word, and its ending also decides which
    // member is selected beforehand. A new action needs a branch there.
    QTest::addColumn<bool>("singleClickDesktop");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("looksUp");

    QTest::newRow("double-click on the member") << false << "double-click ACE" << true;
    QTest::newRow("double-click on empty space") << false << "double-click below" << true;
    QTest::newRow("double-click on empty space, single-click desktop")
        << true << "double-click below" << true;
    QTest::newRow("double-click on the member, single-click desktop")
        << true << "double-click ACE" << true;
    // A single click must not look anything up, not even on a desktop where one click opens items.
    // The two rows differ in that setting alone.
    QTest::newRow("single click on the member") << false << "click ACE" << false;
    QTest::newRow("single click on the member, single-click desktop")
        << true << "click ACE" << false;
    QTest::newRow("right-button double-click on empty space")
        << false << "right double-click below" << false;
    QTest::newRow("Enter") << false << "Enter" << true;
}

// ACE is selected for the actions on empty space and the Enter key, BOB for those on ACE.
void TestChannelTree::whatLooksUpTheSelectedMember()
{
    QFETCH(bool, singleClickDesktop);
    QFETCH(QString, action);
    QFETCH(bool, looksUp);

    m_server->setResponse("/Lobby?opts=-D-R", memberDetail("ACE", "192.0.2.7:2300"));
    refreshWith(statusReportOf({"/Lobby:ACE,BOB"}));
    // Set after the first refresh and before any click; the fixture owns the style, so it outlasts
    // this function.
    if (singleClickDesktop) {
        m_treeStyle = std::make_unique<SingleClickStyle>();
        m_tree->setStyle(m_treeStyle.get());
    }
    m_tree->expandAll();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    ShownNode ace = member(QStringLiteral("/Lobby"), QStringLiteral("ACE"));
    ShownNode bob = member(QStringLiteral("/Lobby"), QStringLiteral("BOB"));
    // An action on ACE starts from BOB, so the click itself has to move the selection.
    // "double-click below" and "Enter" do not end in "ACE" and start with ACE selected. All rows
    // should therefore end with ACE current.
    m_tree->setCurrentItem(action.endsWith(QLatin1String("ACE")) ? bob : ace);
    const QPoint onAce = m_tree->visualItemRect(ace).center();
    // BOB is the last row, so 40 pixels below its lower edge there should be empty space; the
    // check that follows makes sure of it.
    const QPoint below(onAce.x(), m_tree->visualItemRect(bob).bottom() + 40);
    QVERIFY(!m_tree->itemAt(below));

    if (action == QLatin1String("double-click ACE")) {
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, onAce);
        QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, onAce);
    } else if (action == QLatin1String("double-click below")) {
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, below);
        QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, below);
    } else if (action == QLatin1String("right double-click below")) {
        QTest::mouseDClick(m_tree->viewport(), Qt::RightButton, {}, below);
    } else if (action == QLatin1String("click ACE")) {
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, onAce);
    } else if (action == QLatin1String("Enter")) {
        QTest::keyClick(m_tree->view(), Qt::Key_Return);
    }

    QCOMPARE(m_tree->currentItem(), ace);
    if (looksUp) {
        QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QStringLiteral("ACE"));
        QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("192.0.2.7"));
        // Exactly one lookup. If a double-click were also taken as a single-click activation,
        // there would be a third request.
        QCOMPARE(m_server->requests().size(), 2);
    } else {
        QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>("memberAddressEdit")->text(), QString());
        QCOMPARE(m_server->requests().size(), 1);
    }
}

void TestChannelTree::memberFieldsCopyTheirSelection_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("copied");
    QTest::newRow("part of the IP address") << "memberAddressEdit"
                                            << "192";
    QTest::newRow("part of the port") << "memberPortEdit"
                                      << "230";
    QTest::newRow("part of the callsign") << "callsignEdit"
                                          << "MAV";
    QTest::newRow("the tree's node") << "channelTree"
                                     << "MAVERICK";
}

// Selects the first three characters of a member field with the mouse, then presses Ctrl+C.
void TestChannelTree::memberFieldsCopyTheirSelection()
{
    QFETCH(QString, field);
    QFETCH(QString, copied);
    m_server->setResponse("/Lobby?opts=-D-R", "HTTP/1.0 200 OK\r\n\r\nname = \"MAVERICK\", "
                                              "address = 192.0.2.7:2300\r\n");
    refreshWith(statusReportOf({"/Lobby:MAVERICK"}));
    // Keyboard focus goes to an active window only, and the Ctrl+C below depends on it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    ShownNode node = member(QStringLiteral("/Lobby"), QStringLiteral("MAVERICK"));
    m_tree->expandAll();
    const QPoint onNode = m_tree->visualItemRect(node).center();
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, {}, onNode);
    QTest::mouseDClick(m_tree->viewport(), Qt::LeftButton, {}, onNode);
    // The port shows that the answer is in; before that there would be no text to select in the
    // address and port fields.
    QTRY_COMPARE(child<QLineEdit>("memberPortEdit")->text(), QStringLiteral("2300"));
    // A known text, so that a Ctrl+C that copies nothing is told apart from one that works.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // The tree is not a line edit, so the cast gives null and the row goes on to Ctrl+C with just
    // the node selected.
    if (auto *edit = qobject_cast<QLineEdit *>(m_window->findChild<QWidget *>(field))) {
        // Finds the pixel of a gap between characters by putting the cursor there and asking for
        // its rectangle. This holds for any font, where fixed positions would not.
        const auto boundary = [edit](int position) {
            edit->setCursorPosition(position);
            return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        };
        // Dragging from gap 0 to gap 3 covers the first three characters. Both points are taken
        // before the press, because finding them moves the cursor.
        const QPoint start = boundary(0);
        const QPoint end = boundary(3);
        QTest::mousePress(edit, Qt::LeftButton, {}, start);
        QTest::mouseMove(edit, end);
        QTest::mouseRelease(edit, Qt::LeftButton, {}, end);
        QCOMPARE(edit->selectedText(), copied);
    }
    // Ctrl+C goes to the widget that has the focus, so that must be the one under test.
    QTRY_COMPARE(QApplication::focusWidget(), m_window->findChild<QWidget *>(field));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void TestChannelTree::cutNodeShowsItsWholeText_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("callsign"); // empty: the channel node
    QTest::addColumn<int>("windowWidth");  // 0: the design size
    QTest::addColumn<bool>("cut");

    const QString longCallsign = QStringLiteral("Commander_of_the_Northern_Expedition_Team_7");
    // Wider than its column at the design size. The last row uses the same callsign in a window of
    // 1400 pixels, where it fits, so the width alone makes the difference.
    QTest::newRow("long callsign") << "/Lobby" << longCallsign << 0 << true;
    QTest::newRow("long channel name")
        << "/The channel of the northern expedition team, seventh wing"
        << "" << 0 << true;
    // Must be shown letter by letter: taken as markup, the tip would lose its "<b>" and differ
    // from the node's text.
    QTest::newRow("callsign that looks like markup")
        << "/Lobby"
        << "<b>Commander</b> of the Northern Expedition Team 7" << 0 << true;
    QTest::newRow("short callsign") << "/Lobby"
                                    << "ACE" << 0 << false;
    QTest::newRow("short channel name") << "/Lobby"
                                        << "" << 0 << false;
    QTest::newRow("long callsign in a wide window") << "/Lobby" << longCallsign << 1400 << false;
}

void TestChannelTree::cutNodeShowsItsWholeText()
{
    QFETCH(QString, channel);
    QFETCH(QString, callsign);
    QFETCH(int, windowWidth);
    QFETCH(bool, cut);
    refreshWith(statusReportOf({channel + QLatin1Char(':') + callsign}));
    if (windowWidth > 0)
        m_window->resize(windowWidth, m_window->height());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_tree->expandAll();
    ShownNode node = m_tree->topLevelItem(0);
    if (!callsign.isEmpty())
        node = node->child(0);

    const QPoint where = m_tree->visualItemRect(node).center();
    // Sends the event a resting pointer would cause, without moving the real one. It carries the
    // position both in the viewport and on the screen.
    QHelpEvent hover(QEvent::ToolTip, where, m_tree->viewport()->mapToGlobal(where));
    QApplication::sendEvent(m_tree->viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    // A cut node shows its own text in full, and a node that fits leaves the tree's general tip in
    // place.
    QCOMPARE(shownToolTip(), cut ? node->text(0) : m_tree->toolTip());
    // A tip left open would let the visibility check of the next row pass too early.
    QToolTip::hideText();
}

void TestChannelTree::longCallsignShowsItsStart()
{
    const QByteArray callsign = "Commander_of_the_Northern_Expedition_Team_7";
    m_server->setResponse("/Lobby?opts=-D-R", "HTTP/1.0 200 OK\r\n\r\nname = \"" + callsign +
                                                  "\", address = 192.0.2.7:2300\r\n");
    refreshWith(statusReportOf({"/Lobby:" + QString::fromLatin1(callsign)}));
    m_tree->setCurrentItem(m_tree->topLevelItem(0)->child(0));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    auto *edit = child<QLineEdit>("callsignEdit");
    QCOMPARE(edit->text(), QString::fromLatin1(callsign));
    // A line edit puts its cursor at the end of a text set into it and scrolls there. With the
    // cursor at 0 the beginning of a long name is in sight.
    QCOMPARE(edit->cursorPosition(), 0);
    QTRY_COMPARE(child<QLineEdit>("memberAddressEdit")->text(), QStringLiteral("192.0.2.7"));
    // Checked again now that the answer is in, as filling the fields could move the cursor.
    QCOMPARE(edit->cursorPosition(), 0);
}

void TestChannelTree::findSelectsEveryMatchInTurn()
{
    refreshWith(statusReportOf({"/A:Twin,x", "/B:Twin", "/C:y"}));
    QSignalSpy changes(m_tree->view()->selectionModel(), &QItemSelectionModel::currentChanged);
    m_window->selectMatchingNodes(QStringLiteral("Twin"));
    // One change for each match, first in /A and then in /B, so the search passes through all of
    // them and stays on the last.
    QCOMPARE(changes.size(), 2);
    QCOMPARE(m_tree->currentItem(), member(QStringLiteral("/B"), QStringLiteral("Twin")));
    // The channels that hold a match are opened to show it; /C has none and stays closed.
    QVERIFY(m_tree->topLevelItem(0)->isExpanded());
    QVERIFY(m_tree->topLevelItem(1)->isExpanded());
    QVERIFY(!m_tree->topLevelItem(2)->isExpanded());

    // A text that names a channel and a member ends on the later node in tree order.
    refreshWith(statusReportOf({"/A:/B", "/B:"}));
    m_window->selectMatchingNodes(QStringLiteral("/B"));
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(1));
}

void TestChannelTree::findIsExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Apart from the exact text, the rows are near misses in case, in length or by a blank, and
    // the empty text, which must not match either.
    QTest::newRow("same text") << "Twin" << true;
    QTest::newRow("other case") << "twin" << false;
    QTest::newRow("trailing blank") << "Twin " << false;
    QTest::newRow("part of it") << "Twi" << false;
    QTest::newRow("empty") << "" << false;
}

void TestChannelTree::findIsExact()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    refreshWith(statusReportOf({"/A:Twin"}));
    m_window->selectMatchingNodes(text);
    // Compares the outcome with the expected bool, so a wrong match fails as surely as a missing
    // one. Without a match the selection stays where the refresh put it, on the first channel.
    QCOMPARE(m_tree->currentItem() == member(QStringLiteral("/A"), QStringLiteral("Twin")), found);
    if (!found)
        QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(0));
}

void TestChannelTree::findThroughTheDialog()
{
    refreshWith(statusReportOf({"/A:Twin", "/B:Other"}));
    FindDialog *dialog = m_window->findDialog();
    // The trigger below doesn't return while the dialog is open, so the typing has to be scheduled
    // before it and runs inside the dialog's event loop.
    QTimer::singleShot(0, dialog, [dialog] {
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit")),
                         QStringLiteral("Other"));
        QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit")), Qt::Key_Return);
    });
    m_window->findChild<QAction *>(QStringLiteral("findAction"))->trigger();
    QCOMPARE(m_tree->currentItem(), member(QStringLiteral("/B"), QStringLiteral("Other")));

    // The text stays for the next search; Escape cancels it.
    QTimer::singleShot(0, dialog, [dialog] {
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit"))->text(),
                 QStringLiteral("Other"));
        QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit")), Qt::Key_Escape);
    });
    // Moves away from the earlier match, so that a search wrongly run on Escape would show in the
    // selection.
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    m_window->findChild<QAction *>(QStringLiteral("findAction"))->trigger();
    QCOMPARE(m_tree->currentItem(), m_tree->topLevelItem(0));
}

void TestChannelTree::findDialogEnterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("searched");

    QTest::newRow("Enter in the text field") << "textEdit" << false << true;
    QTest::newRow("keypad Enter in the text field") << "textEdit" << true << true;
    QTest::newRow("Enter on the focused OK") << "okButton" << false << true;
    // Enter on Cancel must cancel, although the text is filled in and a search for it would
    // succeed.
    QTest::newRow("Enter on the focused Cancel") << "cancelButton" << false << false;
    QTest::newRow("keypad Enter on the focused Cancel") << "cancelButton" << true << false;
}

void TestChannelTree::findDialogEnterKey()
{
    QFETCH(QString, focus);
    QFETCH(bool, keypad);
    QFETCH(bool, searched);
    refreshWith(statusReportOf({"/A:Twin", "/B:Other"}));
    FindDialog *dialog = m_window->findDialog();
    QTimer::singleShot(0, dialog, [dialog, focus, keypad] {
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit")),
                         QStringLiteral("Other"));
        auto *target = dialog->findChild<QWidget *>(focus);
        target->setFocus();
        // The key should reach the chosen widget with the focus already on it, as the focus is
        // what these rows are about.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The main Enter key and the one on the keypad have different key codes, so the dialog has
        // to handle both.
        if (keypad)
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(target, Qt::Key_Return);
        // A key that closed nothing must not leave the test waiting.
        QTimer::singleShot(0, dialog, &QDialog::close);
    });
    m_window->findChild<QAction *>(QStringLiteral("findAction"))->trigger();
    // The dialog's result and the selection are both checked: a cancelled search must leave the
    // first channel current.
    QCOMPARE(dialog->result(), searched ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(m_tree->currentItem(), searched ? member(QStringLiteral("/B"), QStringLiteral("Other"))
                                             : m_tree->topLevelItem(0));
}

void TestChannelTree::findDuringRefreshSeesWhatArrived()
{
    QStringList members;
    for (int i = 0; i < 300; ++i)
        members << QStringLiteral("M%1").arg(i);
    // Sets the answer without refreshWith(), because the probe must be running before the window
    // is shown and the refresh begins.
    m_server->setResponse(StatusPath,
                          statusReportOf({"/Zed:" + members.join(QLatin1Char(',')), "/Alpha:M1"}));

    // Runs while the tree fills: the window handles events between its slices of work.
    ShownNode found = nullptr;
    QString firstChannel;
    QString lastChannel;
    // With an interval of 0 it fires whenever the event loop comes round, and so gets its turn
    // between two slices.
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        // Searches once, while the refresh runs. The first channel needs at least two members,
        // because M1 comes second in the report, after M0.
        if (found || !m_window->isRefreshing() || m_tree->topLevelItemCount() == 0 ||
            m_tree->topLevelItem(0)->childCount() < 2)
            return;
        m_window->selectMatchingNodes(QStringLiteral("M1"));
        found = m_tree->currentItem();
        firstChannel = m_tree->topLevelItem(0)->text(0);
        lastChannel = m_tree->topLevelItem(m_tree->topLevelItemCount() - 1)->text(0);
    });
    probe.start(0);
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));

    QVERIFY(found);
    // Matches are selected in the tree's order, which was still the report's.
    QCOMPARE(firstChannel, QStringLiteral("/Zed"));
    // M1 is in both channels, so the last match is in whichever channel stood last at that moment:
    // /Alpha if it had arrived, otherwise /Zed itself.
    QCOMPARE(found->parent()->text(0), lastChannel);
    // The end of the refresh puts /Alpha first, which shows that the search really ran before the
    // sort.
    QCOMPARE(m_tree->topLevelItem(0)->text(0), QStringLiteral("/Alpha"));
}

void TestChannelTree::expandAndCollapseAll()
{
    QStringList channels;
    for (int i = 0; i < 30; ++i)
        channels << QStringLiteral("/C%1:a,b,c").arg(i, 2, 10, QLatin1Char('0'));
    refreshWith(statusReportOf(channels));
    // Small enough that the 120 rows of the open tree, 30 channels with 3 members each, do not fit
    // and the view has to scroll.
    m_window->resize(500, 300);

    // With no current node there is nothing to keep in view, so opening all the channels must
    // leave the tree scrolled to the top.
    m_tree->setCurrentItem(nullptr);
    m_tree->verticalScrollBar()->setValue(0);
    child<QAction>("expandAllAction")->trigger();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        QVERIFY(m_tree->topLevelItem(i)->isExpanded());
    QCOMPARE(m_tree->verticalScrollBar()->value(), 0);

    ShownNode target = m_tree->topLevelItem(20);
    m_tree->setCurrentItem(target);
    child<QAction>("expandAllAction")->trigger();
    // The point lies just inside the upper left corner: with a current node, the tree scrolls
    // until that node is the top row.
    QCOMPARE(m_tree->itemAt(QPoint(5, 2)), target);

    child<QAction>("collapseAllAction")->trigger();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        QVERIFY(!m_tree->topLevelItem(i)->isExpanded());
    QCOMPARE(m_tree->currentItem(), target);
}

void TestChannelTree::collapseAllSelectsTheMembersChannel()
{
    refreshWith(statusReportOf({"/A:x,y", "/B:z"}));
    ShownNode channel = m_tree->topLevelItem(0);
    // The second member, y, is about to be hidden by its closing channel, and a hidden node must
    // not stay current.
    m_tree->setCurrentItem(channel->child(1));
    child<QAction>("collapseAllAction")->trigger();
    QVERIFY(!channel->isExpanded());
    QCOMPARE(m_tree->currentItem(), channel);
    // The selection is checked besides the current node, as the two are separate and could come
    // apart.
    QCOMPARE(m_tree->selectedItems(), QList<ShownNode>{channel});

    // Enter now acts on the channel, which has no member to look up.
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QCOMPARE(child<QLineEdit>("callsignEdit")->text(), QString());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestChannelTree::popupMenuCommands()
{
    // Collects the captions in menu order, with "-" for a separator, so that the order and
    // grouping are compared in one go. The "&" marks the shortcut letter and is part of the
    // comparison.
    const QStringList captions = [this] {
        QStringList result;
        for (const QAction *action : m_window->channelMenu()->actions())
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    }();
    QCOMPARE(captions, (QStringList{"&Join", "-", "&Create Channel", "-", "&Expand All",
                                    "C&ollapse All", "-", "Copy &Name", "Copy &Address"}));
}

// Edit > Filter opens a field above the tree; the tree keeps what holds its text through a
// refresh, and Esc gives the whole tree back.
void TestChannelTree::filterFromTheEditMenu()
{
    const QByteArray report = statusReportOf({"/Lobby:Mira,ben", "/Ladder:Amir,Zed", "/Quiet:"});
    refreshWith(report);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *field = child<QLineEdit>("filterEdit");
    QVERIFY(field);
    // The field exists from the start but stays hidden until the menu action asks for it.
    QVERIFY(!field->isVisible());
    auto *filter = child<QAction>("filterAction");
    QCOMPARE(filter->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QVERIFY(child<QMenu>("editMenu")->actions().contains(filter));
    filter->trigger();
    QVERIFY(field->isVisible());
    QCOMPARE(field->placeholderText(), QStringLiteral("Filter"));
    // Above the tree, beside nothing else.
    QVERIFY(field->mapTo(m_window.get(), QPoint(0, field->height())).y() <=
            m_tree->view()->mapTo(m_window.get(), QPoint(0, 0)).y());
    // Typing must go to the filter without a click first; the focus may come a moment later, so it
    // is polled for.
    QTRY_VERIFY(field->hasFocus());

    // Writes the tree as text, one "channel:members" entry for each channel, in the order shown.
    const auto shown = [this] {
        QStringList nodes;
        for (int c = 0; c < m_tree->topLevelItemCount(); ++c) {
            ShownNode channel = m_tree->topLevelItem(c);
            nodes << channel->text(0) + QLatin1Char(':') + texts(childNodes(channel)).join(',');
        }
        return nodes;
    };
    // Capitals find "Mira" and also "Amir", so case does not matter and the text may stand
    // anywhere in the name. The other members and /Quiet disappear, while /Ladder and /Lobby stay
    // for the members they hold.
    QTest::keyClicks(field, "MI");
    QCOMPARE(shown(), (QStringList{"/Ladder:Amir", "/Lobby:Mira"}));
    // The same report again: the new tree must come up filtered, not whole, with the field still
    // open.
    refreshWith(report);
    QCOMPARE(shown(), (QStringList{"/Ladder:Amir", "/Lobby:Mira"}));
    QVERIFY(field->isVisible());

    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    // The nodes that were filtered out come back in their sorted places, so ben stands before Mira
    // again.
    QCOMPARE(shown(), (QStringList{"/Ladder:Amir,Zed", "/Lobby:ben,Mira", "/Quiet:"}));
}

// The test class is declared in this source file, so the moc output is included after it.
QTEST_MAIN(TestChannelTree)
#include "tst_channeltree.moc"
