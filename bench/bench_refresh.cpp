// SPDX-License-Identifier: GPL-3.0-or-later
// A full refresh of the main window against the simulator over loopback, beside fetching the
// same bytes and building the same tree nodes without processing events; the longest gap
// between event-loop turns during a refresh, also of one channel of 20,000 members; resident
// memory after one, ten and twenty refreshes; the program's end when its window closes during a
// refresh that waits on a silent basestation. Beside the tree's own floor, the work no correct
// program avoids: fetching, parsing and ordering the names, with no tree at all. The gaps also
// with a watch list of 500 callsigns and for the largest report the size limit admits, where a
// keystroke in the filter is timed too; resident memory after one refresh beside the program's
// own at start-up.
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "bench/BenchSupport.h"
#include "bench/SimulatorThread.h"
#include "core/basestation/LiveReport.h"
#include "gui/MainWindow.h"
#include "gui/channeltree/ChannelTreeModel.h"
#include "gui/channeltree/TreeIcons.h"
#include "tools/BasestationSimulator.h"

namespace {

constexpr int kChannels = 1000;
constexpr int kMembers = 20;
constexpr int kRuns = 11;

// The basestation as a process of its own, as it is in use: for the memory figures, so that
// the simulator's allocations do not count as the window's.
class SimulatorProcess
{
public:
    SimulatorProcess(int channels, int members)
    {
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral(TARNBY_SIMULATOR),
                        {QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--channels"), QString::number(channels),
                         QStringLiteral("--members"), QString::number(members)});
        QByteArray said;
        while (!said.contains('\n') && m_process.waitForReadyRead(20000))
            said += m_process.readAllStandardOutput();
        m_port = said.mid(said.lastIndexOf(':') + 1).trimmed().toUShort();
        if (m_port == 0)
            qFatal("simulator process: no port");
    }
    ~SimulatorProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

QByteArray fetch(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        qFatal("floor: no connection");
    socket.write("GET /?opts=-L-R HTTP/1.0\r\n\r\n");
    QByteArray bytes;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        bytes += socket.readAll();
    bytes += socket.readAll();
    return bytes;
}

struct Channel
{
    QString name;
    QStringList members;
};

QList<Channel> channelsOf(const BasestationSimulator &simulator)
{
    QList<Channel> channels;
    for (const QByteArray &line : reportLines(simulator.statusReport())) {
        if (line.startsWith("channel \""))
            channels.append({QString::fromLatin1(line.mid(9).chopped(1)), {}});
        else if (line.startsWith("member \""))
            channels.last().members.append(QString::fromLatin1(line.mid(8).chopped(1)));
    }
    return channels;
}

void buildNodes(QTreeWidget &tree, const QList<Channel> &channels)
{
    const TreeIcons images;
    const QIcon channelIcon = images.channel();
    const QIcon memberIcon = images.member();
    for (const Channel &channel : channels) {
        auto *channelNode = new QTreeWidgetItem(QStringList{channel.name});
        channelNode->setIcon(0, channelIcon);
        tree.addTopLevelItem(channelNode);
        for (const QString &member : channel.members) {
            auto *memberNode = new QTreeWidgetItem(QStringList{member});
            memberNode->setIcon(0, memberIcon);
            channelNode->addChild(memberNode);
        }
    }
}

// The names of a report in the tree's order, by the same collator, with no tree: the channels,
// and each channel's members.
qsizetype orderNames(const ChannelList &channels)
{
    const QCollator &collator = ChannelTreeModel::collator();
    const auto ordered = [&collator](const QList<QByteArray> &names) {
        std::vector<std::pair<QCollatorSortKey, qsizetype>> keys;
        keys.reserve(std::size_t(names.size()));
        for (qsizetype i = 0; i < names.size(); ++i)
            keys.emplace_back(collator.sortKey(ChannelTreeModel::textFromWire(names.at(i))), i);
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        return qsizetype(keys.size());
    };
    QList<QByteArray> channelNames;
    channelNames.reserve(channels.size());
    qsizetype count = 0;
    for (const ChannelEntry &channel : channels) {
        channelNames.append(channel.name);
        count += ordered(channel.members);
    }
    return count + ordered(channelNames);
}

// The child of the memory figures: the window's resident memory once its first refresh, from
// the basestation at the port, has ended and the old nodes are gone.
int memoryChild(const QString &settingsPath, quint16 port)
{
    MainWindow window(settingsPath);
    window.setBasestationPort(port);
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("%lld\n", static_cast<long long>(residentKiB()));
    return 0;
}

qint64 childResidentKiB(const QString &settingsPath, quint16 port)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory-child"), settingsPath, QString::number(port)});
    if (!child.waitForFinished(60000))
        qFatal("memory: the child did not end");
    return child.readAllStandardOutput().trimmed().toLongLong();
}

