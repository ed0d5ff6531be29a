// SPDX-License-Identifier: GPL-3.0-or-later
#include <stdexcept>

#include <QtTest>

#include "core/basestation/StatusReportParser.h"
#include "core/basestation/StatusReportWorker.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"

namespace {

// Records each delivery as text, as the receiving window would see it at that moment.
class RecordingDelivery final : public StatusReportSink
{
public:
    enum class Failure
    {
        // The callback returns false, the ordinary way for a sink to stop the parse.
        Refuse,
        Throw,          // a standard exception
        ThrowSomething, // a value that is no std::exception
    };
    // A delivery number (1-based, channels and summary together) that fails, 0 for none.
    int failAt = 0;
    // Read only on the call whose number equals failAt, so it has no effect while failAt is 0.
    Failure failure = Failure::Refuse;
    QList<QByteArray> channels;
    // Filled in step with channels, so the same index in both lists means the same delivery.
    QList<QByteArray> rawNames;
    QList<QByteArray> summaries;

    bool addChannel(const StatusReport &report) override
    {
        QByteArray text = report.channelName;
        for (const QByteArray &member : report.channelMembers)
            text += '|' + member;
        // Recorded before succeed() decides the outcome, so a delivery that fails still shows up
        // in the lists.
        channels.append(text);
        rawNames.append(report.rawChannelName);
        return succeed();
    }

    bool showServerSummary(const StatusReport &report) override
    {
        // Five fields joined by slashes, for example 2/3/2/Alpha/false. The text is never empty,
        // which lets the tables use an empty string for "no summary".
        summaries.append(QByteArray::number(report.channelsSeen) + '/' +
                         QByteArray::number(report.channelCount) + '/' +
                         QByteArray::number(report.membersSeen) + '/' + report.serverName + '/' +
                         (report.reportTruncated ? "true" : "false"));
        return succeed();
    }

private:
    // Counts the delivery and then either accepts it or fails it in the chosen way. Both callbacks
    // end here, so channels and summary share one numbering.
    bool succeed()
    {
        // The counter is raised before the comparison, so the first call is number 1 and a failAt
        // of 0 matches no call.
        if (++m_calls != failAt)
            return true;
        switch (failure) {
        case Failure::Refuse:
            return false;
        case Failure::Throw:
            throw std::runtime_error("window gone");
        case Failure::ThrowSomething:
            throw 42;
        }
        // Reached only if failure holds a value outside the enumerators; it gives that path a
        // return value.
        return false;
    }
    int m_calls = 0;
};

// Gives two channel deliveries and then the summary, so failAt 3 hits the summary. "Lobby " has a
// trailing blank to tell the trimmed name from the raw one, and "Last" stands on the final line,
// where a channel is not counted.
QList<QByteArray> workedExample()
{
    return {"tarnbyname \"Alpha\"", "channelcount 3", "channel \"Lobby \"",
            "membercount 2",        "member \"ACE\"", "member \"BOB\"",
            "channel \"Quiet\"",    "membercount 0",  "channel \"Last\""};
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
// table for the slot it is named after. The test slot then runs once per row.
class TestReportParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliveries_data();
    void deliveries();
    void channelCountConversion_data();
    void channelCountConversion();
    void failedDelivery_data();
    void failedDelivery();
    void workerSendsWhatTheParseDelivers_data();
    void workerSendsWhatTheParseDelivers();
    void rawChannelNameKeepsTrailingBlanks();
    void membersKeptByTheDeliveryStayUnchanged();
    void arbitraryLinesEndTheParse();
};

void TestReportParser::deliveries_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    // One entry per channel delivery: the channel name, then "|" and each callsign.
    QTest::addColumn<QList<QByteArray>>("channels");
    // channelsSeen/channelCount/membersSeen/serverName/reportTruncated, or empty when the
    // parse ends without a summary.
    QTest::addColumn<QByteArray>("summary");

    using Lines = QList<QByteArray>;

