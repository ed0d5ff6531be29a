#include <QtTest>

#include "gui/MainWindow.h"

class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowOpens()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("TarnbyTool"));
    }
};

QTEST_MAIN(TestSmoke)
#include "tst_smoke.moc"
