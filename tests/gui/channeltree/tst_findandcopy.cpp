// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/channeltree/FindDialog.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/SignalWait.h"

namespace {

// Sorted, the tree reads: /Bots; /Lobby: ACE, bob, Bobby; /Quiet: BOB, Zed.
const QByteArray Report = statusReportOf({"/Lobby:Bobby,ACE,bob", "/Quiet:Zed,BOB", "/Bots:"});
// The details name ACE alone. The other members of /Lobby can be looked up but are not found,
// which copyAddressAfterAFailedLookup() needs.
const QByteArray AceDetail = memberDetail("ACE", "192.0.2.7:2300");

} // namespace

// Find with its options, Find Next and Previous, copying from the tree, and the standard keys,
// as the user reaches them in the main window.
class TestFindAndCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init() before and cleanup() after each test and each data row, so every row
    // starts with a new window, server and settings directory.
    void init();
    void cleanup();
    void findWithOptions_data();
    void findWithOptions();
    void findNextAndPreviousWrap();
    void findNextAfterARefreshFindsTheNewNodes();
    void copyNameOfEveryNode_data();
    void copyNameOfEveryNode();
    void copyKeyInTheTreeCopiesTheNodeAndLeavesTheFieldsTheirOwn();
    void copyAddressLooksTheMemberUpFirst();
    void copyAddressOfAMemberLookedUpAlready();
    void copyAddressAfterAFailedLookup();
    void copyAddressOnlyForMembers();
    void standardKeys_data();
    void standardKeys();
    void refreshKeyDoesNothingDuringARefresh();

private:
    void refresh();
    void find(const QString &text, bool matchCase, bool wholeName);
    void press(const QKeySequence &key);
    ShownNode node(const QString &path) const;
    QString pathOf(ShownNode node) const;
    // Finds a command by its object name, which ties the tests to the names set in the window.
    // findChild() gives null if no action has that name.
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    QString status() const { return m_window->statusBar()->currentMessage(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LoopbackBasestation> m_server;
    std::unique_ptr<MainWindow> m_window;
    // Belongs to the current window and is fetched again in init(), so it must not be used after
    // cleanup() has destroyed that window.
    ShownTree *m_tree = nullptr;
};

void TestFindAndCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LoopbackBasestation>();
    // The replies are set before the window is shown, because showing it starts a refresh by
    // itself. The port has to be set by then for the same reason.
    m_server->setResponse(StatusPath, Report);
    m_server->setResponse("/Lobby?opts=-D-R", AceDetail);
    m_window = std::make_unique<MainWindow>(m_dir->filePath(QStringLiteral("t.ini")));
    m_window->setBasestationPort(m_server->port());
    m_tree = ShownTree::of(*m_window);
    // Must exist before show(), or a refresh that ends early could be missed and the wait below
    // would time out.
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The clipboard is shared by the whole application and outlives the window, so text copied by
    // an earlier test would still be there.
    QGuiApplication::clipboard()->clear();
}

void TestFindAndCopy::cleanup()
{
    // The window goes first, while the server it talks to and the directory with its settings file
    // still exist.
    m_window.reset();
    m_server.reset();
    m_dir.reset();
}

void TestFindAndCopy::refresh()
{
    // Created before the command is triggered, so the signal cannot come before anyone counts it.
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    action("refreshAction")->trigger();
    QVERIFY(finished.wait(10000));
}

