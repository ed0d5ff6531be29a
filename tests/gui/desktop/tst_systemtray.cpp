// SPDX-License-Identifier: GPL-3.0-or-later
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QtTest>

#include "gui/desktop/SystemTray.h"
#include "tests/support/SessionBus.h"
#include "tests/support/StatusNotifierWatcher.h"
#include "tests/support/TestFiles.h"

namespace {

// A window with the menus the tray works with.
struct Window
{
    Window(bool trayAvailable, const QString &settingsPath)
    {
        fileMenu = window.menuBar()->addMenu(QStringLiteral("&File"));
        exitAction = fileMenu->addAction(QStringLiteral("E&xit"));
        refreshAction = new QAction(QStringLiteral("&Refresh"), &window);
        activityAction = new QAction(QStringLiteral("&Activity..."), &window);
        tray = new SystemTray(window, SettingsFiles{settingsPath, {}}, *fileMenu, exitAction,
                              refreshAction, activityAction,
                              [trayAvailable] { return trayAvailable; });
        QObject::connect(exitAction, &QAction::triggered, tray, &SystemTray::exitProgram);
        window.show();
    }

    QMainWindow window;
    QMenu *fileMenu = nullptr;
    QAction *exitAction = nullptr;
    QAction *refreshAction = nullptr;
    QAction *activityAction = nullptr;
    SystemTray *tray = nullptr;
};

// A private session bus with a stand-in panel on it, and a connection of the program's own that
// a tray follows.
struct PanelBus
{
    explicit PanelBus(const QString &connectionName) : connection(connectionName) {}
    ~PanelBus() { QDBusConnection::disconnectFromBus(connection); }

    void follow(Window &window)
    {
        window.tray->followTray(QDBusConnection::connectToBus(bus.address(), connection));
        // Before the watcher's answer comes, the program knows of no tray.
        Q_EMIT window.fileMenu->aboutToShow();
    }

