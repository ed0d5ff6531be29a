// SPDX-License-Identifier: GPL-3.0-or-later
// The friend radar: 20 favourites of 1000 x 20 over loopback. `--who --json`'s work (each
// favourite checked once, two at a time, and the JSON made) beside its floor, fetching the same
// 20 reports two at a time; and the window showing one basestation while the 20 are checked:
// the longest gap between event-loop turns and the resident memory above the window alone.
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "bench/BenchSupport.h"
#include "bench/SimulatorThread.h"
#include "core/basestation/StatusReportWorker.h"
#include "core/radar/FavouriteChecker.h"
#include "core/radar/WhoReport.h"
#include "gui/MainWindow.h"
#include "gui/radar/RadarPart.h"

namespace {

constexpr int kFavourites = 20;
constexpr int kChannels = 1000;
constexpr int kMembers = 20;
constexpr int kRuns = 7;
// The first round is the one that adding the favourites brings; the other four are asked for with
// checkNow().
constexpr int kRounds = 5;

// Waits until every favourite of the checker has been checked once more.
void waitForRound(FavouriteChecker &checker, const QStringList &addresses)
{
    QEventLoop loop;
    QStringList waiting = addresses;
    // Checks that ended before this connection are not seen, so the wait has to follow the start
    // of the checks directly. A favourite checked twice does no harm: removing it again changes
    // nothing.
    const auto connection =
        QObject::connect(&checker, &FavouriteChecker::checked, &loop, [&](const QString &address) {
            waiting.removeAll(address);
            if (waiting.isEmpty())
                loop.quit();
        });
    // A quit() before exec() has no effect, so with an empty list the loop would never be left.
    if (!waiting.isEmpty())
        loop.exec();
    // The lambda refers to the waiting list, which is destroyed before the loop, so the connection
    // must not outlive this point.
    QObject::disconnect(connection);
}

// Each call makes a checker of its own, so no run starts with the statuses of the one before. The
// entries follow the order of the favourites, not the order in which their checks ended.
QByteArray whoOnce(const QList<Favourite> &favourites, const QStringList &addresses)
{
    FavouriteChecker checker;
    checker.setSpread(false);
    checker.setFavourites(addresses);
    checker.start();
    waitForRound(checker, addresses);
    checker.stop();
    QList<WhoEntry> entries;
    for (const Favourite &favourite : favourites)
        entries.append({favourite, checker.status(favourite.address)});
    return whoJson(entries);
}

// The floor: the same reports fetched two at a time, nothing parsed.
void fetchTwoAtATime(const std::vector<quint16> &ports)
{
    // Each thread takes every second port: from 0 it fetches 0, 2, up to 18, from 1 it fetches 1,
    // 3, up to 19. No port is fetched twice, and the shared list is only read, so it needs no
    // lock.
    auto fetchEvery = [&ports](size_t first) {
        for (size_t i = first; i < ports.size(); i += 2) {
            StatusReport report;
            if (!fetchStatusReport(report, QStringLiteral("127.0.0.1"), 10000, ports[i]))
                qFatal("floor fetch failed");
        }
    };
    std::thread one(fetchEvery, 0);
    std::thread two(fetchEvery, 1);
    // Both must be joined before the return: the threads use the caller's ports, and destroying a
    // thread that is still joinable ends the program.
    one.join();
    two.join();
}

} // namespace

