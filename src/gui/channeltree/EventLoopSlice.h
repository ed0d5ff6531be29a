// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>

// A turn's share of long work on the UI thread (filling or merging the tree): the work goes on
// in steps while time is left, then yields to the event loop until its next turn, so the window
// paints and answers within a frame.
class EventLoopSlice final
{
public:
    EventLoopSlice() { m_clock.start(); }

    bool hasTimeLeft() const { return m_clock.nsecsElapsed() < BudgetNs; }

    // Leaves the rest of a 16 ms frame to painting and input.
    static constexpr qint64 BudgetNs = 3'000'000;

private:
    QElapsedTimer m_clock;
};
