// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "gui/MainWindow.h"
#include "gui/settings/SettingsDialog.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"
#include "tests/support/gui/ModalAnswer.h"
#include "tests/support/gui/WindowFixture.h"

namespace {

// Drives one failing settings write per data row through the main window and checks that each ends
// in the same single message box with the file unchanged. The test starts the window on
// SettingsBytes, does what the row needs beforehand, and then triggers the save while the message
// answerer and the file size limit are both in scope. The box's title, its text and the file are
// compared after that scope has closed, so the list of shown messages is kept outside it.
const QByteArray SettingsBytes = "[host]\naddress=127.0.0.1\n"
                                 "[recent-basestations]\n0=127.0.0.1\n1=localhost\n";

// findChild() gives null for a name it cannot find, and callers trigger the result at once, so the
// names passed in have to match the window's object names exactly.
QAction *actionNamed(const MainWindow &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

} // namespace

// Whatever part of the program saves, a save that fails is told one way: a message box over the
// window with the save's own message, once, and the file stays as it was.
class TestSaveFailure final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toldOneWay_data();
    void toldOneWay();
};

void TestSaveFailure::toldOneWay_data()
{
    QTest::addColumn<QString>("what");
    // The row's name is also the value the test branches on. "options, Apply" is handled by the
    // last else there, so a new row needs a branch of its own or it would press Apply.
    for (const char *what :
         {"watch a member", "refresh automatically", "refresh interval", "recent basestation",
          "keep running in the tray", "keep a history", "options, Apply"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

void TestSaveFailure::toldOneWay()
{
    QFETCH(QString, what);
    WindowFixture fixture;
    QVERIFY(fixture.start(SettingsBytes));
    MainWindow &window = fixture.window();
    if (what == QLatin1String("watch a member")) {
        QVERIFY(window.showMember("/Lobby", "Mira"));
        // QMenu sends this signal just before it opens; emitting it runs whatever prepares the
        // menu without a popup on the screen.
        Q_EMIT window.channelMenu()->aboutToShow();
    } else if (what == QLatin1String("options, Apply")) {
        window.settingsDialog()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.settingsDialog()));
    }

    QList<ShownMessage> shown;
    {
        // A modal box run with exec() would hold trigger() until it is closed, so the answerer has
        // to exist before the action is triggered.
        const std::unique_ptr<ModalAnswer<QMessageBox>> answer(answerMessages(shown));
        // Declared after the answerer, so it is destroyed first; the limit is gone before the file
        // is read back below.
        const FileSizeLimit limit(16);
        if (what == QLatin1String("watch a member")) {
            actionNamed(window, "watchAction")->trigger();
        } else if (what == QLatin1String("refresh automatically")) {
            actionNamed(window, "autoRefreshAction")->trigger();
        } else if (what == QLatin1String("refresh interval")) {
            actionNamed(window, "interval60Action")->trigger();
        } else if (what == QLatin1String("recent basestation")) {
            auto *recent = window.findChild<QMenu *>(QStringLiteral("recentBasestationsMenu"));
            QVERIFY(recent);
            recent->actions().value(1)->trigger();
        } else if (what == QLatin1String("keep running in the tray")) {
            actionNamed(window, "keepInTrayAction")->trigger();
        } else if (what == QLatin1String("keep a history")) {
            actionNamed(window, "keepHistoryAction")->trigger();
        } else {
            auto *address = window.settingsDialog()->findChild<QLineEdit *>("addressEdit");
            address->setText(QStringLiteral("elsewhere.lan"));
            QTest::mouseClick(window.settingsDialog()->findChild<QPushButton *>("applyButton"),
                              Qt::LeftButton);
        }
        // The waiting compare keeps the event loop running, so a box that opens only after
        // trigger() has returned is still answered and counted.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(answer->count, 1);
    }
    // The recent basestation is refreshed all the same; its name lookup ends before the window
    // goes, as it would for a user, rather than being left to Qt's lookup thread at exit.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isRefreshing(), 15000);
    QCOMPARE(shown.first().title, QStringLiteral("TarnbyTool"));
    QVERIFY2(shown.first().text.startsWith(QStringLiteral("Unable to write to ") +
                                           fixture.settingsPath()),
             qPrintable(shown.first().text));
    // Compared byte for byte, so a truncated or partly written file fails as well.
    QCOMPARE(readFileBytes(fixture.settingsPath()), SettingsBytes);
}

QTEST_MAIN(TestSaveFailure)
#include "tst_savefailure.moc"
