#include <QElapsedTimer>
#include <QWidget>
#include <QtTest>

#include "gui/RepaintThrottle.h"

namespace {

// A window that counts its paint events.
class CountingWindow final : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestRepaintThrottle : public QObject
{
    Q_OBJECT

private slots:
    void repaintsAtMostOncePerFrameWhileOn();
    void heldBackRepaintIsDoneWhenTurnedOff();
    void repaintsAtEveryTurnWhenOff();
};

// Changes at every turn of the event loop, as a long refresh makes them: the window still
// shows them while they come, but is not painted at every turn.
void TestRepaintThrottle::repaintsAtMostOncePerFrameWhileOn()
{
    CountingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.paints > 0);
    RepaintThrottle throttle(&window);
    throttle.setOn(true);
    window.paints = 0;

    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    while (clock.elapsed() < 200) {
        window.update();
        QCoreApplication::processEvents();
        ++turns;
    }
    const qint64 frames = clock.elapsed() / 16 + 1;
    QVERIFY2(turns > 100, "the loop must turn often for the check to mean anything");
    QVERIFY(window.paints >= 2);
    QVERIFY2(window.paints <= frames + 1,
             qPrintable(QStringLiteral("%1 paints in %2 frames").arg(window.paints).arg(frames)));
}

void TestRepaintThrottle::heldBackRepaintIsDoneWhenTurnedOff()
{
    CountingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RepaintThrottle throttle(&window);
    throttle.setOn(true);
    // The first request passes and starts the frame; the second is held back.
    window.update();
    QCoreApplication::processEvents();
    const int painted = window.paints;
    window.update();
    QCoreApplication::processEvents();
    QCOMPARE(window.paints, painted);

    throttle.setOn(false);
    QCoreApplication::processEvents();
    QCOMPARE(window.paints, painted + 1);
}

void TestRepaintThrottle::repaintsAtEveryTurnWhenOff()
{
    CountingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RepaintThrottle throttle(&window);
    throttle.setOn(true);
    throttle.setOn(false);
    QCoreApplication::processEvents();
    window.paints = 0;
    for (int i = 0; i < 5; ++i) {
        window.update();
        QCoreApplication::processEvents();
    }
    QCOMPARE(window.paints, 5);
}

QTEST_MAIN(TestRepaintThrottle)
#include "tst_repaintthrottle.moc"