// Through the dialog, as the user does it: the text, the two boxes, Enter.
void TestFindAndCopy::find(const QString &text, bool matchCase, bool wholeName)
{
    FindDialog *dialog = m_window->findDialog();
    // Queued before the action is triggered, so the typing also happens if the action returns only
    // when the dialog closes. The lambda runs once the event loop does.
    QTimer::singleShot(0, dialog, [=] {
        QTRY_VERIFY(dialog->isVisible());
        auto *matchCaseBox = dialog->findChild<QCheckBox *>(QStringLiteral("matchCaseBox"));
        auto *wholeNameBox = dialog->findChild<QCheckBox *>(QStringLiteral("wholeNameBox"));
        // A click toggles the box, so it is made only if the state differs. The point is near the
        // left edge because the default, the middle of the widget, can lie beyond the label, where
        // a check box ignores clicks.
        if (matchCaseBox->isChecked() != matchCase)
            QTest::mouseClick(matchCaseBox, Qt::LeftButton, {}, QPoint(5, 8));
        if (wholeNameBox->isChecked() != wholeName)
            QTest::mouseClick(wholeNameBox, Qt::LeftButton, {}, QPoint(5, 8));
        // Selecting everything makes the new text replace the previous search. An empty text types
        // nothing, so it leaves the field as it was; the row that uses it starts with a new
        // window.
        dialog->findChild<QLineEdit *>(QStringLiteral("textEdit"))->selectAll();
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit")), text);
        QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("textEdit")), Qt::Key_Return);
    });
    action("findAction")->trigger();
    // The keys reach the window's commands once it is active again; the offscreen platform
    // leaves that to us.
    m_window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
}

void TestFindAndCopy::press(const QKeySequence &key)
{
    // Shortcuts depend on where the focus is, so keys go to the widget that has it, and to the
    // tree's view if none does.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_tree->view();
    QTest::keySequence(target, key);
}

// A node by "channel" or "channel/member".
ShownNode TestFindAndCopy::node(const QString &path) const
{
    // Channel names start with a slash themselves, so the search starts at position 1.
    // "/Lobby/bob" is split at 6 into "/Lobby" and "bob". "/Lobby" gives -1, for which left()
    // returns the whole text.
    const qsizetype slash = path.indexOf(QLatin1Char('/'), 1);
    const QString channel = path.left(slash);
    for (int c = 0; c < m_tree->topLevelItemCount(); ++c) {
        ShownNode channelNode = m_tree->topLevelItem(c);
        if (channelNode->text(0) != channel)
            continue;
        if (slash < 0)
            return channelNode;
        for (int m = 0; m < channelNode->childCount(); ++m)
            if (channelNode->child(m)->text(0) == path.mid(slash + 1))
                return channelNode->child(m);
    }
    return nullptr;
}

QString TestFindAndCopy::pathOf(ShownNode node) const
{
    // A missing node becomes a readable text, so a failed comparison prints it instead of
    // following a null node.
    if (!node)
        return QStringLiteral("(none)");
    return node->parent() ? node->parent()->text(0) + QLatin1Char('/') + node->text(0)
                          : node->text(0);
}

void TestFindAndCopy::findWithOptions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeName");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("expanded");
    QTest::addColumn<QString>("status");

    QTest::newRow("both on: the exact name")
        << "bob" << true << true << "/Lobby/bob" << QStringList{"/Lobby"}
        << "1 channel or member matches \"bob\"";
    // bob and BOB match; Bobby does not, as the whole name must be equal. Both channels with a
    // match are opened, and the later match in tree order is selected.
    QTest::newRow("case ignored: several matches, the last stays selected")
        << "bob" << false << true << "/Quiet/BOB" << QStringList{"/Lobby", "/Quiet"}
        << "2 channels or members match \"bob\"";
    QTest::newRow("part of a name, same case")
        << "bo" << true << false << "/Lobby/bob" << QStringList{"/Lobby"}
        << "1 channel or member matches \"bo\"";
    // The four are /Bots, bob, Bobby and BOB. /Bots is a channel at the top level, so nothing has
    // to be opened to show it.
    QTest::newRow("part of a name, any case, channels too")
        << "bo" << false << false << "/Quiet/BOB" << QStringList{"/Lobby", "/Quiet"}
        << "4 channels or members match \"bo\"";
    QTest::newRow("part of a channel name") << "UIE" << false << false << "/Quiet" << QStringList{}
                                            << "1 channel or member matches \"UIE\"";
    // /Bots is the current node from the start, being the first in the tree, and a search without
    // a result must leave it so.
    QTest::newRow("no match leaves the selection")
        << "bo" << true << true << "/Bots" << QStringList{}
        << "No channel or member matches \"bo\"";
    // Every name contains the empty text, so a plain substring search would match the whole tree.
    // It must count as no match.
    QTest::newRow("empty text with part of a name finds nothing")
        << "" << false << false << "/Bots" << QStringList{} << "No channel or member matches \"\"";
}