int main(int argc, char *argv[])
{
    // QApplication picks its platform when it is constructed, so this comes first. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // They live until the end of main, because the window's part below checks the same 20
    // basestations again.
    std::vector<std::unique_ptr<SimulatorThread>> simulators;
    std::vector<quint16> ports;
    QList<Favourite> favourites;
    QStringList addresses;
    for (int i = 0; i < kFavourites; ++i) {
        simulators.push_back(std::make_unique<SimulatorThread>(kChannels, kMembers));
        ports.push_back(simulators.back()->port());
        // All are on one host, so the port is what tells the favourites apart, in waitForRound's
        // list too.
        const QString address = QStringLiteral("127.0.0.1:%1").arg(ports.back());
        favourites.append({address, {}});
        addresses << address;
    }
    const QString input = QStringLiteral("%1 favourites of %2 x %3 over loopback")
                              .arg(kFavourites)
                              .arg(kChannels)
                              .arg(kMembers);

    std::vector<double> who;
    std::vector<double> floor;
    // One untimed run of each side first, so that what only a first run costs is in neither
    // figure. The timed runs then take turns, so a slow spell of the machine falls on both.
    whoOnce(favourites, addresses);
    fetchTwoAtATime(ports);
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (whoOnce(favourites, addresses).isEmpty())
            qFatal("no JSON");
        who.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        fetchTwoAtATime(ports);
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    printRow(QStringLiteral("who, as JSON (floor: fetching the 20 reports two at a time)"), input,
             middleOf(who), middleOf(floor), 1.5);

    // The window, showing a basestation of its own, then checking the favourites as well.
    SimulatorThread shown(kChannels, kMembers);
    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    // Leaves an empty settings file for the window; the temporary QFile closes it at the end of
    // the statement.
    QFile(settingsPath).open(QIODevice::WriteOnly);
    MainWindow window(settingsPath);
    // The port and the connection are set before show(), which starts the first refresh: that
    // refresh has to go to this basestation, and its end has to leave the loop.
    window.setBasestationPort(shown.port());
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    // Half a second of running events before the memory is read. The same timer and loop serve the
    // second reading, so both are taken after the same wait.
    QTimer settle;
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, &loop, &QEventLoop::quit);
    settle.start(500);
    loop.exec();
    // The simulators run as threads of this process, so their memory is in this figure and in the
    // later one, and the difference leaves out what they held already.
    const qint64 alone = residentKiB();

    RadarPart &radar = *window.radarPart();
    FavouriteChecker &checker = radar.checker();
    checker.setIntervalSeconds(30);
    TurnGapMeter meter;
    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    // Each added as a user adds them, a save each; the gaps are measured from the checks on.
    for (const Favourite &favourite : std::as_const(favourites))
        radar.addFavourite(favourite);
    meter.start();
    waitForRound(checker, addresses);
    gaps.push_back(meter.stopMs());
    cpuGaps.push_back(meter.longestCpuMs());
    // Counts from 1 because the round above is the first, which makes kRounds gaps in all. All 20
    // checks are asked for in one go, with the meter already running, so the asking is measured
    // too.
    for (int round = 1; round < kRounds; ++round) {
        meter.start();
        for (const QString &address : std::as_const(addresses))
            checker.checkNow(address);
        waitForRound(checker, addresses);
        gaps.push_back(meter.stopMs());
        cpuGaps.push_back(meter.longestCpuMs());
    }
    settle.start(500);
    loop.exec();
    const qint64 checked = residentKiB();

    const QString windowInput = input + QStringLiteral(", checked every 30 s, offscreen");
    // The verdict rests on this middle figure; the worst round is printed beside it but does not
    // decide.
    const double gap = middleOf(gaps);
    printNote(QStringLiteral("longest gap between event-loop turns with favourites checked"),
              windowInput,
              QStringLiteral("%1 ms (worst of %2 rounds: %3 ms; in CPU time %4 ms)")
                  .arg(gap, 0, 'f', 1)
                  .arg(kRounds)
                  .arg(*std::max_element(gaps.begin(), gaps.end()), 0, 'f', 1)
                  .arg(middleOf(cpuGaps), 0, 'f', 1),
              QString(), QStringLiteral("under 16 ms"), verdict(gap < 16.0));
    // KiB to MiB: 102,400 KiB before and 110,592 after give 8.0, within the limit, and exactly
    // 10.0 still passes. If memory shrank, the figure is negative and passes too.
    const double aboveMiB = double(checked - alone) / 1024.0;
    printNote(QStringLiteral("resident memory with favourites checked (floor: the window showing "
                             "one basestation)"),
              windowInput,
              QStringLiteral("%1 MiB (+%2 MiB after %3 rounds)")
                  .arg(double(checked) / 1024.0, 0, 'f', 1)
                  .arg(aboveMiB, 0, 'f', 1)
                  .arg(kRounds),
              QStringLiteral("%1 MiB").arg(double(alone) / 1024.0, 0, 'f', 1),
              QStringLiteral("at most 10 MiB above"), verdict(aboveMiB <= 10.0));
    return 0;
}
