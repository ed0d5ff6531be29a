// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "core/history/History.h"
#include "gui/MainWindow.h"
#include "gui/activity/ActivityPart.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/live/AutoRefresh.h"
#include "tests/gui/ShownTree.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"
#include "tools/BasestationSimulator.h"

namespace {

// Between the two reports Mira joins /Lobby and Bob leaves /Lobby for /Racing, while ACE and
// zephyr stay put. The log lines the tests look for, "Mira came to /Lobby" and "Bob moved to
// /Racing", follow from just this difference, so a change here changes them too.
const QByteArray Before = statusReportOf({"/Lobby:ACE,Bob", "/Racing:zephyr"}, "Live");
const QByteArray After = statusReportOf({"/Lobby:ACE,Mira", "/Racing:zephyr,Bob"}, "Live");
// Settings fragments are joined by plain concatenation, so each ends in a newline and the next
// section header starts on its own line.
const QByteArray EverySecond = "[auto-refresh]\nenabled=1\ninterval=1\n";
const QByteArray KeepHistory = "[history]\nenabled=1\n";

// Reads the rows from the view's model, so a row counts whether or not it is scrolled into sight.
// A row's text is cut at its first double blank and the rest is kept: "12:00  Mira came to /Lobby"
// would give "Mira came to /Lobby". A row without a double blank gives an empty string.
QStringList logLines(const ActivityWindow *activity)
{
    QStringList lines;
    const QAbstractItemModel *model =
        activity->findChild<QListView *>(QStringLiteral("logView"))->model();
    // Read without the marks that set each name apart for direction (tried where names are).
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row, 0)
                     .data()
                     .toString()
                     .section(QStringLiteral("  "), 1)
                     .remove(QChar(0x2068))
                     .remove(QChar(0x2069));
    return lines;
}

} // namespace

// Server > Keep a History, Clear History... and Activity... in the main window, against a
// basestation whose members come and go.
class TestKeepHistory final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test, so no test sees
    // the files or the window of another.
    void initTestCase();
    void init();
    void cleanup();

    void offAtFirstAndNothingOpened();
    void updatesAreRecordedAndShown();
    void turnedOnFromTheActivityWindow();
    void failingFileCostsTheHistoryOnly();
    void switchedOnRecordsTheNextArrivals();
    void activityFollowsTheBasestationShown();

private:
    void startWindow(const QList<QByteArray> &reports, const QByteArray &settings);
    QAction *action(const char *name) const
    {
        return m_window->findChild<QAction *>(QLatin1String(name));
    }
    // Lies below the XDG_DATA_HOME that init() sets, so it changes with each test's directory.
    QString historyPath() const
    {
        return m_dir->filePath(QStringLiteral("data/tarnbytool/history.sqlite"));
    }
    ActivityWindow *openActivity();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
    std::unique_ptr<BasestationSimulator> m_simulator;
    std::unique_ptr<MainWindow> m_window;
};

void TestKeepHistory::initTestCase()
{
    QCursor::setPos(-500, -500);
}

void TestKeepHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before a window is made, so that the history file lands in this test's own directory and
    // a test starts without one.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("data"))));
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    m_simulator = std::make_unique<BasestationSimulator>();
    // Port 0 lets the system pick a free port; startWindow() hands the chosen one to the window.
    QVERIFY(m_simulator->listen(QHostAddress::LocalHost, 0));
}

void TestKeepHistory::cleanup()
{
    // The window goes first, while the basestation and the files it works with still exist. The
    // directory goes last, since its destructor deletes what is in it.
    m_window.reset();
    m_simulator.reset();
    m_dir.reset();
}

// The settings are on disk before the window is built from their path, and the port is set before
// show(), which sets off the first refresh. On return that refresh is over, so the first report
// has been used and the second is still to come.
void TestKeepHistory::startWindow(const QList<QByteArray> &reports, const QByteArray &settings)
{
    QVERIFY(writeFileBytes(m_settingsPath, settings));
    m_simulator->setStatusReports(reports);
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    m_window->setBasestationPort(m_simulator->port());
    // Made before show(), so that the end of the first refresh can't be missed.
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(finished.wait(10000));
}

// Returns null if the action opened no window. The wait's result is not looked at: if no reload is
// told within 5 s, the window is returned all the same and the caller's own checks decide.
ActivityWindow *TestKeepHistory::openActivity()
{
    action("activityAction")->trigger();
    ActivityWindow *activity = m_window->activityPart()->activityWindow();
    if (activity) {
        QSignalSpy reloaded(activity, &ActivityWindow::reloaded);
        reloaded.wait(5000);
    }
    return activity;
}

