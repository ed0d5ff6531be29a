// SPDX-License-Identifier: GPL-3.0-or-later
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "core/history/History.h"
#include "core/settings/LiveSettings.h"
#include "core/text/OutsideText.h"
#include "gui/MainWindow.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/desktop/SystemTray.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/NotificationService.h"
#include "tests/support/SessionBus.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"
#include "tools/BasestationSimulator.h"

namespace {

// History files its records under this name and the activity window asks for them by it, so both
// must be given the same one.
const QString Base = QStringLiteral("base.example");
constexpr qint64 Minute = 60 * 1000;

// The text a rich-text place shows for what it was given.
QString shownOf(const QString &richText)
{
    // Escaped text survives the trip through the HTML parser and comes back as the name itself,
    // while unescaped markup is swallowed: the first row would come back as Mirax, without its
    // tags.
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// A basestation named `name` with one channel of that name; with the member, a member of that
// callsign is on it beside Ann.
QByteArray reportOf(const QByteArray &name, bool withMember)
{
    // The count must agree with the member lines that follow: 1 for Ann alone, 2 with the named
    // member. The name goes in unescaped, so the image row puts quotes inside the quotes and the
    // program still has to read it whole.
    QList<QByteArray> lines{"tarnbyname \"" + name + "\"", "channelcount 1",
                            "channel \"" + name + "\"",
                            "membercount " + QByteArray(withMember ? "2" : "1"), "member \"Ann\""};
    if (withMember)
        lines << "member \"" + name + "\"";
    return statusReport(lines);
}

QLabel *label(const QWidget &window, const char *name)
{
    // The lookup goes by object name and gives null when no label has it, so the names used in
    // this test must follow those set in the windows.
    return window.findChild<QLabel *>(QLatin1String(name));
}

} // namespace

class TestHostileNames final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindowShowsNamesAsText_data() { hostileNames(); }
    void mainWindowShowsNamesAsText();
    void activityWindowShowsNamesAsText_data() { hostileNames(); }
    void activityWindowShowsNamesAsText();

private:
    // Both tests draw their rows from this one table, so a name added here is tried in both
    // windows.
    static void hostileNames();

    // One bus serves the whole run, while the folder is new for each row.
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHostileNames::hostileNames()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("markup") << QStringLiteral("<b>Mira</b><i>x</i>");
    QTest::newRow("nested tables") << QStringLiteral("<table><tr><td>").repeated(8);
    QTest::newRow("image of a local file") << QStringLiteral("<img src=\"/etc/hostname\">");
    QTest::newRow("link") << QStringLiteral("<a href=\"http://127.0.0.1/\">click</a>");
    QTest::newRow("right-to-left override") << QStringView(u"/\u202Eevil.exe").toString();
    QTest::newRow("control bytes") << QStringLiteral("Mi\x01ra\t\x1b\x7f");
    // The length is given because a view made from the bare literal would stop at the NUL and
    // leave only the A.
    QTest::newRow("NUL") << QStringView(u"A\0B", 3).toString();
    // Long enough to pass the bound of 64 in the notification and the 1000 above which a tooltip
    // is demanded.
    QTest::newRow("8,000 characters") << QString(8000, QLatin1Char('x'));
}

void TestHostileNames::initTestCase()
{
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon did not start");
    // Set before the first window is made, since a session bus connection stays with the address
    // it was opened on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
}

void TestHostileNames::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Data the program writes on its own account goes to the row's folder instead of the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
}

void TestHostileNames::cleanup()
{
    m_dir.reset();
}

