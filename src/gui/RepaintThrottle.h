#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QWidget;

// Caps a window's repaints at one per frame while it is on: the window's pending painting is
// still done, but at most every frame interval, not at every turn of the event loop.
class RepaintThrottle final : public QObject
{
public:
    explicit RepaintThrottle(QWidget *window);

    void setOn(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void requestRepaint();

    QWidget *m_window;
    QBasicTimer m_timer;
    QElapsedTimer m_sinceRepaint;
    bool m_on = false;
};