void TestKeepHistory::offAtFirstAndNothingOpened()
{
    startWindow({Before, After}, "[host]\naddress=127.0.0.1\n");
    QVERIFY(!action("keepHistoryAction")->isChecked());
    QCOMPARE(action("activityAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    // With the refresh at start this makes two, so even a change between two reports must leave no
    // history object and no file behind.
    action("refreshAction")->trigger();
    QTRY_VERIFY(!m_window->isRefreshing());
    QVERIFY(!m_window->activityPart()->history());
    QVERIFY(!QFile::exists(historyPath()));
    // Compared byte for byte: running with the history off adds no section to the user's settings.
    QCOMPARE(readFileBytes(m_settingsPath), QByteArray("[host]\naddress=127.0.0.1\n"));
}

void TestKeepHistory::updatesAreRecordedAndShown()
{
    startWindow({Before, After}, EverySecond + KeepHistory);
    QVERIFY(action("keepHistoryAction")->isChecked());
    QTRY_VERIFY(m_window->activityPart()->history());
    QSignalSpy recorded(m_window->activityPart()->history(), &History::recorded);
    QSignalSpy applied(m_window->autoRefresh(), &AutoRefresh::updateApplied);
    QVERIFY(applied.wait(10000));
    // Recording may end later than the update is applied, so it is polled for. The spy was made
    // after the first refresh, and may or may not have seen that report's recording, hence "at
    // least one".
    QTRY_VERIFY(recorded.size() >= 1);
    QVERIFY(QFile::exists(historyPath()));

    ActivityWindow *activity = openActivity();
    QVERIFY(activity && activity->isVisible());
    QVERIFY(!activity->findChild<QWidget *>(QStringLiteral("historyOffBar"))->isVisible());
    const QStringList lines = logLines(activity);
    QVERIFY2(lines.contains(QStringLiteral("Mira came to /Lobby")), qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral("Bob moved to /Racing")));

    // Clear History... asks first.
    QTimer::singleShot(0, this, [] {
        // Runs inside the question's own event loop, because the trigger below doesn't return
        // until the box is answered. The timer must therefore be set before the trigger.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box)
            box->button(QMessageBox::Yes)->click();
    });
    QSignalSpy cleared(m_window->activityPart()->history(), &History::cleared);
    // The question's own event loop runs inside the trigger: the clear may be told by then.
    action("clearHistoryAction")->trigger();
    QVERIFY(waitForSignals(cleared, 1, 5000));
    // Updates go on while the log is being cleared, so it need not stay empty; it is enough that
    // the old arrival is gone.
    QTRY_VERIFY(logLines(activity).isEmpty() ||
                !logLines(activity).contains("Mira came to /Lobby"));
}

void TestKeepHistory::turnedOnFromTheActivityWindow()
{
    startWindow({Before, After}, QByteArray());
    ActivityWindow *activity = openActivity();
    auto *offBar = activity->findChild<QWidget *>(QStringLiteral("historyOffBar"));
    QVERIFY(offBar->isVisible());
    // The click is delivered before mouseClick() returns, so the bar, the menu and the settings
    // file are checked at once, without polling.
    QTest::mouseClick(activity->findChild<QPushButton *>(QStringLiteral("keepHistoryButton")),
                      Qt::LeftButton);
    QVERIFY(!offBar->isVisible());
    QVERIFY(action("keepHistoryAction")->isChecked());
    QVERIFY(readFileBytes(m_settingsPath).contains("[history]\nenabled=1"));

    QSignalSpy recorded(m_window->activityPart()->history(), &History::recorded);
    action("refreshAction")->trigger();
    QVERIFY(waitForSignals(recorded, 1, 10000));
}

void TestKeepHistory::failingFileCostsTheHistoryOnly()
{
    // The program has not run yet, so its data directory must be made here before the file can be
    // put there.
    QVERIFY(QDir().mkpath(QFileInfo(historyPath()).absolutePath()));
    // These bytes lack the header of an SQLite database, so the file exists but can't be opened as
    // one.
    QVERIFY(writeFileBytes(historyPath(), QByteArray(2048, 'x')));
    const QByteArray settings = "[host]\naddress=127.0.0.1\n" + KeepHistory;
    QVERIFY(writeFileBytes(m_settingsPath, settings));
    m_simulator->setStatusReports({Before, After});
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    m_window->setBasestationPort(m_simulator->port());
    auto *statusBar = m_window->findChild<QStatusBar *>(QStringLiteral("mainStatusBar"));
    // The reason startWindow() is not used: the spy has to be in place before show(), or a message
    // told early would be missed.
    QSignalSpy messages(statusBar, &QStatusBar::messageChanged);
    m_window->show();
    // The history object may not exist at first, so the null check has to come before hasFailed().
    QTRY_VERIFY(m_window->activityPart()->history() &&
                m_window->activityPart()->history()->hasFailed());
    // Both refreshes must finish although the history has failed, and they give a repeated message
    // the chance to show up in the count below.
    for (int i = 0; i < 2; ++i) {
        QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
        action("refreshAction")->trigger();
        QVERIFY(finished.wait(10000));
    }
    QCoreApplication::processEvents();
    // Each match adds 1, as a bool converts to 0 or 1. The sum must be exactly 1: the failure is
    // told once, not again with each report.
    qsizetype told = 0;
    for (const QList<QVariant> &message : messages)
        told += message.first().toString().startsWith(QStringLiteral("The history has stopped"));
    QCOMPARE(told, 1);
    // The menu shows that nothing is recorded; ticking it again tries anew.
    QAction *keep = action("keepHistoryAction");
    QVERIFY(!keep->isChecked());
    QVERIFY2(keep->text().contains(QStringLiteral("stopped")), qPrintable(keep->text()));
    ActivityWindow *activity = openActivity();
    auto *failure = activity->findChild<QLabel *>(QStringLiteral("historyFailureLabel"));
    QVERIFY(failure->isVisible());
    QVERIFY2(failure->text().contains(QStringLiteral("turn Keep a History on again")),
             qPrintable(failure->text()));
    // The program went on: the tree shows the report.
    QVERIFY(
        !ShownTree::of(*m_window)->findItems(QStringLiteral("/Lobby"), Qt::MatchExactly).isEmpty());
    // The menu item is off but the setting still says enabled=1: a failure does not undo the
    // user's choice. The unreadable file is left as it was, too.
    QCOMPARE(readFileBytes(m_settingsPath), settings);
    QCOMPARE(readFileBytes(historyPath()), QByteArray(2048, 'x'));
}

void TestKeepHistory::switchedOnRecordsTheNextArrivals()
{
    // The window shows Before; the history is turned on; the next refresh brings After.
    startWindow({Before, After}, "[host]\naddress=127.0.0.1\n");
    action("keepHistoryAction")->trigger();
    QVERIFY(action("keepHistoryAction")->isChecked());
    History *history = m_window->activityPart()->history();
    QVERIFY(history);
    QSignalSpy recorded(history, &History::recorded);
    // Comes without a refresh: switching on records the report already shown. That gives the next
    // one something to be compared with, or Mira's arrival could not be told from her having been
    // there all along.
    QVERIFY(waitForSignals(recorded, 1, 5000));
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    action("refreshAction")->trigger();
    QVERIFY(waitForSignals(finished, 1, 10000));
    // The count runs from the making of the spy, so 2 means the report shown at the switch and the
    // one just fetched.
    QVERIFY(waitForSignals(recorded, 2, 5000));
    ActivityWindow *activity = openActivity();
    const QStringList lines = logLines(activity);
    QVERIFY2(lines.contains(QStringLiteral("Mira came to /Lobby")), qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral("Bob moved to /Racing")));
}

void TestKeepHistory::activityFollowsTheBasestationShown()
{
    startWindow({Before, After}, "[host]\naddress=127.0.0.1\n" + KeepHistory);
    ActivityWindow *activity = openActivity();
    QVERIFY2(activity->windowTitle().contains(QStringLiteral("127.0.0.1")),
             qPrintable(activity->windowTitle()));
    // A report of another basestation, as after the user switched to it.
    m_window->activityPart()->record(QStringLiteral("other.example"), {{"/Lobby", {"Ann"}}});
    // Polled, since the open window may take up the new basestation some time after record()
    // returns.
    QTRY_VERIFY2(activity->windowTitle().contains(QStringLiteral("other.example")),
                 qPrintable(activity->windowTitle()));
}

// The test class is declared in this source file and not in a header, so the moc output has to be
// included below it.
QTEST_MAIN(TestKeepHistory)
#include "tst_keephistory.moc"