    QTest::newRow("worked example")
        << workedExample() << Lines{"Lobby|ACE|BOB", "Quiet"} << QByteArray("2/3/2/Alpha/false");
    QTest::newRow("empty report") << Lines{} << Lines{} << QByteArray("0/0/0//false");
    QTest::newRow("keywords in capitals")
        << Lines{"TARNBYNAME \"Beta\"", "ChannelCount 1", "CHANNEL \"/a\"", "MEMBERCOUNT 1",
                 "MEMBER \"Zed\""}
        << Lines{"/a|Zed"} << QByteArray("1/1/1/Beta/false");
    QTest::newRow("first name and first count line count")
        << Lines{"channelcount 4", "tarnbyname \"One\"", "tarnbyname \"Two\"", "channelcount 9"}
        << Lines{} << QByteArray("0/4/0/One/false");
    QTest::newRow("channel count with a trailing blank ends the parse")
        << Lines{"tarnbyname \"A\"", "channelcount 1 ", "channel \"/x\"", "membercount 0", "end"}
        << Lines{} << QByteArray();
    QTest::newRow("member count with text before the keyword")
        << Lines{"channel \"/x\"", "  user membercount 1", "member \"m\""} << Lines{"/x|m"}
        << QByteArray("1/0/1//false");
    QTest::newRow("member count with a blank after its digits")
        << Lines{"channel \"/x\"", "membercount 1 ", "member \"m\""} << Lines{}
        << QByteArray("1/0/0//false");
    QTest::newRow("member count with a sign is not a member count")
        << Lines{"channel \"/x\"", "membercount +1", "member \"m\""} << Lines{}
        << QByteArray("1/0/0//false");
    QTest::newRow("channel without a member count, then a block")
        << Lines{"channel \"/x\"", "channel \"/y\"", "membercount 0", "end"} << Lines{"/y"}
        << QByteArray("2/0/0//false");
    QTest::newRow("channel on the last line is not counted")
        << Lines{"channel \"/x\"", "membercount 0", "channel \"/last\""} << Lines{"/x"}
        << QByteArray("1/0/0//false");
    QTest::newRow("second-to-last channel with member count 5 on the last line")
        << Lines{"channel \"/x\"", "membercount 5"} << Lines{"/x"} << QByteArray("1/0/0//false");
    QTest::newRow("block of 3 holding a member, a channel line and a member")
        << Lines{"channel \"/x\"", "membercount 3",  "member \"a\"",  "channel \"/inner\"",
                 "member \"b\"",   "channel \"/y\"", "membercount 0", "end"}
        << Lines{"/x|a|b", "/y"} << QByteArray("2/0/2//false");
    QTest::newRow("member count at the top of the range ends the scan")
        << Lines{"channel \"/x\"", "membercount 2147483647", "member \"a\"",
                 "channel \"/y\"", "membercount 0",          "end"}
        << Lines{"/x|a"} << QByteArray("1/0/1//false");
    QTest::newRow("member count beyond the range ends the parse")
        << Lines{"channel \"/x\"", "membercount 0", "channel \"/y\"", "membercount 2147483648",
                 "member \"a\""}
        << Lines{"/x"} << QByteArray();
    QTest::newRow("member count with leading zeros")
        << Lines{"channel \"/x\"", "membercount 0001", "member \"a\"", "member \"b\""}
        << Lines{"/x|a"} << QByteArray("1/0/1//false");
    QTest::newRow("trailing blanks, tab and control bytes trimmed from a channel name only")
        << Lines{"channel \" /x \t\x01\"", "membercount 1", "member \"ACE  \""}
        << Lines{" /x|ACE  "} << QByteArray("1/0/1//false");
    QTest::newRow("bytes above 127 are not blanks")
        << Lines{"channel \"/x\xa0\"", "membercount 0", "end"} << Lines{"/x\xa0"}
        << QByteArray("1/0/0//false");
    QTest::newRow("quoted values run to the last quote")
        << Lines{"tarnbyname \"say \"hi\"\"", "channel \"/a\"b\"", "membercount 1",
                 "member \"\"q\"\""}
        << Lines{"/a\"b|\"q\""} << QByteArray("1/0/1/say \"hi\"/false");
    QTest::newRow("lines that are not report lines are ignored")
        << Lines{"HTTP/1.0 200 OK", "Content-Type: text/plain", "xchannel \"/no\"",
                 "channel \"/x\" ", "channel \"/y\"",           "membercount 0",
                 "member \"m\""}
        << Lines{"/y"} << QByteArray("1/0/0//false");
    QTest::newRow("truncation marker anywhere in any case")
        << Lines{"<B>maximum report length reached</B></BLOCKQUOTE><p>", "channel \"/x\"",
                 "membercount 0", "end"}
        << Lines{"/x"} << QByteArray("1/0/0//true");
    QTest::newRow("truncation marker with more on its line is not the marker")
        << Lines{"<b>MAXIMUM REPORT LENGTH REACHED</b></blockquote><P> "} << Lines{}
        << QByteArray("0/0/0//false");
    QTest::newRow("empty callsign")
        << Lines{"channel \"/x\"", "membercount 2", "member \"\"", "member \"a\""} << Lines{"/x||a"}
        << QByteArray("1/0/2//false");
    QTest::newRow("a NUL byte ends the line")
        << Lines{QByteArray("channel \"/x\"\0tail", 17), "membercount 0", "end"} << Lines{"/x"}
        << QByteArray("1/0/0//false");
    QTest::newRow("a NUL byte inside a callsign keeps the member")
        << Lines{"channel \"/x\"", "membercount 2", QByteArray("member \"Mi\0ra\"", 14),
                 "member \"b\""}
        << Lines{QByteArray("/x|Mi\0ra|b", 10)} << QByteArray("1/0/2//false");
    QTest::newRow("a NUL byte inside a channel name keeps the channel")
        << Lines{QByteArray("channel \"/a\0b\"", 14), "membercount 1", "member \"c\""}
        << Lines{QByteArray("/a\0b|c", 6)} << QByteArray("1/0/1//false");
    QTest::newRow("a NUL byte inside the server name keeps the name")
        << Lines{QByteArray("tarnbyname \"A\0B\"", 16)} << Lines{}
        << QByteArray("0/0/0/A\0B/false", 15);
}

