// SPDX-License-Identifier: GPL-3.0-or-later
// The history's two costs: recording an automatic update of 1000 x 20 with 1% of the members
// changed (the event loop's longest gap meanwhile, and the writer thread's CPU time), and opening
// the Activity window on 90 days of a busy basestation's history (1,000,000 arrivals and
// departures).
#include <algorithm>
#include <random>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "bench/BenchSupport.h"
#include "bench/SimulatorThread.h"
#include "core/history/History.h"
#include "core/history/HistoryStore.h"
#include "gui/MainWindow.h"
#include "gui/activity/ActivityPart.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/live/AutoRefresh.h"

namespace {

// Runs two scenarios in a temporary folder and prints one row for each figure. The first drives a
// real main window against a simulator on its own thread and waits for the history's recorded
// signal after each update. The second fills a database directly through SQL, then times fresh
// Activity windows and a single query on it. Each figure is the middle of kRuns runs, and since 11
// is odd that is the true median. The worst run is at most printed beside it and does not decide
// the verdict.
constexpr int kChannels = 1000;
constexpr int kMembers = 20;
constexpr int kRuns = 11;
constexpr qint64 kEvents = 1000000;
constexpr int kDays = 90;
const QString kBasestation = QStringLiteral("127.0.0.1");

void recordUpdates(const QString &folder)
{
    // SimulatorThread runs this function on its own thread and waits for it, so both reports are
    // built before the window exists and cost the measurements nothing.
    SimulatorThread simulator([] {
        auto *simulator = new BasestationSimulator();
        simulator->setStatusReports({BasestationSimulator::madeUpReport(kChannels, kMembers, 0),
                                     BasestationSimulator::madeUpReport(kChannels, kMembers, 1)});
        return simulator;
    });
    const QString settingsPath = folder + QStringLiteral("/tarnbytool.ini");
    QFile settings(settingsPath);
    settings.open(QIODevice::WriteOnly);
    // The file has to be written and closed before the window is made from its path. It switches
    // on the history that the whole scenario measures.
    settings.write("[history]\nenabled=1\n");
    settings.close();

    MainWindow window(settingsPath);
    window.setBasestationPort(simulator.port());
    AutoRefresh *live = window.autoRefresh();
    QEventLoop loop;
    // Connected before the window is shown, so the end of the first refresh cannot be missed.
    QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    History *history = window.activityPart()->history();
    if (!history)
        qFatal("the first refresh recorded nothing");
    qint64 lastCpuNs = 0;
    int recorded = 0;
    // With the loop as context object the handler runs on this thread, even if the signal comes
    // from another, so the captured locals need no lock.
    QObject::connect(history, &History::recorded, &loop, [&](qint64 cpuNs) {
        lastCpuNs = cpuNs;
        ++recorded;
        loop.quit();
    });
    // The first report records who is there.
    if (recorded == 0)
        loop.exec();

    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    std::vector<double> writerCpu;
    TurnGapMeter meter;
    for (int i = 0; i < kRuns; ++i) {
        // Taken before the update starts, so that its recording is sure to raise the count above
        // this value.
        const int before = recorded;
        meter.start();
        live->updateNow();
        // refreshFinished and recorded both quit this loop, so exec can return when the refresh
        // has ended but the writer has not. Only the count tells that the update is recorded.
        while (recorded == before)
            loop.exec();
        // stopMs comes before longestCpuMs because it adds the last open gap to both figures.
        gaps.push_back(meter.stopMs());
        cpuGaps.push_back(meter.longestCpuMs());
        writerCpu.push_back(double(lastCpuNs) / 1e6);
    }
    if (history->hasFailed())
        qFatal("the history failed");

    const QString input = QStringLiteral("%1 x %2, 1% of members changed, over loopback, offscreen")
                              .arg(kChannels)
                              .arg(kMembers);
    const double gap = middleOf(gaps);
    printNote(QStringLiteral("longest gap between event-loop turns in an automatic update "
                             "recorded in the history"),
              input,
              QStringLiteral("%1 ms (worst of %2: %3 ms; in CPU time %4 ms)")
                  .arg(gap, 0, 'f', 1)
                  .arg(kRuns)
                  .arg(*std::max_element(gaps.begin(), gaps.end()), 0, 'f', 1)
                  .arg(middleOf(cpuGaps), 0, 'f', 1),
              QString(), QStringLiteral("under 16 ms"), verdict(gap < 16.0));
    const double cpu = middleOf(writerCpu);
    printNote(QStringLiteral("recording one automatic update, CPU time on the writer thread"),
              input,
              QStringLiteral("%1 ms (worst of %2: %3 ms)")
                  .arg(cpu, 0, 'f', 2)
                  .arg(kRuns)
                  .arg(*std::max_element(writerCpu.begin(), writerCpu.end()), 0, 'f', 2),
              QString(), QStringLiteral("under 20 ms"), verdict(cpu < 20.0));
}

// 90 days on a busy basestation: a span of recording each day, 2,000 callsigns coming and going
// (1,000,000 arrivals and departures, as stays), a member count every minute.
void generateHistory(const QString &path)
{
    {
        // The store sets up the file for the inserts below. The inner block destroys it before the
        // second connection opens the same file.
        HistoryStore store(path, QStringLiteral("schema"));
        if (!store.open())
            qFatal("cannot make %s", qPrintable(path));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(path));
    // The fixed seed gives the same random sequence in every run of the benchmark.
    std::mt19937 random(29);
    // The times written here are whole seconds, while the queries further down pass milliseconds.
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    const qint64 start = now - qint64(kDays) * 24 * 3600;
    // One transaction for all rows. Otherwise SQLite would commit each of the more than half a
    // million inserts on its own.
    db.transaction();
    QSqlQuery query(db);
    query.exec(
        QStringLiteral("INSERT INTO basestations(id, name) VALUES(1, '%1')").arg(kBasestation));
    query.prepare(QStringLiteral("INSERT INTO callsigns(id, name) VALUES(?, ?)"));
    for (int i = 0; i < 2000; ++i) {
        // Ids start at 1 and end at 2000, the range from which the stays draw their callsigns;
        // member-0 has id 1.
        query.addBindValue(i + 1);
        query.addBindValue(QStringLiteral("member-%1").arg(i));
        query.exec();
    }
    query.prepare(QStringLiteral("INSERT INTO channels(id, name) VALUES(?, ?)"));
    for (int i = 0; i < 1000; ++i) {
        query.addBindValue(i + 1);
        query.addBindValue(QStringLiteral("/channel %1").arg(i));
        query.exec();
    }
    query.prepare(QStringLiteral("INSERT INTO spans(id, basestation, started, last) "
                                 "VALUES(?, 1, ?, ?)"));
    for (int day = 0; day <= kDays; ++day) {
        query.addBindValue(day + 1);
        query.addBindValue(start + qint64(day) * 24 * 3600);
        // A span ends one second before the next begins. Day 90 begins exactly at now, so its row
        // is cut to zero length.
        query.addBindValue(std::min(now, start + qint64(day + 1) * 24 * 3600 - 1));
        query.exec();
    }
    // Half a million stays: an arrival and a departure each.
    constexpr qint64 stays = kEvents / 2;
    // The step is in milliseconds to keep the fraction: 7,776,000 s over 500,000 stays is 15,552
    // ms. Whole seconds would make it 15 and end the stays after about 87 days.
    const qint64 step = (now - start) * 1000 / stays;
    std::uniform_int_distribution<int> callsign(1, 2000);
    std::uniform_int_distribution<int> channel(1, 1000);
    std::uniform_int_distribution<int> length(60, 3 * 3600);
    query.prepare(QStringLiteral("INSERT INTO stays(span, callsign, channel, since, until, how) "
                                 "VALUES(?, ?, ?, ?, ?, 5)"));
    for (qint64 i = 0; i < stays; ++i) {
        const qint64 since = start + i * step / 1000;
        const qint64 day = (since - start) / (24 * 3600);
        // No stay outlasts the span of its day. One that begins 82,800 s into a day and draws
        // 10,800 s would end at 93,600, and is cut to 86,399.
        const qint64 dayEnd = std::min(now, start + (day + 1) * 24 * 3600 - 1);
        query.bindValue(0, day + 1);
        query.bindValue(1, callsign(random));
        query.bindValue(2, channel(random));
        query.bindValue(3, since);
        query.bindValue(4, std::min(dayEnd, since + length(random)));
        query.exec();
    }
    query.prepare(QStringLiteral("INSERT INTO counts(span, time, members) VALUES(?, ?, ?)"));
    // One row a minute makes 129,600 rows over the 90 days. The span id follows from the day, as
    // for the stays.
    for (qint64 time = start; time < now; time += 60) {
        query.addBindValue((time - start) / (24 * 3600) + 1);
        query.addBindValue(time);
        query.addBindValue(15000 + int(random() % 5000));
        query.exec();
    }
    db.commit();
    db.close();
    // The handle is emptied first, because Qt warns when a connection is removed while a
    // QSqlDatabase object still refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

void openActivity(const QString &folder)
{
    const QString path = folder + QStringLiteral("/history.sqlite");
    generateHistory(path);
    const QString input = QStringLiteral(
        "90 days, 1,000,000 arrivals and departures (500,000 stays), a count every minute");

    std::vector<double> shown;
    std::vector<double> answered;
    for (int i = 0; i < kRuns; ++i) {
        // Each run gets a new history and window, so no run profits from what an earlier window
        // had loaded. The window is declared second and so is destroyed before the history it
        // points to.
        History history(path);
        ActivityWindow window;
        window.setHistory(&history);
        window.setKeeping(true);
        window.setBasestation(kBasestation);
        // Selects another callsign each time, member-0, member-7 and so on to member-70, all of
        // which exist in the generated data.
        window.setSelectedMember(QStringLiteral("member-%1").arg(i * 7));
        QEventLoop loop;
        QObject::connect(&window, &ActivityWindow::reloaded, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        window.show();
        // Handles the events that showing the window has queued, so the first figure covers more
        // than the call to show.
        QApplication::processEvents();
        shown.push_back(double(timer.nsecsElapsed()) / 1e6);
        loop.exec();
        // The timer has run on since before show, so this figure includes the one above.
        answered.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    printNote(QStringLiteral("Activity... to the window shown"), input,
              QStringLiteral("%1 ms (everything in it: %2 ms)")
                  .arg(middleOf(shown), 0, 'f', 1)
                  .arg(middleOf(answered), 0, 'f', 1),
              QString(), QStringLiteral("within 200 ms"), verdict(middleOf(shown) < 200.0));

    HistoryStore store(path, QStringLiteral("strip"));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int member = 0;
    // The warm-up call also advances member, so the 11 measured calls ask for member-1 to
    // member-11 and none repeats a query.
    const double strip = medianMs(kRuns, [&] {
        const auto answer = store.weekStrip(kBasestation, QStringLiteral("member-%1").arg(member++),
                                            now - 30LL * 24 * 3600 * 1000, now);
        if (!answer)
            qFatal("%s", qPrintable(answer.error()));
    });
    printNote(QStringLiteral("week strip of one callsign"), input,
              QStringLiteral("%1 ms").arg(strip, 0, 'f', 2), QString(),
              QStringLiteral("within 50 ms"), verdict(strip < 50.0));
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform must be set before QApplication is constructed, which reads it. A value already
    // in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    // The history goes to the temporary folder, not the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
    QApplication app(argc, argv);
    recordUpdates(folder.path());
    openActivity(folder.path());
    return 0;
}
