// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "gui/MainWindow.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/SignalWait.h"

class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowOpens()
    {
        // The first refresh goes to a basestation of the test's own: the program's port may be
        // another test's or another program's.
        LoopbackBasestation basestation;
        QVERIFY(basestation.isListening());
        basestation.setResponse(StatusPath, "channelcount 0\r\n\r\n");
        QTemporaryDir dir;
        MainWindow window(dir.filePath(QStringLiteral("t.ini")));
        window.setBasestationPort(basestation.port());
        QSignalSpy finished(&window, &MainWindow::refreshFinished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("TarnbyTool"));
        QVERIFY(waitForSignals(finished));
        QCOMPARE(basestation.requests().size(), 1);
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
