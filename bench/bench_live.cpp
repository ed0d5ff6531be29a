// SPDX-License-Identifier: GPL-3.0-or-later
// An automatic update of the main window: 1000 x 20 over loopback with 1% of the members changed
// (200 leave, 200 come), merged into the tree in place. Its time beside a full refresh of the
// same tree, and the longest gap between event-loop turns while it runs.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include "bench/BenchSupport.h"
#include "bench/SimulatorThread.h"
#include "gui/MainWindow.h"
#include "gui/live/AutoRefresh.h"
#include "tools/BasestationSimulator.h"

namespace {

constexpr int kChannels = 1000;
constexpr int kMembers = 20;
constexpr int kRuns = 11;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The two reports in turn.
    SimulatorThread simulator([] {
        auto *simulator = new BasestationSimulator();
        simulator->setStatusReports({BasestationSimulator::madeUpReport(kChannels, kMembers, 0),
                                     BasestationSimulator::madeUpReport(kChannels, kMembers, 1)});
        return simulator;
    });
    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    QFile(settingsPath).open(QIODevice::WriteOnly);

    MainWindow window(settingsPath);
    window.setBasestationPort(simulator.port());
    AutoRefresh *live = window.autoRefresh();
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("channelTree"));
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    QObject::connect(live, &AutoRefresh::updateApplied, &loop, &QEventLoop::quit);

    window.show();
    loop.exec();
    if (tree->model()->rowCount() != kChannels)
        qFatal("first refresh: %d channels", tree->model()->rowCount());
    // Half the channels open, as a user who looks around would have them.
    for (int i = 0; i < kChannels; i += 2)
        tree->expand(tree->model()->index(i, 0));

    std::vector<double> updateTimes;
    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    TurnGapMeter meter;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        meter.start();
        live->updateNow();
        loop.exec();
        gaps.push_back(meter.stopMs());
        cpuGaps.push_back(meter.longestCpuMs());
        updateTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::vector<double> refreshTimes;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.startRefresh(QStringLiteral("127.0.0.1"));
        loop.exec();
        refreshTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    const QString input = QStringLiteral("%1 x %2, 1% of members changed, over loopback, offscreen")
                              .arg(kChannels)
                              .arg(kMembers);
    printRow(QStringLiteral("automatic update (floor: a full refresh)"), input, median(updateTimes),
             median(refreshTimes), 1.0);
    const double gap = median(gaps);
    const double worst = *std::max_element(gaps.begin(), gaps.end());
    printNote(QStringLiteral("longest gap between event-loop turns in an automatic update"), input,
              QStringLiteral("%1 ms (worst of %2: %3 ms; in CPU time %4 ms)")
                  .arg(gap, 0, 'f', 1)
                  .arg(kRuns)
                  .arg(worst, 0, 'f', 1)
                  .arg(median(cpuGaps), 0, 'f', 1),
              QString(), QStringLiteral("under 16 ms"), verdict(gap < 16.0));
    return 0;
}