// What the program's heap holds in allocations, apart from what the allocator keeps free.
qint64 heapInUseKiB()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

// The child: a window whose refresh waits on the silent basestation at the port, closed after
// a while as the user would close it; the program then ends as main() ends it.
int closeChild(QApplication &app, const QString &settingsPath, quint16 port)
{
    MainWindow window(settingsPath);
    window.setBasestationPort(port);
    window.show();
    QTimer::singleShot(300, &window, [&window] {
        if (!window.isRefreshing())
            qFatal("close: no refresh running");
        std::printf("closing\n");
        std::fflush(stdout);
        window.close();
    });
    return app.exec();
}

struct CloseRun
{
    double ms;
    bool cleanExit;
};

// From the child's word that it closes its window to the end of its process.
CloseRun closeDuringRefresh(const QString &settingsPath, quint16 silentPort)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--close-child"), settingsPath, QString::number(silentPort)});
    QByteArray output;
    while (!output.contains("closing\n") && child.waitForReadyRead(20000))
        output += child.readAllStandardOutput();
    QElapsedTimer timer;
    timer.start();
    if (!output.contains("closing\n") || !child.waitForFinished(20000))
        qFatal("close: the child did not end");
    return {double(timer.nsecsElapsed()) / 1e6,
            child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0};
}

void gapNote(
    const QString &input, const std::vector<double> &gaps, const std::vector<double> &cpuGaps,
    const QString &step = QStringLiteral("longest gap between event-loop turns in a refresh"))
{
    const double gap = middleOf(gaps);
    const double worst = *std::max_element(gaps.begin(), gaps.end());
    printNote(step, input,
              QStringLiteral("%1 ms (worst of %2: %3 ms; in CPU time %4 ms)")
                  .arg(gap, 0, 'f', 1)
                  .arg(gaps.size())
                  .arg(worst, 0, 'f', 1)
                  .arg(middleOf(cpuGaps), 0, 'f', 1),
              QString(), QStringLiteral("under 16 ms"), verdict(gap < 16));
}

constexpr int kLargestChannels = 50000;
constexpr int kLargestMembers = 18;

struct LargestFigures
{
    qsizetype bytes = 0;
    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    std::vector<double> filterGaps;
    std::vector<double> filterCpuGaps;
};

// The largest report, and keystrokes in the filter on it.
LargestFigures measureLargest(MainWindow &window, const std::function<void(int)> &refresh,
                              TurnGapMeter &meter)
{
    LargestFigures figures;
    const QByteArray report = largestReport(kLargestChannels, kLargestMembers);
    figures.bytes = report.size();
    if (figures.bytes >= 16 * 1024 * 1024)
        qFatal("largest report: %lld bytes", static_cast<long long>(figures.bytes));
    SimulatorThread largest([&report] {
        auto *simulator = new BasestationSimulator();
        simulator->setStatusReports({report});
        return simulator;
    });
    window.setBasestationPort(largest.port());
    for (int i = 0; i < 5; ++i) {
        meter.start();
        refresh(kLargestChannels);
        figures.gaps.push_back(meter.stopMs());
        figures.cpuGaps.push_back(meter.longestCpuMs());
    }
    auto *filterAction = window.findChild<QAction *>(QStringLiteral("filterAction"));
    auto *filterEdit = window.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    if (!filterAction || !filterEdit)
        qFatal("filter: no field");
    filterAction->trigger();
    const auto keystroke = [&](const std::function<void()> &key) {
        meter.start();
        QTimer::singleShot(0, &window, key);
        QEventLoop settle;
        QTimer::singleShot(1500, &settle, &QEventLoop::quit);
        settle.exec();
        figures.filterGaps.push_back(meter.stopMs());
        figures.filterCpuGaps.push_back(meter.longestCpuMs());
    };
    for (int i = 0; i < 3; ++i) {
        keystroke([filterEdit] { filterEdit->insert(QStringLiteral("k7")); });
        keystroke([filterEdit] { filterEdit->backspace(); });
        keystroke([filterEdit] { filterEdit->backspace(); });
        filterAction->trigger();
    }
    return figures;
}