void TestReportParser::deliveries()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, channels);
    QFETCH(QByteArray, summary);

    StatusReport report;
    report.reportLines = PackedLines(lines);
    RecordingDelivery delivery;
    const bool complete = parseStatusReport(report, delivery);

    QCOMPARE(delivery.channels, channels);
    QCOMPARE(delivery.summaries, summary.isEmpty() ? QList<QByteArray>{} : QList{summary});
    QCOMPARE(complete, !summary.isEmpty());
}

// Each text is placed after "channelcount ". Unlike member counts, these may have leading spaces,
// a sign or a hexadecimal prefix.
void TestReportParser::channelCountConversion_data()
{
    QTest::addColumn<QByteArray>("text");
    // -1 marks a text that ends the parse; the test reports use no other negative value.
    QTest::addColumn<int>("count");

    QTest::newRow("decimal") << QByteArray("12") << 12;
    QTest::newRow("leading spaces") << QByteArray("  7") << 7;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("minus sign") << QByteArray("-2") << -2;
    QTest::newRow("dollar hexadecimal") << QByteArray("$1f") << 31;
    QTest::newRow("0x hexadecimal") << QByteArray("0x10") << 16;
    QTest::newRow("signed hexadecimal") << QByteArray("-$A") << -10;
    QTest::newRow("top of the range") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("empty") << QByteArray("") << -1;
    QTest::newRow("only spaces") << QByteArray("   ") << -1;
    QTest::newRow("trailing blank") << QByteArray("3 ") << -1;
    QTest::newRow("trailing letter") << QByteArray("3a") << -1;
    QTest::newRow("hexadecimal digit without prefix") << QByteArray("1f") << -1;
    QTest::newRow("prefix without digits") << QByteArray("0x") << -1;
    // Leading spaces are skipped but a tab is not, so this text fails.
    QTest::newRow("leading tab") << QByteArray("\t3") << -1;
    QTest::newRow("above the range") << QByteArray("2147483648") << -1;
    // This is 2147483648, which has to be rejected rather than wrap round to a negative int.
    QTest::newRow("hexadecimal above the range") << QByteArray("$80000000") << -1;
    // Too large even for 64 bits, so a conversion through a wider integer must notice the overflow
    // as well.
    QTest::newRow("far above the range") << QByteArray("99999999999999999999999") << -1;
}

