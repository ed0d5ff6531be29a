// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <random>

#include <QtTest>

#include "core/basestation/ReportDiff.h"
#include "tests/support/ChannelNotation.h"

namespace {

// "callsign@channel", a move as "callsign@from>to"; a "+" after a callsign that stands in
// another channel as well (before it came, or after it left).
QStringList described(const QList<MemberChange> &list)
{
    QStringList result;
    for (const MemberChange &change : list) {
        QString text = QString::fromUtf8(change.callsign);
        if (change.elsewhere)
            text += QLatin1Char('+');
        text += QLatin1Char('@');
        if (!change.previousChannel.isEmpty())
            text += QString::fromUtf8(change.previousChannel) + QLatin1Char('>');
        result << text + QString::fromUtf8(change.channel);
    }
    return result;
}

// The same channels and members in another order.
ChannelList shuffled(ChannelList channels, std::mt19937 &random)
{
    std::shuffle(channels.begin(), channels.end(), random);
    for (ChannelEntry &channel : channels)
        std::shuffle(channel.members.begin(), channel.members.end(), random);
    return channels;
}

} // namespace

class TestReportDiff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void diff_data();
    void diff();
    void orderOfTheReportsDoesNotCount_data();
    void orderOfTheReportsDoesNotCount();
    void otherBytesAreAnotherCallsign();
    void sequence();
};

void TestReportDiff::diff_data()
{
    QTest::addColumn<QStringList>("previous");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QStringList>("came");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("moved");
    QTest::addColumn<int>("memberCount");

    const QStringList none;
    QTest::newRow("nothing changed")
        << QStringList{"/A:ann,bob", "/B:"} << QStringList{"/B:", "/A:bob,ann"} << none << none
        << none << 2;
    QTest::newRow("came and left, in order of channel then callsign")
        << QStringList{"/B:zed,ann", "/A:bob"} << QStringList{"/B:cid", "/A:dan,bob,abe"}
        << QStringList{"abe@/A", "dan@/A", "cid@/B"} << QStringList{"ann@/B", "zed@/B"} << none
        << 4;
    QTest::newRow("moves, in order of callsign")
        << QStringList{"/A:bob,ann", "/B:cid"} << QStringList{"/A:cid", "/B:", "/C:bob,ann"} << none
        << none << QStringList{"ann@/A>/C", "bob@/A>/C", "cid@/B>/A"} << 3;
    QTest::newRow("a renamed channel: its members moved")
        << QStringList{"/A:ann,bob"} << QStringList{"/Arena:ann,bob"} << none << none
        << QStringList{"ann@/A>/Arena", "bob@/A>/Arena"} << 2;
    QTest::newRow("a channel emptied and one gone")
        << QStringList{"/A:ann", "/B:bob", "/C:"} << QStringList{"/A:"} << none
        << QStringList{"ann@/A", "bob@/B"} << none << 0;
    QTest::newRow("a member in two channels leaves one: still on the basestation")
        << QStringList{"/A:bob", "/B:bob"} << QStringList{"/A:", "/B:bob"} << none
        << QStringList{"bob+@/A"} << none << 1;
    QTest::newRow("a member comes to a second channel: already on the basestation")
        << QStringList{"/A:bob"} << QStringList{"/A:bob", "/B:bob"} << QStringList{"bob+@/B"}
        << none << none << 2;
    QTest::newRow("a member in two channels moves from one of them")
        << QStringList{"/A:bob", "/B:bob"} << QStringList{"/B:bob", "/C:bob"} << none << none
        << QStringList{"bob@/A>/C"} << 2;
    QTest::newRow("two equal callsigns in a channel, one leaves")
        << QStringList{"/A:bob,bob"} << QStringList{"/A:bob"} << none << QStringList{"bob+@/A"}
        << none << 1;
    QTest::newRow("callsigns differing only in case are two people")
        << QStringList{"/A:Mira"} << QStringList{"/A:mira"} << QStringList{"mira@/A"}
        << QStringList{"Mira@/A"} << none << 1;
    QTest::newRow("both spellings on at once, one moves")
        << QStringList{"/A:Mira,mira"} << QStringList{"/A:Mira", "/B:mira"} << none << none
        << QStringList{"mira@/A>/B"} << 2;
    QTest::newRow("an empty report: everyone left")
        << QStringList{"/A:ann", "/B:bob"} << none << none << QStringList{"ann@/A", "bob@/B"}
        << none << 0;
    QTest::newRow("after an empty report: everyone came")
        << none << QStringList{"/A:ann", "/B:bob"} << QStringList{"ann@/A", "bob@/B"} << none
        << none << 2;
    QTest::newRow("channels of one name count as one")
        << QStringList{"/A:ann", "/A:bob"} << QStringList{"/A:bob", "/A:ann", "/A:cid"}
        << QStringList{"cid@/A"} << none << none << 3;
}

