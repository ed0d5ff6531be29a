// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/HttpResponseReader.h"
#include "core/basestation/MemberLookup.h"
#include "core/basestation/StatusReportWorker.h"
#include "tests/support/LoopbackBasestation.h"

using Behaviour = LoopbackBasestation::Behaviour;

namespace {

enum class Client
{
    Exchange,
    Worker,
    Lookup
};

constexpr int TimeLimitMs = 10000;
constexpr qint64 MemoryBudgetKiB = 100 * 1024;
// AddressSanitizer keeps freed memory in quarantine and adds shadow memory: resident size
// says nothing about the program there, so only the time limit is checked.
#if defined(__SANITIZE_ADDRESS__)
#define TARNBY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNBY_ASAN 1
#endif
#endif
#ifdef TARNBY_ASAN
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif

qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets each case measure its own peak; where the kernel refuses, peaks add up, which only
// makes the check stricter.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

QByteArray randomBytes(qsizetype size)
{
    QRandomGenerator generator(11);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace

class TestHostileBasestation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endsNeutral_data();
    void endsNeutral();
    void shortLinesUpToTheLimitAreReadWhole();

private:
    qint64 m_idleKiB = 0;
};

void TestHostileBasestation::initTestCase()
{
    // One harmless exchange first, so that what it loads once is part of the idle size.
    LoopbackBasestation server;
    server.setDefaultResponse("HTTP/1.0 200 OK\r\n\r\n");
    QVERIFY(httpGet("127.0.0.1", "/", {}, TimeLimitMs, server.port()).ok);
    m_idleKiB = statusKiB("VmRSS");
    QVERIFY(m_idleKiB > 0);
}

void TestHostileBasestation::endsNeutral_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<bool>("anyLinesReceived");

    const QByteArray entry = "name = \"Bob\", address = 1.2.3.4:5\r\n";
    const QByteArray valid = "HTTP/1.0 200 OK\r\nServer: b\r\n\r\n" + entry.repeated(10);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        Behaviour behaviour;
        QByteArray filler;
        bool anyLines = false;
    };
    const QList<Case> cases = {
        {"silence after accepting", {}, Behaviour::StaySilent, {}},
        {"one byte every 100 ms", valid, Behaviour::Trickle, {}},
        {"endless body", "HTTP/1.0 200 OK\r\n\r\n" + entry, Behaviour::Endless,
         entry.repeated(1000)},
        {"endless header part of short lines",
         {},
         Behaviour::Endless,
         QByteArray("a\r\n").repeated(20000)},
        {"one line of 10 MiB",
         QByteArray(10 * 1024 * 1024, 'x') + "\r\n\r\n" + entry,
         Behaviour::CloseAfterWriting,
         {}},
        {"body of one 10 MiB line",
         "HTTP/1.0 200 OK\r\n\r\n" + QByteArray(10 * 1024 * 1024, 'n'),
         Behaviour::CloseAfterWriting,
         {},
         true},
        // Random bytes hold empty lines too: what comes before the first one is a header part
        // of garbage lines, which the report parser reads as nothing.
        {"random binary", randomBytes(1024 * 1024), Behaviour::CloseAfterWriting, {}, true},
        {"random binary without end", {}, Behaviour::Endless, randomBytes(64 * 1024)},
        {"close in the middle of a line",
         "HTTP/1.0 200 OK\r\nServer: ba",
         Behaviour::CloseAfterWriting,
         {}},
        {"letters where the status code stands",
         "HTTP/1.0 2OO OK\r\n\r\n" + entry,
         Behaviour::CloseAfterWriting,
         {}},
        {"only an empty line", "\r\n", Behaviour::CloseAfterWriting, {}},
    };
    for (const Case &c : cases) {
        QTest::addRow("exchange, %s", c.name)
            << int(Client::Exchange) << c.bytes << int(c.behaviour) << c.filler << c.anyLines;
        QTest::addRow("worker, %s", c.name)
            << int(Client::Worker) << c.bytes << int(c.behaviour) << c.filler << c.anyLines;
        QTest::addRow("lookup, %s", c.name)
            << int(Client::Lookup) << c.bytes << int(c.behaviour) << c.filler << c.anyLines;
    }
}