    SessionBus bus;
    StatusNotifierWatcher panel{bus.address()};
    QString connection;
};

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class TestSystemTray final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void menusOfferTheTray();
    void choiceIsKeptInTheSettingsFile();
    void closingHides_data();
    void closingHides();
    void trayMenuShowsRefreshesAndExits();
    void tooltipGivesNameAndMembers();
    void trayThatComesLater_data();
    void trayThatComesLater();
    void trayThatGoesShowsTheWindow_data();
    void trayThatGoesShowsTheWindow();

private:
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("t.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSystemTray::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestSystemTray::menusOfferTheTray()
{
    Window window(true, settingsPath());
    QCOMPARE(actionTexts(window.fileMenu),
             (QStringList{"Keep Running in the &Tray", "-", "E&xit"}));
    QVERIFY(window.tray->keepRunningAction()->isCheckable());
    QVERIFY(!window.tray->keepRunningAction()->isChecked());
    QCOMPARE(actionTexts(window.tray->menu()),
             (QStringList{"&Show", "&Refresh", "&Activity...", "-", "E&xit"}));
}

void TestSystemTray::choiceIsKeptInTheSettingsFile()
{
    const QByteArray before = "[host]\naddress=example.org\n";
    QVERIFY(writeFileBytes(settingsPath(), before));
    {
        Window window(true, settingsPath());
        // Read, never written, while the user leaves it alone.
        QCOMPARE(readFileBytes(settingsPath()), before);
        window.tray->keepRunningAction()->trigger();
        QVERIFY(readFileBytes(settingsPath()).contains("[tray]\nenabled=1"));
        QVERIFY(readFileBytes(settingsPath()).startsWith(before));
    }
    Window again(true, settingsPath());
    QVERIFY(again.tray->keepRunningAction()->isChecked());
    QVERIFY(again.tray->keepsRunning());

    // A settings file that cannot be written says so, and the choice holds for this run.
    QVERIFY(QFile::remove(settingsPath()));
    QVERIFY(QDir().mkpath(settingsPath()));
    Window blocked(true, settingsPath());
    QSignalSpy failed(blocked.tray, &SystemTray::saveFailed);
    blocked.tray->keepRunningAction()->trigger();
    QCOMPARE(failed.size(), 1);
    QVERIFY(blocked.tray->keepsRunning());
}

void TestSystemTray::closingHides_data()
{
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("keepRunning");
    QTest::addColumn<bool>("hidden");

    QTest::newRow("off: closing closes") << true << false << false;
    QTest::newRow("on: closing hides") << true << true << true;
    QTest::newRow("no tray: the item is disabled and closing closes") << false << true << false;
}

void TestSystemTray::closingHides()
{
    QFETCH(bool, trayAvailable);
    QFETCH(bool, keepRunning);
    QFETCH(bool, hidden);

    Window window(trayAvailable, settingsPath());
    Q_EMIT window.fileMenu->aboutToShow();
    QCOMPARE(window.tray->keepRunningAction()->isEnabled(), trayAvailable);
    if (keepRunning)
        window.tray->keepRunningAction()->trigger();

    QCOMPARE(window.window.close(), !hidden);
    QVERIFY(!window.window.isVisible());
    QCOMPARE(window.tray->isHidden(), hidden);
    // Hidden to the tray, the program does not end as with its last window closed.
    QCOMPARE(QApplication::quitOnLastWindowClosed(), !hidden);
}

void TestSystemTray::trayMenuShowsRefreshesAndExits()
{
    Window window(true, settingsPath());
    window.tray->setKeepRunning(true);
    window.window.close();
    QVERIFY(window.tray->isHidden());

    QSignalSpy refreshed(window.refreshAction, &QAction::triggered);
    QSignalSpy activity(window.activityAction, &QAction::triggered);
    const QList<QAction *> items = window.tray->menu()->actions();
    items[1]->trigger();
    items[2]->trigger();
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(activity.size(), 1);
    // They go on while the window is hidden.
    QVERIFY(!window.window.isVisible());

    items[0]->trigger();
    QVERIFY(window.window.isVisible());
    QVERIFY(!window.tray->isHidden());

    // Hidden again, Exit ends the program.
    window.window.close();
    QVERIFY(window.tray->isHidden());
    // The program's own event loop ends with status 0.
    QTimer::singleShot(0, items[4], &QAction::trigger);
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window.window.isVisible());
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void TestSystemTray::tooltipGivesNameAndMembers()
{
    Window window(true, settingsPath());
    // The tooltip is rich text that shows the sentence, the name set apart for direction.
    const auto shown = [&window] {
        QTextDocument document;
        document.setHtml(window.tray->toolTip());
        return document.toPlainText();
    };
    const QString name = QChar(0x2068) + QStringLiteral("Demo basestation") + QChar(0x2069);
    window.tray->setStatus(QStringLiteral("Demo basestation"), 8);
    QVERIFY(Qt::mightBeRichText(window.tray->toolTip()));
    QCOMPARE(shown(), name + QStringLiteral(": 8 members"));
    window.tray->setStatus(QStringLiteral("Demo basestation"), 1);
    QCOMPARE(shown(), name + QStringLiteral(": 1 member"));
}

void TestSystemTray::trayThatComesLater_data()
{
    QTest::addColumn<bool>("watcherAtStart"); // a watcher without a host runs from the start
    QTest::newRow("the panel starts after the program") << false;
    QTest::newRow("the panel's tray host registers late") << true;
}

// The desktop's panel starts a few seconds after the program: Keep Running in the Tray becomes
// available then, and works.
void TestSystemTray::trayThatComesLater()
{
    QFETCH(bool, watcherAtStart);
    PanelBus desktop(QStringLiteral("tray-test-%1").arg(watcherAtStart));
    QVERIFY(!desktop.bus.address().isEmpty());
    StatusNotifierWatcher &panel = desktop.panel;
    if (watcherAtStart)
        QVERIFY(panel.start(false));
    {
        Window window(false, settingsPath());
        desktop.follow(window);
        QVERIFY(!window.tray->keepRunningAction()->isEnabled());

        if (watcherAtStart)
            panel.setHostRegistered(true);
        else
            QVERIFY(panel.start(true));
        QTRY_VERIFY(window.tray->keepRunningAction()->isEnabled());
        Q_EMIT window.fileMenu->aboutToShow();
        QVERIFY(window.tray->keepRunningAction()->isEnabled());
        window.tray->keepRunningAction()->trigger();
        QVERIFY(!window.window.close());
        QVERIFY(window.tray->isHidden());
    }
}

void TestSystemTray::trayThatGoesShowsTheWindow_data()
{
    QTest::addColumn<bool>("watcherQuits"); // else only its host goes
    QTest::newRow("the panel quits") << true;
    QTest::newRow("the tray host goes") << false;
}

// Hidden in the tray when the tray goes away: the window comes back at once, and closing it
// ends the program again until a tray returns, when the choice holds as before.
void TestSystemTray::trayThatGoesShowsTheWindow()
{
    QFETCH(bool, watcherQuits);
    PanelBus desktop(QStringLiteral("tray-test-gone-%1").arg(watcherQuits));
    QVERIFY(!desktop.bus.address().isEmpty());
    StatusNotifierWatcher &panel = desktop.panel;
    QVERIFY(panel.start(true));
    {
        Window window(false, settingsPath());
        desktop.follow(window);
        QVERIFY(!window.tray->keepRunningAction()->isEnabled());
        QTRY_VERIFY(window.tray->keepRunningAction()->isEnabled());
        window.tray->keepRunningAction()->trigger();
        QVERIFY(!window.window.close());
        QVERIFY(window.tray->isHidden());
        QVERIFY(!window.window.isVisible());

        if (watcherQuits)
            panel.stop();
        else
            panel.setHostRegistered(false);
        QTRY_VERIFY(window.window.isVisible());
        QVERIFY(!window.tray->isHidden());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(!window.tray->keepRunningAction()->isEnabled());
        QVERIFY(window.tray->keepRunningAction()->isChecked());

        // The panel back: the choice made before holds.
        if (watcherQuits)
            QVERIFY(panel.start(true));
        else
            panel.setHostRegistered(true);
        QTRY_VERIFY(window.tray->keepRunningAction()->isEnabled());
        QVERIFY(!window.window.close());
        QVERIFY(window.tray->isHidden());
    }
}

QTEST_MAIN(TestSystemTray)
#include "tst_systemtray.moc"