void TestReportDiff::diff()
{
    QFETCH(QStringList, previous);
    QFETCH(QStringList, report);

    const ReportDiff diff = diffReports(channels(previous), channels(report));
    QTEST(described(diff.came), "came");
    QTEST(described(diff.left), "left");
    QTEST(described(diff.moved), "moved");
    QTEST(int(diff.memberCount), "memberCount");
}

// A refresh hands the reports over in the tree's order, an automatic update in the report's: both
// must tell the same changes in the same order.
void TestReportDiff::orderOfTheReportsDoesNotCount_data()
{
    QTest::addColumn<QStringList>("previous");
    QTest::addColumn<QStringList>("report");
    QTest::newRow("moves, arrivals, departures")
        << QStringList{"/A:ann,bob,cid,dan", "/B:eve,fay", "/C:gus", "/D:"}
        << QStringList{"/A:ann,hal", "/B:eve,bob,cid", "/E:gus,ivy", "/D:fay"};
    QTest::newRow("equal callsigns in several channels")
        << QStringList{"/A:bob,bob,ann", "/B:bob,ann", "/C:ann"}
        << QStringList{"/A:bob,ann", "/B:ann,ann,bob", "/D:bob,ann"};
}

void TestReportDiff::orderOfTheReportsDoesNotCount()
{
    QFETCH(QStringList, previous);
    QFETCH(QStringList, report);
    const ChannelList before = channels(previous);
    const ChannelList after = channels(report);
    const ReportDiff expected = diffReports(before, after);
    std::mt19937 random(11);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(diffReports(shuffled(before, random), shuffled(after, random)), expected);
}

// The same text sent once in UTF-8 and once in Latin-1 is two callsigns, as it is two nodes.
void TestReportDiff::otherBytesAreAnotherCallsign()
{
    const QByteArray utf8 = QStringLiteral("J\u00e9r\u00f4me").toUtf8();
    const QByteArray latin1 = QStringLiteral("J\u00e9r\u00f4me").toLatin1();
    const ReportDiff diff = diffReports({{"/A", {latin1}}}, {{"/A", {utf8}}});
    QCOMPARE(diff.came, (QList<MemberChange>{{utf8, "/A", {}}}));
    QCOMPARE(diff.left, (QList<MemberChange>{{latin1, "/A", {}}}));
    QVERIFY(diff.moved.isEmpty());
}

// Each whole report is told against the last whole one of the same basestation.
void TestReportDiff::sequence()
{
    ReportSequence reports;
    const QString here = QStringLiteral("here.example");
    QVERIFY(!reports.previousFor(here));
    reports.add(here, channels({"/A:ann"}));
    // A failed fetch adds nothing: the next report is told against the one before it.
    const std::optional<ChannelList> previous = reports.previousFor(here);
    QVERIFY(previous);
    QCOMPARE(described(diffReports(*previous, channels({"/A:ann,bob"})).came),
             QStringList{"bob@/A"});
    // Another basestation starts afresh, and so does coming back from it.
    reports.add(QStringLiteral("there.example"), channels({"/B:cid"}));
    QVERIFY(!reports.previousFor(here));
    QCOMPARE(reports.previousFor(QStringLiteral("there.example"))->size(), 1);
    reports.clear();
    QVERIFY(!reports.previousFor(QStringLiteral("there.example")));
}

QTEST_GUILESS_MAIN(TestReportDiff)
#include "tst_reportdiff.moc"