void TestReportParser::channelCountConversion()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);

    StatusReport report;
    // The count comes after a complete channel block. If no channel is delivered when it is bad,
    // the count must have been checked before the first delivery.
    report.reportLines = {"channel \"/x\"", "membercount 0", "channelcount " + text};
    RecordingDelivery delivery;
    const bool complete = parseStatusReport(report, delivery);

    if (count == -1) {
        QVERIFY(!complete);
        QVERIFY(delivery.channels.isEmpty());
        QVERIFY(delivery.summaries.isEmpty());
    } else {
        QVERIFY(complete);
        QCOMPARE(report.channelCount, count);
        QCOMPARE(delivery.channels.size(), 1);
    }
}

// The expected numbers include the failing delivery itself. After a failure nothing more may
// arrive, so a failed channel leaves the summaries at 0.
void TestReportParser::failedDelivery_data()
{
    using Failure = RecordingDelivery::Failure;
    QTest::addColumn<int>("failAt");
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("channelsDelivered");
    QTest::addColumn<int>("summariesDelivered");

    QTest::newRow("first channel refused") << 1 << Failure::Refuse << 1 << 0;
    QTest::newRow("first channel throws") << 1 << Failure::Throw << 1 << 0;
    QTest::newRow("second channel throws a non-standard value")
        << 2 << Failure::ThrowSomething << 2 << 0;
    QTest::newRow("summary refused") << 3 << Failure::Refuse << 2 << 1;
    QTest::newRow("summary throws") << 3 << Failure::Throw << 2 << 1;
}

void TestReportParser::failedDelivery()
{
    QFETCH(int, failAt);
    QFETCH(RecordingDelivery::Failure, failure);
    QFETCH(int, channelsDelivered);
    QFETCH(int, summariesDelivered);

    StatusReport report;
    report.reportLines = PackedLines(workedExample());
    RecordingDelivery delivery;
    delivery.failAt = failAt;
    delivery.failure = failure;

    // Also shows that no exception, standard or not, leaves the parser: each must come back as a
    // false result.
    QVERIFY(!parseStatusReport(report, delivery));
    QCOMPARE(delivery.channels.size(), channelsDelivered);
    QCOMPARE(delivery.summaries.size(), summariesDelivered);
}

void TestReportParser::workerSendsWhatTheParseDelivers_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QList<QByteArray>>("channels");
    QTest::addColumn<QByteArray>("summary");
    using Lines = QList<QByteArray>;

    QTest::newRow("worked example") << workedExample() << Lines{"Lobby|ACE|BOB", "Quiet"}
                                    << QByteArray("2/3/2/Alpha/false/127.0.0.1");
    QTest::newRow("empty report") << Lines{} << Lines{} << QByteArray("0/0/0//false/127.0.0.1");
    QTest::newRow("count past the range after a channel")
        << Lines{"channelcount 2", "channel \"/a\"",         "membercount 1", "member \"Zed\"",
                 "channel \"/b\"", "membercount 4294967296", "member \"Ace\""}
        << Lines{"/a|Zed"} << QByteArray();
}

// The worker's values, received on this thread as the window receives them: each channel
// block in report order, then the summary unless the parse failed, then the end of the run.
void TestReportParser::workerSendsWhatTheParseDelivers()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QList<QByteArray>, channels);
    QFETCH(QByteArray, summary);

    LoopbackBasestation server;
    server.setResponse(StatusPath, statusReport(lines));
    StatusReportWorker worker(QStringLiteral("127.0.0.1"), server.port());
    QList<QByteArray> received;
    QList<QByteArray> summaries;
    bool summaryAfterChannels = true;
    connect(&worker, &StatusReportWorker::channelArrived, this, [&](const ChannelBlock &block) {
        summaryAfterChannels = summaryAfterChannels && summaries.isEmpty();
        QByteArray text = block.name;
        for (const QByteArray &member : block.members)
            text += '|' + member;
        received.append(text);
    });
    connect(&worker, &StatusReportWorker::summaryArrived, this, [&](const ServerSummary &s) {
        summaries.append(QByteArray::number(s.channelsSeen) + '/' +
                         QByteArray::number(s.channelCount) + '/' +
                         QByteArray::number(s.membersSeen) + '/' + s.serverName + '/' +
                         (s.reportTruncated ? "true" : "false") + '/' + s.serverAddress.toUtf8());
    });
    QSignalSpy finished(&worker, &QThread::finished);
    worker.start();
    QVERIFY(finished.wait(10000));

    QCOMPARE(received, channels);
    QCOMPARE(summaries, summary.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{summary});
    QVERIFY(summaryAfterChannels);
}

