// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into a program to report its first painted window: once the first paint event has
// been handled, prints "painted <resident KiB>" and ends the process at once.
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "bench/BenchSupport.h"

namespace {

class FirstPaintProbe final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Reports after the whole paint pass, when the window's pixels are complete.
            QTimer::singleShot(0, this, [] {
                std::printf("painted %lld\n", static_cast<long long>(residentKiB()));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(
        new FirstPaintProbe(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