// The server info, the Users count, the tree, the tray's tooltip and the watch list's
// notification, on a window that watches the name and sees it come.
void TestHostileNames::mainWindowShowsNamesAsText()
{
    QFETCH(QString, name);
    const QByteArray wire = name.toUtf8();
    // The service claims to read markup in the body, which obliges the program to escape names
    // there. It is registered before the window exists, so the first notification finds it.
    NotificationService service(m_bus->address(), {"actions", "body", "body-markup"});
    QVERIFY(service.isRegistered());
    BasestationSimulator simulator;
    QVERIFY(simulator.listen(QHostAddress::LocalHost, 0));
    // The reports differ only by the watched member. The window has to see the channel without it
    // first, or there would be no arrival to notify about.
    simulator.setStatusReports({reportOf(wire, false), reportOf(wire, true)});
    const QString settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    // The name is stored in the settings' own form, as control bytes and quotes could not stand in
    // the file as they are. Auto-refresh is on because a later refresh has to bring the second
    // report.
    QVERIFY(writeFileBytes(settingsPath, "[host]\naddress=127.0.0.1\n[watch]\n0=" +
                                             LiveSettings::storedCallsign(name).toUtf8() +
                                             "\n[auto-refresh]\nenabled=1\ninterval=1\n"));
    MainWindow window(settingsPath);
    window.setBasestationPort(simulator.port());
    window.show();

    QSignalSpy notified(&service, &NotificationService::notified);
    QVERIFY(waitForSignals(notified, 1, 15000));
    // From now on the member stays.
    simulator.setStatusReports({reportOf(wire, true)});
    // The last refresh may still have shown Ann alone, so the count is polled until a report with
    // both members is in.
    QTRY_COMPARE(label(window, "memberCountLabel")->text(), QStringLiteral("2"));

    // A label's default format guesses whether its text is markup, so each label that shows
    // outside text must be set to plain text.
    for (const char *shown : {"serverNameLabel", "serverAddressLabel", "memberCountLabel"})
        QCOMPARE(label(window, shown)->textFormat(), Qt::PlainText);
    QCOMPARE(label(window, "serverNameLabel")->text(), OutsideText::visible(name));

    // The tree keeps the name as it came and draws it with its control characters visible.
    ShownTree *tree = ShownTree::of(window);
    auto *delegate = qobject_cast<QStyledItemDelegate *>(tree->view()->itemDelegate());
    QVERIFY(delegate);
    QAbstractItemModel *model = tree->view()->model();
    const QModelIndex channel = model->index(0, 0);
    QCOMPARE(channel.data().toString(), name);
    QCOMPARE(model->rowCount(channel), 2);
    QStringList members;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex member = model->index(row, 0, channel);
        // Where the name sorts relative to Ann differs from row to row, so both members are
        // collected and the row is found by its text afterwards.
        members << member.data().toString();
        QCOMPARE(delegate->displayText(member.data(), QLocale()),
                 OutsideText::visible(member.data().toString()));
    }
    QVERIFY(members.contains(name));
    // A name the tree's width cuts short shows whole as the node's tooltip.
    const QModelIndex memberIndex = model->index(int(members.indexOf(name)), 0, channel);
    // A child of a collapsed node has an empty rectangle, so the channel is opened before the
    // member's position is taken.
    tree->view()->expand(channel);
    const QPoint at = tree->view()->visualRect(memberIndex).center();
    QHelpEvent help(QEvent::ToolTip, at, tree->view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->view()->viewport(), &help);
    // Only the 8,000 characters are sure to be wider than the tree. A shorter name may fit, and
    // then no tooltip is due.
    if (name.size() > 1000) {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(shownOf(QToolTip::text()), OutsideText::visible(name));
    }
    QToolTip::hideText();

    // Looked up, the member's callsign field shows it too.
    tree->view()->setCurrentIndex(model->index(int(members.indexOf(name)), 0, channel));
    QTest::keyClick(tree->view(), Qt::Key_Return);
    QTRY_COMPARE(window.findChild<QLineEdit *>(QStringLiteral("callsignEdit"))->text(),
                 OutsideText::visible(name));

    auto *tray = window.findChild<SystemTray *>();
    QVERIFY(tray);
    QCOMPARE(shownOf(tray->toolTip()), OutsideText::isolated(name) + QStringLiteral(": 2 members"));

    // The service reads markup in the body: there the sentence is escaped, and shows as it is.
    const NotificationService::Notification notification = service.notifications().at(0);
    // The name is bounded first and isolated afterwards. It stands twice in the sentence because
    // member and channel share it.
    const QString shortName = OutsideText::isolated(OutsideText::bounded(name, 64));
    QCOMPARE(shownOf(notification.body), shortName + QStringLiteral(" is on ") + shortName);
    // The raw body is checked too: a bare angle bracket would mean that part of a name reached the
    // service as markup.
    QVERIFY(!notification.body.contains(QLatin1Char('<')));
}

// The log, its tooltip, the member's title and where the member is now.
void TestHostileNames::activityWindowShowsNamesAsText()
{
    QFETCH(QString, name);
    const QByteArray wire = name.toUtf8();
    History history(m_dir->filePath(QStringLiteral("history.sqlite")));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The four snapshots put the member nowhere, in the named channel, in /Quiet, and back in the
    // named channel. The first is only the state to compare with, so three events come out: one
    // arrival and two moves.
    history.record(Base, {{wire, {}}, {"/Quiet", {}}}, now - 4 * Minute);
    history.record(Base, {{wire, {wire}}, {"/Quiet", {}}}, now - 3 * Minute);
    history.record(Base, {{wire, {}}, {"/Quiet", {wire}}}, now - 2 * Minute);
    history.record(Base, {{wire, {wire}}, {"/Quiet", {}}}, now - Minute);

    ActivityWindow window;
    window.setBasestation(Base);
    window.setHistory(&history);
    window.setKeeping(true);
    window.setSelectedMember(name);
    QSignalSpy reloaded(&window, &ActivityWindow::reloaded);
    window.show();
    QVERIFY(waitForSignals(reloaded, 1, 5000));

    const QString isolated = OutsideText::isolated(name);
    const QString quiet = OutsideText::isolated(QStringLiteral("/Quiet"));
    QAbstractItemModel *log = window.findChild<QListView *>(QStringLiteral("logView"))->model();
    QCOMPARE(log->rowCount(), 3);
    // The newest event comes first: row 0 is the move of one minute ago and row 2 the arrival of
    // three minutes ago. Only the end of each line is compared, so what stands before the sentence
    // is left open.
    QVERIFY(log->index(0, 0).data().toString().endsWith(isolated + " moved to " + isolated));
    QVERIFY(log->index(1, 0).data().toString().endsWith(isolated + " moved to " + quiet));
    QVERIFY(log->index(2, 0).data().toString().endsWith(isolated + " came to " + isolated));
    // The tooltip names the channel that was left. Row 1 went to /Quiet, so it came from the named
    // channel; row 0 is the way back.
    QCOMPARE(shownOf(log->index(1, 0).data(Qt::ToolTipRole).toString()), "From " + isolated);
    QCOMPARE(shownOf(log->index(0, 0).data(Qt::ToolTipRole).toString()), "From " + quiet);

    for (const char *shown : {"memberTitle", "lastSeenLabel", "basestationLabel"})
        QCOMPARE(label(window, shown)->textFormat(), Qt::PlainText);
    QCOMPARE(label(window, "memberTitle")->text(), OutsideText::visible(name));
    // The last snapshot still has the member in the channel, so the label must say that it is on
    // now and not when it was last seen.
    QTRY_COMPARE(label(window, "lastSeenLabel")->text(), "On now, in " + isolated + ".");
}

QTEST_MAIN(TestHostileNames)
#include "tst_hostilenames.moc"
