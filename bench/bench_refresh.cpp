// A full refresh of the main window against the simulator over loopback, beside fetching the
// same bytes and building the same tree nodes without processing events; the longest gap
// between event-loop turns during a refresh; resident memory after one and ten refreshes.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include "bench/BenchSupport.h"
#include "gui/MainWindow.h"
#include "gui/TreeIcons.h"
#include "tools/BasestationSimulator.h"

namespace {

constexpr int kChannels = 1000;
constexpr int kMembers = 20;
constexpr int kRuns = 11;

// The simulator answers from a thread of its own, as a basestation would from its own process,
// so its work is not counted against the window's event loop.
class SimulatorThread
{
public:
    SimulatorThread()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_simulator = new BasestationSimulator(kChannels, kMembers);
                if (!m_simulator->listen(QHostAddress::LocalHost, 0))
                    qFatal("simulator: no port");
            },
            Qt::BlockingQueuedConnection);
    }
    ~SimulatorThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_simulator; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_simulator->port(); }
    const BasestationSimulator &simulator() const { return *m_simulator; }

private:
    QThread m_thread;
    QObject m_context;
    BasestationSimulator *m_simulator = nullptr;
};

// Records the longest time between two turns of the event loop while it runs: a zero-time
// timer fires once per turn, also inside the window's own processing of pending events.
class TurnGapMeter
{
public:
    TurnGapMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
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

    SimulatorThread simulator;
    const QByteArray reportBytes = simulator.simulator().statusReport();
    const QList<Channel> channels = channelsOf(simulator.simulator());

    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    QFile(settingsPath).open(QIODevice::WriteOnly);

    MainWindow window(settingsPath);
    window.setBasestationPort(simulator.port());
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::refreshFinished, &loop, &QEventLoop::quit);
    QTreeWidget *tree = window.findChild<QTreeWidget *>(QStringLiteral("channelTree"));

    const auto refresh = [&] {
        window.startRefresh(QStringLiteral("127.0.0.1"));
        loop.exec();
        if (tree->topLevelItemCount() != kChannels)
            qFatal("refresh: %d channels", int(tree->topLevelItemCount()));
    };

    // The first showing starts the first refresh.
    window.show();
    loop.exec();
    if (tree->topLevelItemCount() != kChannels)
        qFatal("first refresh: %d channels", int(tree->topLevelItemCount()));
    // "--only N": N more refreshes, each with the resident memory after it, for a profiler.
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--only")) {
        for (int i = 1; i <= arguments[2].toInt(); ++i) {
            refresh();
            std::printf("refresh %d: %lld KiB resident\n", i,
                        static_cast<long long>(residentKiB()));
        }
        return 0;
    }

    const qint64 afterOne = residentKiB();
    for (int i = 1; i < 10; ++i)
        refresh();
    const qint64 afterTen = residentKiB();
    // Ten more tell a leak, which keeps growing, from the allocator's settling, which stops.
    for (int i = 0; i < 10; ++i)
        refresh();
    const qint64 afterTwenty = residentKiB();

    std::vector<double> gaps;
    TurnGapMeter meter;
    for (int i = 0; i < kRuns; ++i) {
        meter.start();
        refresh();
        gaps.push_back(meter.stopMs());
    }

    QTreeWidget floorTree;
    floorTree.resize(tree->size());
    floorTree.show();
    std::vector<double> refreshTimes;
    std::vector<double> floorTimes;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        refresh();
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

    // What the window's per-member processing of pending events costs by itself.
    const double idleTurnsMs = medianMs(kRuns, [] {
        for (int i = 0; i < kChannels * kMembers; ++i)
            QCoreApplication::processEvents();
    });

    const QString input =
        QStringLiteral("%1 x %2 over loopback, offscreen").arg(kChannels).arg(kMembers);
    printRow(QStringLiteral("full refresh"), input, median(refreshTimes), median(floorTimes), 2.0);
    printNote(QStringLiteral("of which: processing pending events once per member"),
              QStringLiteral("%1 calls with nothing pending").arg(kChannels * kMembers),
              QStringLiteral("%1 ms").arg(idleTurnsMs, 0, 'f', 1), QString(), QString(), QString());
    const double gap = median(gaps);
    printNote(QStringLiteral("longest gap between event-loop turns in a refresh"), input,
              QStringLiteral("%1 ms (worst of %2: %3 ms)")
                  .arg(gap, 0, 'f', 1)
                  .arg(kRuns)
                  .arg(*std::max_element(gaps.begin(), gaps.end()), 0, 'f', 1),
              QString(), QStringLiteral("under 50 ms"), verdict(gap < 50));
    printNote(
        QStringLiteral("resident memory after 1, 10 and 20 refreshes"), input,
        QStringLiteral("%1 MiB, %2 MiB, %3 MiB")
            .arg(afterOne / 1024.0, 0, 'f', 1)
            .arg(afterTen / 1024.0, 0, 'f', 1)
            .arg(afterTwenty / 1024.0, 0, 'f', 1),
        QString(), QStringLiteral("no growth after the first (5% allowed)"),
        verdict(afterTen <= afterOne + afterOne / 20 && afterTwenty <= afterOne + afterOne / 20));
    return 0;
}
