// SPDX-License-Identifier: GPL-3.0-or-later
// What the history costs in the file and on its thread: a day of reports of a busy basestation
// (the file's size), the first report of the largest one and a later update (the writer's CPU
// time), and deleting an expired day (the longest slice, and the longest wait of a query asked
// meanwhile).
#include <algorithm>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "bench/BenchSupport.h"
#include "core/history/History.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryStore.h"

namespace {

// Feeds reports made in memory straight to the recorder and store, with no window or network
// between. Report times are counted from kStart instead of read from a clock, so two days of
// updates run as fast as they can be written. The file recorded at 1% is also the input of the
// prune part: sizePerDay hands its path back to main, and pruneDay works on copies of it. Any
// failure of the store ends the program through qFatal.
constexpr int kMembers = 20000;
constexpr int kPerChannel = 20;
constexpr int kPool = 100000;
constexpr qint64 kStepMs = 30 * 1000;
// 86,400,000 ms over 30,000 ms makes 2,880 reports a day.
constexpr int kReportsPerDay = 24 * 3600 * 1000 / int(kStepMs);
const QString kBasestation = QStringLiteral("busy.example");
// Monday 7 December 2026, 00:00 UTC.
constexpr qint64 kStart = 1796601600000;

qint64 fileBytes(const QString &path)
{
    // In its write-ahead mode SQLite keeps recent writes in the -wal file, so both sizes count. A
    // missing file adds 0.
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// A basestation of kMembers in channels of kPerChannel, where every step a share of the members
// changes: a third leave, as many come (from the kPool callsigns who use the basestation), and a
// third move to another channel.
class Crowd
{
public:
    // 1% of 20,000 members is 200 changes a step, and 5% is 1,000.
    explicit Crowd(int changedPercent) : m_changed(kMembers * changedPercent / 100)
    {
        // Callsigns fill the channels in order, so callsign 45 starts in channel 2. The other
        // 80,000 callsigns start away.
        for (int i = 0; i < kMembers; ++i)
            m_on.push_back({i, i / kPerChannel});
        for (int i = kMembers; i < kPool; ++i)
            m_away.push_back(i);
    }

    ChannelList report() const
    {
        // One channel more than the members need: 1,001, the last of them empty until someone
        // moves there.
        ChannelList channels(kMembers / kPerChannel + 1);
        for (qsizetype c = 0; c < channels.size(); ++c)
            channels[c].name = "/channel " + QByteArray::number(c);
        for (const Member &member : m_on)
            channels[member.channel].members.append("member-" +
                                                    QByteArray::number(member.callsign));
        return channels;
    }

    void step()
    {
        std::uniform_int_distribution<size_t> pick(0, m_on.size() - 1);
        // Both ends are included, so the spare last channel can be drawn too.
        std::uniform_int_distribution<int> channel(0, kMembers / kPerChannel);
        // For 200 changes a third is 66: 66 leave, 66 come, and the loop at the end moves the
        // remaining 68.
        const int third = m_changed / 3;
        for (int i = 0; i < third; ++i) {
            // One leaves, one of those away comes.
            const size_t gone = pick(m_random);
            std::uniform_int_distribution<size_t> back(0, m_away.size() - 1);
            const size_t comes = back(m_random);
            // Swapping keeps both lists at their size and every callsign in exactly one of them,
            // so the range of pick stays valid for the whole step.
            std::swap(m_on[gone].callsign, m_away[comes]);
            m_on[gone].channel = channel(m_random);
        }
        // A draw may hit the same member twice or the channel the member is already in, so this is
        // the largest number of moves, not an exact one.
        for (int i = 0; i < m_changed - 2 * third; ++i)
            m_on[pick(m_random)].channel = channel(m_random);
    }

private:
    struct Member
    {
        // The number in the name, as in member-45; the channel beside it is an index into the list
        // that report makes.
        int callsign;
        int channel;
    };
    int m_changed;
    std::vector<Member> m_on;
    std::vector<int> m_away;
    // Seeded with a constant, so every run of the benchmark sees the same comings and goings.
    std::mt19937 m_random{7};
};

// Records two days of reports; returns the file's growth on the second day (the first holds the
// names and everyone there at the start) and the writer's CPU time per update, in ms.
std::vector<double> recordDay(const QString &path, int changedPercent, qint64 &dayBytes)
{
    HistoryStore store(path, QStringLiteral("bench"));
    HistoryRecorder recorder;
    Crowd crowd(changedPercent);
    std::vector<double> cpu;
    qint64 firstDay = 0;
    for (int i = 0; i < 2 * kReportsPerDay; ++i) {
        // The second day begins here, at report 2,880. The log is checkpointed first, so that
        // writes of the first day still in it do not blur the size taken as the baseline.
        if (i == kReportsPerDay) {
            if (!store.prune(0))
                qFatal("cannot checkpoint");
            firstDay = fileBytes(path);
        }
        // Built before the CPU clock is read, so making up the crowd's report is not charged to
        // the writer.
        const ChannelList report = crowd.report();
        const double before = threadCpuTimeMs();
        const auto written =
            store.write(recorder.record(kBasestation, report, kStart + i * kStepMs));
        if (!written)
            qFatal("%s", qPrintable(written.error()));
        // The first report is left out because it records everyone at once; firstReport measures
        // that case. 5,759 figures remain.
        if (i > 0)
            cpu.push_back(threadCpuTimeMs() - before);
        crowd.step();
    }
    // The log is checkpointed into the file, as a prune or the program's end does.
    if (!store.prune(0))
        qFatal("cannot checkpoint");
    dayBytes = fileBytes(path) - firstDay;
    return cpu;
}

void sizePerDay(const QString &folder, int changedPercent, double targetMiB,
                QString *dayFile = nullptr)
{
    // The percentage in the name keeps the files of the two calls apart.
    const QString path = folder + QStringLiteral("/day-%1.sqlite").arg(changedPercent);
    qint64 dayBytes = 0;
    const std::vector<double> cpu = recordDay(path, changedPercent, dayBytes);
    const double mib = double(dayBytes) / (1024.0 * 1024.0);
    const QString input = QStringLiteral("20,000 members, %1% changed every 30 s (a third leave, "
                                         "a third come from 100,000 callsigns, a third move), "
                                         "the second day of reports")
                              .arg(changedPercent);
    printNote(QStringLiteral("history size per day"), input,
              QStringLiteral("%1 MiB").arg(mib, 0, 'f', 1), QString(),
              QStringLiteral("at most %1 MiB").arg(targetMiB), verdict(mib <= targetMiB));
    // The CPU row is printed for the busier crowd alone; the 1% run gives just its size.
    if (changedPercent == 5) {
        const double update = middleOf(cpu);
        printNote(QStringLiteral("recording a later update, CPU time on the writer thread"),
                  QStringLiteral("20,000 members, 5% changed"),
                  QStringLiteral("%1 ms (worst of %2: %3 ms)")
                      .arg(update, 0, 'f', 2)
                      .arg(cpu.size())
                      .arg(*std::max_element(cpu.begin(), cpu.end()), 0, 'f', 2),
                  QString(), QStringLiteral("at most 20 ms"), verdict(update <= 20.0));
    }
    if (dayFile)
        *dayFile = path;
}

void firstReport(const QString &folder)
{
    ChannelList report(50000);
    for (int c = 0; c < 50000; ++c) {
        report[c].name = "/channel " + QByteArray::number(c);
        // c * 18 + m gives each member its own number, from 0 to 899,999, so no callsign occurs
        // twice.
        for (int m = 0; m < 18; ++m)
            report[c].members.append("member-" + QByteArray::number(c * 18 + m));
    }
    std::vector<double> cpu;
    for (int run = 0; run < 3; ++run) {
        const QString path = folder + QStringLiteral("/first-%1.sqlite").arg(run);
        HistoryStore store(path, QStringLiteral("first"));
        // Opened before the CPU clock is read, so setting up the file is not part of the figure.
        if (!store.open())
            qFatal("cannot open");
        // A new recorder and a new file for each run, so that the report is the first one every
        // time.
        HistoryRecorder recorder;
        const double before = threadCpuTimeMs();
        if (!store.write(recorder.record(kBasestation, report, kStart)))
            qFatal("cannot write");
        cpu.push_back(threadCpuTimeMs() - before);
    }
    const double first = middleOf(cpu) / 1000.0;
    printNote(QStringLiteral("first report recorded"),
              QStringLiteral("50000 x 18, 900,000 members, a new file"),
              QStringLiteral("%1 s of writer CPU").arg(first, 0, 'f', 2), QString(),
              QStringLiteral("at most 1 s"), verdict(first <= 1.0));
}

void pruneDay(const QString &folder, const QString &dayFile)
{
    const QString input = QStringLiteral("a day of 20,000 members at 1% changed, 90 days later");
    const qint64 later = kStart + 91LL * 24 * 3600 * 1000;
    // For a KeepDays of 90 the cut falls one day after kStart, between the two recorded days, so
    // the first expires and the second stays.
    const qint64 cut = later - qint64(HistoryStore::KeepDays) * 24 * 3600 * 1000;

    // The slices on their own.
    const QString slices = folder + QStringLiteral("/prune-slices.sqlite");
    // Pruning deletes rows, so each part works on a copy of its own. Copying the main file is
    // enough, because recordDay has checkpointed the log into it.
    QFile::copy(dayFile, slices);
    std::vector<double> sliceMs;
    {
        // The block closes the store before the size of the file is taken for the row below.
        HistoryStore store(slices, QStringLiteral("slices"));
        for (bool more = true; more;) {
            QElapsedTimer timer;
            timer.start();
            // The answer is true while more is left to delete. The last call, which returns false,
            // is timed as well.
            const Result<bool> answer = store.pruneSlice(cut);
            sliceMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!answer)
                qFatal("%s", qPrintable(answer.error()));
            more = *answer;
        }
    }
    const double longest = *std::max_element(sliceMs.begin(), sliceMs.end());
    printNote(QStringLiteral("prune one day of 90, the longest slice on the writer thread"), input,
              QStringLiteral("%1 ms (%2 slices, median %3 ms; the file %4 MiB after)")
                  .arg(longest, 0, 'f', 1)
                  .arg(sliceMs.size())
                  .arg(middleOf(sliceMs), 0, 'f', 1)
                  .arg(double(fileBytes(slices)) / (1024.0 * 1024.0), 0, 'f', 2),
              QString(), QStringLiteral("under 20 ms"), verdict(longest < 20.0));

    // Queries the Activity window asks while the history prunes on its own thread.
    const QString asked = folder + QStringLiteral("/prune-asked.sqlite");
    QFile::copy(dayFile, asked);
    History history(asked);
    // Moves the history's clock 91 days on, so that it takes the recorded day as expired.
    history.setClock([later] { return later; });
    bool pruned = false;
    QObject::connect(&history, &History::pruned, [&pruned] { pruned = true; });
    std::vector<double> waits;
    int member = 0;
    while (!pruned) {
        QElapsedTimer timer;
        timer.start();
        bool answered = false;
        // 37 shares no factor with 20,000, so the queries go through member-0, member-37,
        // member-74 and so on, with no repeat in the first 20,000.
        const QString callsign = QStringLiteral("member-%1").arg(member++ * 37 % kMembers);
        history.ask<LastSeen>(
            &history,
            [callsign, later](HistoryStore &store) {
                return store.lastSeen(kBasestation, callsign, later);
            },
            [&answered](const Result<LastSeen> &) { answered = true; });
        // Sleeps until an event arrives instead of spinning. The loop cannot be left before the
        // answer is in, so the callback's reference to answered stays valid.
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The time runs from asking to the answer's arrival here, so it includes any wait behind a
        // slice in progress.
        waits.push_back(double(timer.nsecsElapsed()) / 1e6);
        // A pause between queries, so that they do not keep the history's thread busy without a
        // break while it prunes.
        QThread::msleep(5);
    }
    const double wait = *std::max_element(waits.begin(), waits.end());
    printNote(QStringLiteral("Activity query during a prune, its longest wait"), input,
              QStringLiteral("%1 ms (%2 queries)").arg(wait, 0, 'f', 1).arg(waits.size()),
              QString(), QStringLiteral("under 50 ms"), verdict(wait < 50.0));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // "first" or "prune" runs only that part (a prune needs a day recorded at 1% first).
    const QStringList parts = app.arguments().mid(1);
    auto wanted = [&parts](const char *part) {
        return parts.isEmpty() || parts.contains(QLatin1String(part));
    };
    QTemporaryDir folder;
    QString dayFile;
    // Asking for "prune" alone still records the 1% day, since pruneDay needs its file; the size
    // row is then printed too.
    if (wanted("size") || wanted("prune"))
        sizePerDay(folder.path(), 1, 16, &dayFile);
    if (wanted("size"))
        sizePerDay(folder.path(), 5, 80);
    if (wanted("first"))
        firstReport(folder.path());
    if (wanted("prune"))
        pruneDay(folder.path(), dayFile);
    return 0;
}
