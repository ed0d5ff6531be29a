#include "gui/RepaintThrottle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

namespace {

// About one frame of a 60 Hz display.
constexpr qint64 kFrameMs = 16;

} // namespace

RepaintThrottle::RepaintThrottle(QWidget *window) : QObject(window), m_window(window)
{}

void RepaintThrottle::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    if (on) {
        m_sinceRepaint.invalidate();
        m_window->installEventFilter(this);
        return;
    }
    m_window->removeEventFilter(this);
    // A held-back repaint is due now.
    if (m_timer.isActive()) {
        m_timer.stop();
        requestRepaint();
    }
}

bool RepaintThrottle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    if (!m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= kFrameMs) {
        m_sinceRepaint.start();
        return false;
    }
    // Held back: the window's backing store keeps its dirty region until the next request.
    if (!m_timer.isActive())
        m_timer.start(int(kFrameMs - m_sinceRepaint.elapsed()), this);
    return true;
}

void RepaintThrottle::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    m_timer.stop();
    requestRepaint();
}

void RepaintThrottle::requestRepaint()
{
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
