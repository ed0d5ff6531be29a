/*
 * Shows the main window once and requires that it becomes exposed within QTest's default wait,
 * titled TarnbyTool.
 */
#include <QtTest>

#include "app/tarnbyToolUnit.h"

class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowOpens()
    {
        TtarnbyToolMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("TarnbyTool"));
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
