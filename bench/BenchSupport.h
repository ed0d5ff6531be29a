// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

// Median wall time in milliseconds of `runs` calls, after one warm-up call.
double medianMs(int runs, const std::function<void()> &step);
// The middle of a row of figures, the upper one of the two middles for an even count (so that
// it is always one of the figures measured).
double middleOf(std::vector<double> values);

struct PairedMedians
{
    double stepMs;
    double floorMs;
};

// Medians of the calling thread's CPU time for a step and its floor, run in turns so that both
// see the same load on a shared machine; for work that stays on one thread and off the network.
PairedMedians pairedCpuMedians(int runs, const std::function<void()> &step,
                               const std::function<void()> &floor);

// The calling thread's CPU time so far, in milliseconds.
double threadCpuTimeMs();

// The process's resident memory now, in KiB (VmRSS), or -1 when it cannot be read.
qint64 residentKiB();

// One row of the benchmark table: a step, its input, the step's median, the floor's median,
// and the target ratio. Written as a Markdown table row to stdout.
void printRow(const QString &step, const QString &input, double stepMs, double floorMs,
              double targetRatio);

// A row that is not a ratio to a floor (a latency limit, a memory figure).
void printNote(const QString &step, const QString &input, const QString &measured,
               const QString &floor, const QString &target, const QString &verdict);

// "met" or "MISSED".
QString verdict(bool met);

// The largest report of made-up names that the 16 MiB limit of the header part admits with
// 50,000 channels: short callsigns in no particular order. With changedPercent, that share of
// the members (spread evenly) carries other callsigns of the same length.
QByteArray largestReport(int channels, int members, int changedPercent = 0);

// The header part of a status report response cut into lines, as the exchange cuts it.
QList<QByteArray> reportLines(const QByteArray &report);

// Records the longest time between two turns of the event loop while it runs: a zero-time
// timer fires once per turn. Also the longest in this thread's CPU time, which a machine shared
// with other work does not stretch.
class TurnGapMeter
{
public:
    TurnGapMeter();
    void start();
    // The longest wall-time gap in milliseconds.
    double stopMs();
    double longestCpuMs() const { return m_longestCpu; }

private:
    void turn();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
};