void TestReportParser::rawChannelNameKeepsTrailingBlanks()
{
    StatusReport report;
    report.reportLines = PackedLines(workedExample());
    RecordingDelivery delivery;
    QVERIFY(parseStatusReport(report, delivery));
    QCOMPARE(delivery.rawNames, (QList<QByteArray>{"Lobby ", "Quiet"}));
}

// A window may keep a channel's member list; later channels must not write into it.
void TestReportParser::membersKeptByTheDeliveryStayUnchanged()
{
    // Keeps the member lists themselves rather than text built during the call, since such text
    // would hide a later change to them.
    class KeepingDelivery final : public StatusReportSink
    {
    public:
        QList<QList<QByteArray>> kept;
        bool addChannel(const StatusReport &report) override
        {
            kept.append(report.channelMembers);
            return true;
        }
        bool showServerSummary(const StatusReport &) override { return true; }
    };

    StatusReport report;
    // The second channel has fewer and shorter members than the first, the third has more and
    // longer ones. Reusing an earlier list's entries or bytes would therefore alter what was kept.
    report.reportLines = {"channel \"/a\"",   "membercount 2",
                          "member \"Short\"", "member \"AMuchLongerCallsign\"",
                          "channel \"/b\"",   "membercount 1",
                          "member \"Q\"",     "channel \"/c\"",
                          "membercount 3",    "member \"LongerStillThanTheOthers\"",
                          "member \"\"",      "member \"zz\""};
    KeepingDelivery delivery;
    QVERIFY(parseStatusReport(report, delivery));
    QCOMPARE(delivery.kept,
             (QList<QList<QByteArray>>{
                 {"Short", "AMuchLongerCallsign"}, {"Q"}, {"LongerStillThanTheOthers", "", "zz"}}));
}

// Hostile reports: lines of random bytes mixed with report keywords. Each parse must end,
// with or without a summary, and never crash (run under the sanitizers too).
void TestReportParser::arbitraryLinesEndTheParse()
{
    const QList<QByteArray> pieces = {"channel \"",
                                      "member \"",
                                      "membercount ",
                                      "channelcount ",
                                      "tarnbyname \"",
                                      "\"",
                                      "2147483647",
                                      "4294967296",
                                      "0",
                                      "1",
                                      "$",
                                      "<b>"};
    // A fixed seed gives the same reports on every run, so a failing round can be repeated.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 2000; ++round) {
        StatusReport report;
        // Gives 0 to 11 lines, so empty reports occur too. A line has 0 to 3 parts, each with an
        // even chance of a keyword piece followed by up to three random bytes.
        const int lineCount = random.bounded(12);
        for (int i = 0; i < lineCount; ++i) {
            QByteArray line;
            const int partCount = random.bounded(4);
            for (int p = 0; p < partCount; ++p) {
                if (random.bounded(2))
                    line += pieces[random.bounded(pieces.size())];
                for (int b = random.bounded(4); b > 0; --b)
                    line += char(random.bounded(256));
            }
            report.reportLines.append(line);
        }
        RecordingDelivery delivery;
        const bool complete = parseStatusReport(report, delivery);
        // A summary must arrive exactly when the parse reports success, whatever the lines held.
        QCOMPARE(delivery.summaries.size(), complete ? 1 : 0);
        // Not an equality, because a channel line without a usable member count is seen but not
        // delivered. It must hold after a failed parse as well.
        QVERIFY(delivery.channels.size() <= report.channelsSeen);
        // A member takes up one line, so even a claimed count of 2147483647 cannot push the total
        // past the number of lines.
        QVERIFY(report.membersSeen <= report.reportLines.size());
    }
}

// Supplies main() with a QCoreApplication, which gives the worker test its event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestReportParser)
#include "tst_reportparser.moc"