void TestFindAndCopy::findWithOptions()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeName);
    QFETCH(QStringList, expanded);

    // Both boxes start on: without touching them, Find is the exact search it always was.
    auto *dialog = m_window->findDialog();
    QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("matchCaseBox"))->isChecked());
    QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("wholeNameBox"))->isChecked());

    find(text, matchCase, wholeName);
    QTEST(pathOf(m_tree->currentItem()), "selected");
    // Collected in tree order, and compared as a whole, so a channel opened without need fails the
    // test just as one left closed does.
    QStringList expandedNow;
    for (int c = 0; c < m_tree->topLevelItemCount(); ++c)
        if (m_tree->topLevelItem(c)->isExpanded())
            expandedNow << m_tree->topLevelItem(c)->text(0);
    QCOMPARE(expandedNow, expanded);
    QTEST(status(), "status");
}

void TestFindAndCopy::findNextAndPreviousWrap()
{
    // Nothing to step through before a search.
    QVERIFY(!action("findNextAction")->isEnabled());
    // The key must do nothing as long as the command is disabled, so the current node stays the
    // first one.
    press(QKeySequence(Qt::Key_F3));
    QCOMPARE(pathOf(m_tree->currentItem()), QStringLiteral("/Bots"));

    find(QStringLiteral("bo"), false, false);
    QCOMPARE(pathOf(m_tree->currentItem()), QStringLiteral("/Quiet/BOB"));
    QVERIFY(action("findNextAction")->isEnabled());

    // The search has opened the channels with matches. Closing them makes sure that each one found
    // open in the loop was opened by the step itself.
    m_tree->collapseAll();
    m_tree->setFocus();
    const QList<std::pair<QKeySequence, QString>> steps = {
        {QKeySequence(Qt::Key_F3), "/Bots"},                  // wraps past the end
        {QKeySequence(Qt::Key_F3), "/Lobby/bob"},             // expands its channel
        {QKeySequence(Qt::Key_F3), "/Lobby/Bobby"},           //
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), "/Lobby/bob"}, //
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), "/Bots"},      //
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), "/Quiet/BOB"}, // wraps past the start
    };
    for (const auto &[key, expected] : steps) {
        press(key);
        QCOMPARE(pathOf(m_tree->currentItem()), expected);
        if (m_tree->currentItem()->parent())
            QVERIFY(m_tree->currentItem()->parent()->isExpanded());
    }
    QCOMPARE(status(), QStringLiteral("4 channels or members match \"bo\""));

    // From a node that is no match, the next match after it in tree order.
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/ACE")));
    action("findNextAction")->trigger();
    QCOMPARE(pathOf(m_tree->currentItem()), QStringLiteral("/Lobby/bob"));
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/ACE")));
    action("findPreviousAction")->trigger();
    QCOMPARE(pathOf(m_tree->currentItem()), QStringLiteral("/Bots"));
}

void TestFindAndCopy::findNextAfterARefreshFindsTheNewNodes()
{
    find(QStringLiteral("Zed"), true, true);
    QCOMPARE(pathOf(m_tree->currentItem()), QStringLiteral("/Quiet/Zed"));

    // Replaces the tree by one in which Zed is in another channel. The search text is kept over
    // the refresh, but the matches must come from the new nodes, as the old ones are gone.
    m_server->setResponse(StatusPath, "channelcount 1\r\nchannel \"/Other\"\r\nmembercount 1\r\n"
                                      "member \"Zed\"\r\n\r\n");
    refresh();
    action("findNextAction")->trigger();
    QCOMPARE(pathOf(m_tree->currentItem()), QStringLiteral("/Other/Zed"));

    // With an empty tree there is nothing to select, and the command must report that instead of
    // keeping the earlier count.
    m_server->setResponse(StatusPath, "channelcount 0\r\n\r\n");
    refresh();
    action("findNextAction")->trigger();
    QCOMPARE(m_tree->currentItem(), nullptr);
    QCOMPARE(status(), QStringLiteral("No channel or member matches \"Zed\""));
}

