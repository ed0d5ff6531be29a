// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSignalSpy;

// Waits until the spy has caught at least `count` signals since it was made. Unlike
// QSignalSpy::wait(), a signal that came while the test was waiting for something else counts,
// so the wait cannot miss it and time out.
[[nodiscard]] bool waitForSignals(QSignalSpy &spy, int count = 1, int timeoutMs = 10000);
