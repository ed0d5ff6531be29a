// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <QElapsedTimer>
#include <QFile>

namespace {

// Times steps by wall clock or by the calling thread's CPU clock, reduces the runs to one middle
// figure and prints it as a table row. Both timing functions first run the work once unmeasured,
// so one-time costs stay out of the figures. The gap meter works apart from them: its timer calls
// turn on every pass of the event loop, and stopMs closes the last gap. The remaining functions
// read the process's memory and make or cut report text for use as input.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // An even count averages the two middles, so 1, 2, 4 and 9 give 3. The row must hold at least
    // one value, since middle - 1 wraps around at size 0.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double cpuMs(const std::function<void()> &work)
{
    // Time that the work spends asleep or on other threads does not count.
    const double start = threadCpuMs();
    work();
    return threadCpuMs() - start;
}

} // namespace

double middleOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Of 1, 2, 4 and 9 this takes index 2, the 4. An empty row throws from at().
    return values.at(values.size() / 2);
}

double threadCpuTimeMs()
{
    return threadCpuMs();
}

PairedMedians pairedCpuMedians(int runs, const std::function<void()> &step,
                               const std::function<void()> &floor)
{
    step();
    floor();
    std::vector<double> stepTimes;
    std::vector<double> floorTimes;
    for (int i = 0; i < runs; ++i) {
        stepTimes.push_back(cpuMs(step));
        floorTimes.push_back(cpuMs(floor));
    }
    return {median(stepTimes), median(floorTimes)};
}

double medianMs(int runs, const std::function<void()> &step)
{
    step();
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   5120 kB" loses its label and padding, and its first word gives
    // 5120.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

namespace {

void printLine(const QString &line)
{
    // fputs takes the text as it is, so a percent sign in a row is not read as a format. The flush
    // gets the row out before a later qFatal can end the process.
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

void printRow(const QString &step, const QString &input, double stepMs, double floorMs,
              double targetRatio)
{
    // 3 ms on a floor of 2 ms gives 1.50. The test keeps a floor of 0 from being divided by.
    const double ratio = floorMs > 0 ? stepMs / floorMs : 0;
    printLine(QStringLiteral("| %1 | %2 | %3 ms | %4 ms | %5x | at most %6x | %7 |")
                  .arg(step, input)
                  .arg(stepMs, 0, 'f', 3)
                  .arg(floorMs, 0, 'f', 3)
                  .arg(ratio, 0, 'f', 2)
                  .arg(targetRatio, 0, 'f', 1)
                  .arg(verdict(ratio <= targetRatio)));
}

void printNote(const QString &step, const QString &input, const QString &measured,
               const QString &floor, const QString &target, const QString &verdict)
{
    printLine(QStringLiteral("| %1 | %2 | %3 | %4 | | %5 | %6 |")
                  .arg(step, input, measured, floor, target, verdict));
}

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

QList<QByteArray> reportLines(const QByteArray &report)
{
    // The header part: lines up to the first empty one, CR LF or LF ended.
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < report.size()) {
        qsizetype end = report.indexOf('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the size
        // and ends the loop.
        if (end < 0)
            end = report.size();
        QByteArray line = report.mid(start, end - start);
        // The CR goes before the test for an empty line, so a bare CR LF also ends the header.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        lines.append(line);
        start = end + 1;
    }
    return lines;
}

TurnGapMeter::TurnGapMeter()
{
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { turn(); });
}

void TurnGapMeter::start()
{
    m_longest = 0;
    m_longestCpu = 0;
    m_clock.start();
    m_last = 0;
    m_lastCpu = threadCpuTimeMs();
    m_timer.start();
}

double TurnGapMeter::stopMs()
{
    m_timer.stop();
    // Counts the gap still open since the last timer turn, which would otherwise be lost.
    turn();
    return double(m_longest) / 1e6;
}

void TurnGapMeter::turn()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
    const double cpu = threadCpuTimeMs();
    m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
    m_lastCpu = cpu;
}

QByteArray largestReport(int channels, int members, int changedPercent)
{
    // 60466176 is 36 to the fifth power, so a name has at most five digits. The multiplier shares
    // no factor with it, so different n below that number give different names, in scattered
    // order.
    const auto name = [](quint64 n) {
        return QByteArray::number((n * 2654435761u) % 60466176u, 36);
    };
    QByteArray report =
        "tarnbyname \"Largest\"\r\nchannelcount " + QByteArray::number(channels) + "\r\n";
    for (int c = 0; c < channels; ++c) {
        report += "channel \"/" + name(quint64(c) + 7) + "\"\r\nmembercount " +
                  QByteArray::number(members) + "\r\n";
        for (int m = 0; m < members; ++m) {
            const quint64 position = quint64(c) * quint64(members) + quint64(m);
            // Upper case never comes out of the base-36 names: a changed callsign is new.
            QByteArray callsign = name(position);
            // With changedPercent 1, positions 0, 100, 200 and so on change.
            if (int(position % 100) < changedPercent)
                callsign[0] = 'X';
            report += "member \"" + callsign + "\"\r\n";
        }
    }
    return report + "\r\n";
}
