// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QtTest>

#include "gui/MainWindow.h"
#include "tests/gui/ShownTree.h"
#include "tools/BasestationSimulator.h"

// The demo basestation as a newcomer meets it: the shipped samples fill the tree and answer
// member lookups.
class TestDemoBasestation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void samplesFillTheTreeAndAnswerLookups()
    {
        BasestationSimulator simulator;
        // Port 0 lets the system pick a free one, so the window has to be told the number before
        // it is shown and starts its first refresh.
        QVERIFY(simulator.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        MainWindow window(dir.filePath(QStringLiteral("t.ini")));
        window.setBasestationPort(simulator.port());
        QSignalSpy finished(&window, &MainWindow::refreshFinished);
        window.show();
        QVERIFY(finished.wait(10000));

        auto *tree = ShownTree::of(window);
        QCOMPARE(tree->topLevelItemCount(), 5);
        ShownNode lobby = tree->findItems(QStringLiteral("/Lobby"), Qt::MatchExactly).value(0);
        QVERIFY(lobby);
        QCOMPARE(lobby->childCount(), 3);
        // Return on a member starts its lookup. The reply comes through the event loop, so the
        // address is polled for; once it is there the port is expected at once.
        tree->setCurrentItem(lobby->child(0));
        QTest::keyClick(tree->view(), Qt::Key_Return);
        QTRY_COMPARE(window.findChild<QLineEdit *>(QStringLiteral("memberAddressEdit"))->text(),
                     QStringLiteral("192.0.2.7"));
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("memberPortEdit"))->text(),
                 QStringLiteral("2300"));
    }

    void madeUpLoadHasTheAskedSize()
    {
        const BasestationSimulator simulator(3, 4);
        const QByteArray report = simulator.statusReport();
        // The line break in the pattern counts only lines that begin with the word. Three channels
        // of four members each give 3 and 3 * 4 = 12.
        QCOMPARE(report.count("\r\nchannel \""), 3);
        QCOMPARE(report.count("\r\nmember \""), 12);
        QVERIFY(report.endsWith("\r\n\r\n"));
    }
};

QTEST_MAIN(TestDemoBasestation)
#include "tst_demobasestation.moc"
