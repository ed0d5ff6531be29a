// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SignalWait.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

// Counts what the spy already holds, then waits in turns for the rest.
bool waitForSignals(QSignalSpy &spy, int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count) {
        // Each turn gets only the time left, so several signals together cannot exceed timeoutMs.
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !spy.wait(int(left)))
            return spy.count() >= count;
    }
    return true;
}