void TestFindAndCopy::copyNameOfEveryNode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("copied");
    QTest::newRow("channel") << "/Lobby"
                             << "/Lobby";
    QTest::newRow("member") << "/Quiet/BOB"
                            << "BOB";
}

void TestFindAndCopy::copyNameOfEveryNode()
{
    QFETCH(QString, path);
    ShownNode target = node(path);
    m_tree->scrollToItem(target);
    // A member in a closed channel has no visible rectangle, so there would be no point to click
    // on.
    if (target->parent())
        m_tree->expandItem(target->parent());
    // A right-click selects the node under the mouse before the menu opens.
    const QPoint where = m_tree->visualItemRect(target).center();
    // Only the context menu event is sent, no mouse press, so the selection checked below must
    // come from the handling of this event. It carries the position twice, relative to the
    // viewport and on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, where,
                            m_tree->viewport()->mapToGlobal(where));
    QApplication::sendEvent(m_tree->viewport(), &event);
    QMenu *menu = m_window->channelMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(m_tree->currentItem(), target);
    QVERIFY(action("copyNameAction")->isVisible());
    action("copyNameAction")->trigger();
    menu->close();
    QTEST(QGuiApplication::clipboard()->text(), "copied");
}

void TestFindAndCopy::copyKeyInTheTreeCopiesTheNodeAndLeavesTheFieldsTheirOwn()
{
    // Another command of the window on the same key does not take it from the tree.
    QAction windowCopy;
    windowCopy.setShortcut(QKeySequence::Copy);
    m_window->addAction(&windowCopy);
    QSignalSpy windowCopied(&windowCopy, &QAction::triggered);

    m_tree->setFocus();
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/ACE")));
    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ACE"));
    QCOMPARE(windowCopied.size(), 0);

    // Looked up (Enter), the member's address field copies its own selection.
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    auto *address = m_window->findChild<QLineEdit *>(QStringLiteral("memberAddressEdit"));
    // The address arrives over the network, so the test waits for it before the field can be used.
    QTRY_COMPARE(address->text(), QStringLiteral("192.0.2.7"));
    address->setFocus();
    // Selects the first three characters, so the expected text "192" can come only from the field
    // and not from the tree's node or the full address.
    address->setSelection(0, 3);
    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192"));

    m_tree->setFocus();
    m_tree->setCurrentItem(node(QStringLiteral("/Quiet")));
    press(QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/Quiet"));
}

void TestFindAndCopy::copyAddressLooksTheMemberUpFirst()
{
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/ACE")));
    // Counted just before the command, so that the comparison below shows exactly one request for
    // one copy.
    const int before = m_server->requests().size();
    action("copyAddressAction")->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.7:2300"));
    QCOMPARE(m_server->requests().size(), before + 1);
    // The lookup fills the member fields as a double-click does.
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("callsignEdit"))->text(),
             QStringLiteral("ACE"));
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("memberPortEdit"))->text(),
             QStringLiteral("2300"));
}

void TestFindAndCopy::copyAddressOfAMemberLookedUpAlready()
{
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/ACE")));
    QTest::keyClick(m_tree->view(), Qt::Key_Return);
    QTRY_COMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("memberPortEdit"))->text(),
                 QStringLiteral("2300"));
    // Counted after the lookup made with Enter. The copy must then use the details already
    // fetched: the clipboard is compared at once, without waiting, and the number of requests
    // stays the same.
    const int before = m_server->requests().size();
    action("copyAddressAction")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("192.0.2.7:2300"));
    QCOMPARE(m_server->requests().size(), before);
}