void printLargest(const LargestFigures &figures)
{
    const QString input = QStringLiteral("%1 x %2, %3 MiB, over loopback, offscreen")
                              .arg(kLargestChannels)
                              .arg(kLargestMembers)
                              .arg(double(figures.bytes) / (1024 * 1024), 0, 'f', 1);
    gapNote(input, figures.gaps, figures.cpuGaps);
    gapNote(input, figures.filterGaps, figures.filterCpuGaps,
            QStringLiteral("longest gap between event-loop turns after a keystroke in the filter"));
}

// With TARNBY_SLOW_EVENTS_MS set, every event that keeps the UI thread longer than that is
// told on stderr: what turn of the event loop a gap is.
class SlowEventProbe final : public QApplication
{
public:
    SlowEventProbe(int &argc, char **argv)
        : QApplication(argc, argv), m_limitMs(qEnvironmentVariableIntValue("TARNBY_SLOW_EVENTS_MS"))
    {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_limitMs <= 0 || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuTimeMs();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const qint64 ms = timer.elapsed();
        --m_depth;
        if (ms >= m_limitMs)
            std::fprintf(stderr, "slow event: %lld ms (CPU %.1f ms), type %d, to %s \"%s\"\n",
                         static_cast<long long>(ms), threadCpuTimeMs() - cpu, type,
                         receiver->metaObject()->className(), qPrintable(receiver->objectName()));
        return result;
    }

private:
    int m_limitMs = 0;
    int m_depth = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SlowEventProbe app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("--close-child"))
        return closeChild(app, arguments[2], arguments[3].toUShort());
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("--memory-child"))
        return memoryChild(arguments[2], arguments[3].toUShort());

    SimulatorThread simulator(kChannels, kMembers);
    const QByteArray reportBytes = simulator.simulator().statusReport();
    const QList<Channel> channels = channelsOf(simulator.simulator());

    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    QFile(settingsPath).open(QIODevice::WriteOnly);

    auto memorySimulator = std::make_unique<SimulatorProcess>(kChannels, kMembers);
    MainWindow window(settingsPath);
    window.setBasestationPort(memorySimulator->port());
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    auto *tree = window.findChild<QAbstractItemView *>(QStringLiteral("channelTree"));

    const auto refresh = [&](int channelCount) {
        window.startRefresh(QStringLiteral("127.0.0.1"));
        loop.exec();
        if (tree->model()->rowCount() != channelCount)
            qFatal("refresh: %d channels", tree->model()->rowCount());
    };

    // The first showing starts the first refresh.
    window.show();
    loop.exec();
    if (tree->model()->rowCount() != kChannels)
        qFatal("first refresh: %d channels", tree->model()->rowCount());
    // The previous tree is deleted off the UI thread, on a thread of its own: memory is read once
    // that is done.
    const auto settledKiB = [] {
        QEventLoop idle;
        QTimer::singleShot(200, &idle, &QEventLoop::quit);
        idle.exec();
        return residentKiB();
    };
    // "--only N": N more refreshes, each with the resident memory after it and the bytes the
    // heap has in use, for a profiler.
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--only")) {
        for (int i = 0; i <= arguments[2].toInt(); ++i) {
            if (i > 0)
                refresh(kChannels);
            const qint64 resident = settledKiB();
            std::printf("refresh %d: %lld KiB resident, %lld KiB in use on the heap\n", i + 1,
                        static_cast<long long>(resident), static_cast<long long>(heapInUseKiB()));
        }
        return 0;
    }

    TurnGapMeter meter;
    // "--largest": the largest report's figures alone.
    if (arguments.size() == 2 && arguments[1] == QStringLiteral("--largest")) {
        printLargest(measureLargest(window, refresh, meter));
        return 0;
    }

    const qint64 afterOne = settledKiB();
    const qint64 heapAfterOne = heapInUseKiB();
    for (int i = 1; i < 10; ++i)
        refresh(kChannels);
    const qint64 afterTen = settledKiB();
    const qint64 heapAfterTen = heapInUseKiB();
    // Ten more tell a leak, which keeps growing, from the allocator's settling, which stops.
    for (int i = 0; i < 10; ++i)
        refresh(kChannels);
    const qint64 afterTwenty = settledKiB();
    const qint64 heapAfterTwenty = heapInUseKiB();
    // The program's own figure at start-up: the same window, its first refresh refused.
    qint64 startupKiB = 0;
    qint64 oneRefreshKiB = 0;
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 refusing = closed.serverPort();
        closed.close();
        std::vector<double> startup;
        std::vector<double> oneRefresh;
        for (int i = 0; i < 3; ++i) {
            startup.push_back(double(childResidentKiB(settingsPath, refusing)));
            oneRefresh.push_back(double(childResidentKiB(settingsPath, memorySimulator->port())));
        }
        startupKiB = qint64(middleOf(startup));
        oneRefreshKiB = qint64(middleOf(oneRefresh));
    }
    // The timings take the simulator in a thread, as the floors do.
    window.setBasestationPort(simulator.port());
    memorySimulator.reset();

    std::vector<double> gaps;
    std::vector<double> cpuGaps;
    for (int i = 0; i < kRuns; ++i) {
        meter.start();
        refresh(kChannels);
        gaps.push_back(meter.stopMs());
        cpuGaps.push_back(meter.longestCpuMs());
    }

    QTreeWidget floorTree;
    floorTree.resize(tree->size());
    floorTree.show();
    std::vector<double> refreshTimes;
    std::vector<double> floorTimes;
    std::vector<double> namesFloorTimes;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer namesTimer;
        namesTimer.start();
        const LiveReport report =
            fetchLiveReport(QStringLiteral("127.0.0.1"), 10000, simulator.port());
        if (!report.ok || orderNames(report.channels) != kChannels * (kMembers + 1))
            qFatal("floor: the report is not whole");
        namesFloorTimes.push_back(double(namesTimer.nsecsElapsed()) / 1e6);

        QElapsedTimer timer;
        timer.start();
        refresh(kChannels);
        refreshTimes.push_back(double(timer.nsecsElapsed()) / 1e6);

        floorTree.clear();
        QCoreApplication::processEvents();
        timer.start();
        if (fetch(simulator.port()).size() != reportBytes.size())
            qFatal("floor: short fetch");
        buildNodes(floorTree, channels);
        floorTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    floorTree.clear();

    // One channel as large as the whole report.
    std::vector<double> bigChannelGaps;
    std::vector<double> bigChannelCpuGaps;
    {
        SimulatorThread bigChannel(1, kChannels * kMembers);
        window.setBasestationPort(bigChannel.port());
        for (int i = 0; i < kRuns; ++i) {
            meter.start();
            refresh(1);
            bigChannelGaps.push_back(meter.stopMs());
            bigChannelCpuGaps.push_back(meter.longestCpuMs());
        }
    }

    // A watch list of 500 callsigns, half of them on the basestation.
    std::vector<double> watchGaps;
    std::vector<double> watchCpuGaps;
    {
        const QString watchPath = folder.filePath(QStringLiteral("watching.ini"));
        QFile file(watchPath);
        file.open(QIODevice::WriteOnly);
        QByteArray watchList = "[watch]\n";
        for (int i = 0; i < 500; ++i)
            watchList += "w" + QByteArray::number(i) + "=Player" +
                         QByteArray::number(i % 2 ? i * 37 : 1000000 + i) + "\n";
        file.write(watchList);
        file.close();
        MainWindow watching(watchPath);
        watching.setBasestationPort(simulator.port());
        QObject::connect(&watching, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
        watching.show();
        loop.exec();
        for (int i = 0; i < kRuns; ++i) {
            meter.start();
            watching.startRefresh(QStringLiteral("127.0.0.1"));
            loop.exec();
            watchGaps.push_back(meter.stopMs());
            watchCpuGaps.push_back(meter.longestCpuMs());
        }
    }

    const LargestFigures largest = measureLargest(window, refresh, meter);
    window.setBasestationPort(simulator.port());

    // A basestation that takes the request and never answers; the kernel takes the
    // connections, so this thread need not run an event loop for them.
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost, 0))
        qFatal("close: no port");
    std::vector<double> closeTimes;
    bool cleanExits = true;
    for (int i = 0; i < 5; ++i) {
        const CloseRun run = closeDuringRefresh(settingsPath, silent.serverPort());
        closeTimes.push_back(run.ms);
        cleanExits = cleanExits && run.cleanExit;
        while (silent.hasPendingConnections())
            delete silent.nextPendingConnection();
    }

    const QString input =
        QStringLiteral("%1 x %2 over loopback, offscreen").arg(kChannels).arg(kMembers);
    printRow(QStringLiteral("full refresh (floor: fetch, parse and order the names)"), input,
             middleOf(refreshTimes), middleOf(namesFloorTimes), 2.5);
    printRow(QStringLiteral("full refresh (floor: fetch and a bare QTreeWidget)"), input,
             middleOf(refreshTimes), middleOf(floorTimes), 2.5);
    gapNote(input, gaps, cpuGaps);
    gapNote(QStringLiteral("1 x %1 over loopback, offscreen").arg(kChannels * kMembers),
            bigChannelGaps, bigChannelCpuGaps);
    gapNote(input + QStringLiteral(", 500 callsigns watched"), watchGaps, watchCpuGaps);
    printLargest(largest);
    printNote(QStringLiteral("resident memory after one refresh (floor: the program at start-up)"),
              input, QStringLiteral("%1 MiB").arg(oneRefreshKiB / 1024.0, 0, 'f', 1),
              QStringLiteral("%1 MiB (%2x)")
                  .arg(startupKiB / 1024.0, 0, 'f', 1)
                  .arg(double(oneRefreshKiB) / double(startupKiB), 0, 'f', 2),
              QStringLiteral("at most 1.3x"), verdict(oneRefreshKiB * 10 <= startupKiB * 13));
    printNote(
        QStringLiteral("resident memory after 1, 10 and 20 refreshes"), input,
        QStringLiteral("%1 MiB, %2 MiB, %3 MiB (in use on the heap: %4, %5, %6 MiB)")
            .arg(afterOne / 1024.0, 0, 'f', 1)
            .arg(afterTen / 1024.0, 0, 'f', 1)
            .arg(afterTwenty / 1024.0, 0, 'f', 1)
            .arg(heapAfterOne / 1024.0, 0, 'f', 2)
            .arg(heapAfterTen / 1024.0, 0, 'f', 2)
            .arg(heapAfterTwenty / 1024.0, 0, 'f', 2),
        QString(), QStringLiteral("no growth after the first (5% allowed)"),
        verdict(afterTen <= afterOne + afterOne / 20 && afterTwenty <= afterOne + afterOne / 20));
    const double closeMs = middleOf(closeTimes);
    printNote(QStringLiteral("close during a refresh to the end of the process"),
              QStringLiteral("silent basestation, offscreen"),
              QStringLiteral("%1 ms (worst of %2: %3 ms), status 0: %4")
                  .arg(closeMs, 0, 'f', 1)
                  .arg(closeTimes.size())
                  .arg(*std::max_element(closeTimes.begin(), closeTimes.end()), 0, 'f', 1)
                  .arg(cleanExits ? QStringLiteral("yes") : QStringLiteral("no")),
              QString(), QStringLiteral("within 300 ms, status 0"),
              verdict(closeMs <= 300 && cleanExits));
    return 0;
}
