// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic updates of the main window, in a row as the user meets them: the basestation's
// report and one with a share of the members changed (as many leave as come), in turn, each
// merged into the tree in place. Their time beside a full refresh of the same tree, and the
// longest gap between event-loop turns while they run.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "bench/BenchSupport.h"
#include "bench/SimulatorThread.h"
#include "gui/MainWindow.h"
#include "gui/live/AutoRefresh.h"
#include "tools/BasestationSimulator.h"

namespace {

struct Input
{
    int channels;
    int members;
    int changedPercent;
    // The largest report the size limit admits, of short made-up names.
    bool largest;
    bool ratioRow;
    bool gapRow;
    int runs;
    // Every so many channels open, as the user left them.
    int openEvery = 2;
};

constexpr Input Inputs[] = {
    {1000, 20, 1, false, true, true, 11},
    {1000, 20, 5, false, true, false, 11},
    {5000, 20, 1, false, false, true, 7},
    {10000, 20, 1, false, false, true, 7},
    {50000, 18, 1, true, true, true, 5},
    {50000, 18, 5, true, true, false, 5},
    // As many open as in the smallest tree: the view's layout of every shown row left out.
    {50000, 18, 1, true, false, true, 5, 50},
};

QByteArray report(const Input &input, int changedPercent)
{
    return input.largest
               ? largestReport(input.channels, input.members, changedPercent)
               : BasestationSimulator::madeUpReport(input.channels, input.members, changedPercent);
}

void measure(MainWindow &window, const Input &input)
{
    // The two reports in turn.
    const QByteArray before = report(input, 0);
    const QByteArray after = report(input, input.changedPercent);
    SimulatorThread simulator([&] {
        auto *simulator = new BasestationSimulator();
        simulator->setStatusReports({before, after});
        return simulator;
    });
    window.setBasestationPort(simulator.port());
    AutoRefresh *live = window.autoRefresh();
    auto *tree = window.findChild<QTreeView *>(QStringLiteral("channelTree"));
    QEventLoop loop;
    const auto refreshed =
        QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    const auto updated =
        QObject::connect(live, &AutoRefresh::updateApplied, &loop, &QEventLoop::quit);

    window.startRefresh(QStringLiteral("127.0.0.1"));
    loop.exec();
    if (tree->model()->rowCount() != input.channels)
        qFatal("first refresh: %d channels", tree->model()->rowCount());
    // Half the channels open, as a user who looks around would have them; laid out once.
    tree->collapseAll();
    tree->setRootIndex(tree->rootIndex());
    for (int i = 0; i < input.channels; i += input.openEvery)
        tree->expand(tree->model()->index(i, 0));
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();

    std::vector<double> updateTimes;
    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    TurnGapMeter meter;
    for (int i = 0; i < input.runs; ++i) {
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
    for (int i = 0; i < input.runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.startRefresh(QStringLiteral("127.0.0.1"));
        loop.exec();
        refreshTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    QObject::disconnect(refreshed);
    QObject::disconnect(updated);

    const QString size = input.largest
                             ? QStringLiteral("%1 x %2, %3 MiB")
                                   .arg(input.channels)
                                   .arg(input.members)
                                   .arg(double(before.size()) / (1024 * 1024), 0, 'f', 1)
                             : QStringLiteral("%1 x %2").arg(input.channels).arg(input.members);
    QString text =
        QStringLiteral("%1, %2% of members changed, updates in a row, over loopback, offscreen")
            .arg(size)
            .arg(input.changedPercent);
    if (input.openEvery != 2)
        text += QStringLiteral(", %1 channels open").arg(input.channels / input.openEvery);
    if (input.ratioRow)
        printRow(QStringLiteral("automatic update (floor: a full refresh)"), text,
                 middleOf(updateTimes), middleOf(refreshTimes), 1.0);
    if (input.gapRow) {
        const double gap = middleOf(gaps);
        const double worst = *std::max_element(gaps.begin(), gaps.end());
        printNote(QStringLiteral("longest gap between event-loop turns in an automatic update"),
                  text,
                  QStringLiteral("%1 ms (worst of %2: %3 ms; in CPU time %4 ms)")
                      .arg(gap, 0, 'f', 1)
                      .arg(input.runs)
                      .arg(worst, 0, 'f', 1)
                      .arg(middleOf(cpuGaps), 0, 'f', 1),
                  QString(), QStringLiteral("under 16 ms"), verdict(gap < 16.0));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "--only CHANNELS": the inputs of that many channels alone.
    const QStringList arguments = QCoreApplication::arguments();
    const int only = arguments.size() == 3 && arguments[1] == QStringLiteral("--only")
                         ? arguments[2].toInt()
                         : 0;

    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    QFile(settingsPath).open(QIODevice::WriteOnly);
    MainWindow window(settingsPath);
    // The refresh that showing starts, to a port where nothing answers, ends first.
    window.setBasestationPort(0);
    QEventLoop shown;
    QObject::connect(&window, &MainWindow::refreshFinished, &shown, &QEventLoop::quit);
    window.show();
    shown.exec();
    for (const Input &input : Inputs)
        if (!only || input.channels == only)
            measure(window, input);
    return 0;
}