void TestFindAndCopy::copyAddressAfterAFailedLookup()
{
    // A known text on the clipboard shows that a failed copy leaves it alone, which an empty
    // clipboard could not show as clearly.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // bob is not in the member details: the lookup gives 0.0.0.0 and 0.
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/bob")));
    action("copyAddressAction")->trigger();
    // The name stands between the Unicode characters for a first strong isolate and its end, which
    // keep a right-to-left callsign from reordering the sentence around it.
    QTRY_COMPARE(status(), QStringLiteral("Could not look up the address of ") + QChar(0x2068) +
                               QStringLiteral("bob") + QChar(0x2069));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    // A selection change before the answer drops the copy with the answer.
    m_tree->setCurrentItem(node(QStringLiteral("/Lobby/ACE")));
    action("copyAddressAction")->trigger();
    m_tree->setCurrentItem(node(QStringLiteral("/Quiet/Zed")));
    // There is no signal for a copy that must not happen, so the test gives the answer time to
    // arrive before it looks at the clipboard.
    QTest::qWait(500);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

void TestFindAndCopy::copyAddressOnlyForMembers()
{
    // Opens the menu for the given node and reads both actions while it is open, before close().
    // The pair holds the visibility of the name command first and the address command second.
    auto shownFor = [this](ShownNode current) {
        m_tree->setCurrentItem(current);
        QMenu *menu = m_window->channelMenu();
        menu->popup(QPoint(0, 0));
        const std::pair<bool, bool> shown{action("copyNameAction")->isVisible(),
                                          action("copyAddressAction")->isVisible()};
        menu->close();
        return shown;
    };
    QCOMPARE(shownFor(node(QStringLiteral("/Lobby/ACE"))), std::make_pair(true, true));
    QCOMPARE(shownFor(node(QStringLiteral("/Lobby"))), std::make_pair(true, false));
    // Without a current node there is nothing to copy, so both commands are hidden.
    QCOMPARE(shownFor(nullptr), std::make_pair(false, false));
}

void TestFindAndCopy::standardKeys_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Refresh") << "refreshAction" << QKeySequence(Qt::Key_F5);
    QTest::newRow("Find") << "findAction" << QKeySequence(Qt::CTRL | Qt::Key_F);
    QTest::newRow("Exit") << "exitAction" << QKeySequence(Qt::CTRL | Qt::Key_Q);
}

void TestFindAndCopy::standardKeys()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, key);
    // The fetched variable hides the member function action() in this scope, so the command is
    // looked up directly.
    auto *command = m_window->findChild<QAction *>(action);
    // Shown in the menu beside the command.
    QCOMPARE(command->shortcut(), key);

    QSignalSpy triggered(command, &QAction::triggered);
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    FindDialog *dialog = m_window->findDialog();
    // Find opens a dialog, which has to be dismissed from a queued call for the test to go on. It
    // is queued before the key is pressed.
    if (action == QLatin1String("findAction")) {
        QTimer::singleShot(0, dialog, [dialog] {
            QTRY_VERIFY(dialog->isVisible());
            dialog->reject();
        });
    }
    m_tree->setFocus();
    press(key);
    QCOMPARE(triggered.size(), 1);
    if (action == QLatin1String("exitAction"))
        QVERIFY(!m_window->isVisible());
    // Lets the refresh started by the key finish before cleanup() destroys the window and the
    // server.
    if (action == QLatin1String("refreshAction"))
        QVERIFY(waitForSignals(finished, 1, 10000));
}

void TestFindAndCopy::refreshKeyDoesNothingDuringARefresh()
{
    // The reply is sent in small pieces, so the refresh is still under way when the second key
    // press comes. With an immediate reply it might be over already, and a second refresh would be
    // right.
    m_server->setTrickleInterval(5);
    m_server->setResponse(StatusPath, Report, LoopbackBasestation::Behaviour::Trickle);
    const int before = m_server->connectionCount();
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_tree->setFocus();
    press(QKeySequence(Qt::Key_F5));
    QVERIFY(m_window->isRefreshing());
    press(QKeySequence(Qt::Key_F5));
    QVERIFY(finished.wait(10000));
    // One end and one connection more than before: the second key press neither started another
    // refresh nor restarted the first, which would have opened a further connection.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_server->connectionCount(), before + 1);
}

QTEST_MAIN(TestFindAndCopy)
#include "tst_findandcopy.moc"