void TestHostileBasestation::endsNeutral()
{
    QFETCH(int, client);
    QFETCH(QByteArray, bytes);
    QFETCH(int, behaviour);
    QFETCH(QByteArray, filler);
    QFETCH(bool, anyLinesReceived);

    LoopbackBasestation server;
    server.setDefaultResponse(bytes, Behaviour(behaviour));
    if (!filler.isEmpty())
        server.setEndlessFiller(filler);
    bytes = {};
    resetPeakMemory();

    QElapsedTimer clock;
    clock.start();
    switch (Client(client)) {
    case Client::Lookup: {
        const MemberAddress info =
            lookUpMemberAddress("Bob", "127.0.0.1", "/Lobby", TimeLimitMs, server.port());
        QCOMPARE(info.address, QStringLiteral("0.0.0.0"));
        QCOMPARE(info.port, 0);
        break;
    }
    case Client::Worker: {
        // The values come to this thread, as they come to the window's.
        StatusReportWorker worker(QStringLiteral("127.0.0.1"), server.port());
        QSignalSpy channels(&worker, &StatusReportWorker::channelArrived);
        QSignalSpy summaries(&worker, &StatusReportWorker::summaryArrived);
        QSignalSpy finished(&worker, &QThread::finished);
        worker.start();
        QVERIFY(finished.wait(TimeLimitMs + 5000));
        QCOMPARE(channels.size(), 0);
        QVERIFY(summaries.size() <= 1);
        if (!anyLinesReceived)
            QVERIFY(worker.report.reportLines.isEmpty());
        break;
    }
    case Client::Exchange: {
        const HttpResponse response =
            httpGet("127.0.0.1", "/?opts=-L-R", "Mozilla/4.0 (compatible; Win32)", TimeLimitMs,
                    server.port());
        if (!anyLinesReceived)
            QVERIFY(response.headerLines.isEmpty());
        for (QByteArrayView line : response.headerLines)
            QVERIFY(!line.contains('\n') && line.size() < 8192);
        break;
    }
    }
    const qint64 elapsedMs = clock.elapsed();
    const qint64 growthKiB = statusKiB("VmHWM") - m_idleKiB;
    qInfo("%lld ms to the neutral result, peak %lld KiB above idle", elapsedMs, growthKiB);
    QVERIFY2(elapsedMs < TimeLimitMs + 1000, qPrintable(QString::number(elapsedMs)));
    if (MemoryIsMeasurable)
        QVERIFY2(growthKiB < MemoryBudgetKiB, qPrintable(QString::number(growthKiB)));
}

// Millions of short lines within the limit are read whole, in memory near their size (kept
// one by one they would take over 200 MiB). One line more fails, as the reader's own test shows.
void TestHostileBasestation::shortLinesUpToTheLimitAreReadWhole()
{
    const QByteArray line = "ab\r\n";
    const qsizetype lineCount = HttpResponseReader::MaxPartBytes / line.size();
    LoopbackBasestation server;
    server.setDefaultResponse(line.repeated(lineCount) + "\r\nname = \"Bob\"");
    resetPeakMemory();
    // The size limit is what counts here: a sanitizer build reads four million lines slowly.
    const HttpResponse response = httpGet("127.0.0.1", "/?opts=-L-R",
                                          "Mozilla/4.0 (compatible; Win32)", 120000, server.port());
    const qint64 growthKiB = statusKiB("VmHWM") - m_idleKiB;
    qInfo("peak %lld KiB above idle", growthKiB);

    QVERIFY(response.ok);
    QCOMPARE(response.headerLines.size(), lineCount);
    qsizetype sameLines = 0;
    for (QByteArrayView headerLine : response.headerLines)
        sameLines += headerLine == "ab";
    QCOMPARE(sameLines, lineCount);
    QCOMPARE(response.body, QByteArray("name = \"Bob\""));
    // The basestation's own copies of the reply count here too.
    if (MemoryIsMeasurable)
        QVERIFY2(growthKiB < MemoryBudgetKiB, qPrintable(QString::number(growthKiB)));
}

QTEST_GUILESS_MAIN(TestHostileBasestation)
#include "tst_hostilebasestation.moc"
