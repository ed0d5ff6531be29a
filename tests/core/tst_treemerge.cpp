// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/basestation/TreeMerge.h"
#include "tests/support/ChannelNotation.h"

namespace {

// The merged tree in the notation of channels(); a "+" marks a node that is new. A kept node must
// name the previous node it stands for.
QStringList described(const TreeMerge &merge, const ChannelList &previous)
{
    // An entry's previous is an index into the tree that was merged from, so the list passed in
    // here must be the same one that mergeReport() got.
    QStringList result;
    for (const MergedChannel &channel : merge.channels) {
        QString text;
        // A negative index means there is no earlier node. A kept channel whose index leads to
        // another name returns a one-line list that equals no expected tree, so the row fails and
        // shows that text.
        if (channel.previous < 0)
            text = QLatin1Char('+');
        else if (previous.at(channel.previous).name != channel.name)
            return {QStringLiteral("channel kept under another name")};
        text += QString::fromUtf8(channel.name) + QLatin1Char(':');
        QStringList members;
        for (const MergedMember &member : channel.members) {
            if (member.previous < 0) {
                members << QLatin1Char('+') + QString::fromUtf8(member.callsign);
                continue;
            }
            // The channel test has to come first: a new channel has no index that at() could take.
            // It also rejects a kept member inside a new channel, so members of a new channel must
            // be new themselves.
            if (channel.previous < 0 ||
                previous.at(channel.previous).members.at(member.previous) != member.callsign)
                return {QStringLiteral("member kept as another")};
            members << QString::fromUtf8(member.callsign);
        }
        // A channel without members ends in a bare colon, as in "/B:".
        result << text + members.join(QLatin1Char(','));
    }
    return result;
}

// "callsign@channel", a move as "callsign@from>to".
QStringList changes(const QList<MemberChange> &list)
{
    QStringList result;
    for (const MemberChange &change : list) {
        QString text = QString::fromUtf8(change.callsign) + QLatin1Char('@');
        // Only a move is expected to carry a previous channel. For bob going from /A to /B the
        // text is "bob@/A>/B"; without one it is "bob@/A", whether he came or left.
        if (!change.previousChannel.isEmpty())
            text += QString::fromUtf8(change.previousChannel) + QLatin1Char('>');
        result << text + QString::fromUtf8(change.channel);
    }
    return result;
}

} // namespace

class TestTreeMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with merge() by the _data suffix and runs merge() once for each row.
    void merge_data();
    void merge();
    void resultTreeIsTheReportInTreeOrder();
};

void TestTreeMerge::merge_data()
{
    // The column names are looked up as strings by QFETCH and QTEST in merge(), and each row must
    // stream its values in this order and with these types.
    QTest::addColumn<QStringList>("previous");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<bool>("reportOk");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("came");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("moved");

    const QStringList none;
    QTest::newRow("nothing changed")
        << QStringList{"/A:ann,bob", "/B:"} << QStringList{"/A:ann,bob", "/B:"} << true
        << QStringList{"/A:ann,bob", "/B:"} << none << none << none;
    QTest::newRow("first report: everyone came")
        << none << QStringList{"/A:ann", "/B:bob"} << true << QStringList{"+/A:+ann", "+/B:+bob"}
        << QStringList{"ann@/A", "bob@/B"} << none << none;
    QTest::newRow("a member came and one left")
        << QStringList{"/A:ann,bob"} << QStringList{"/A:bob,cid"} << true
        << QStringList{"/A:bob,+cid"} << QStringList{"cid@/A"} << QStringList{"ann@/A"} << none;
    QTest::newRow("channels in another report order stay as they were")
        << QStringList{"/A:ann", "/B:bob"} << QStringList{"/B:bob", "/A:ann"} << true
        << QStringList{"/A:ann", "/B:bob"} << none << none << none;
    QTest::newRow("members in another report order stay as they were")
        << QStringList{"/A:ann,bob"} << QStringList{"/A:bob,ann"} << true
        << QStringList{"/A:ann,bob"} << none << none << none;
    QTest::newRow("empty channels come and go without member changes")
        << QStringList{"/A:", "/B:"} << QStringList{"/A:", "/C:"} << true
        << QStringList{"/A:", "+/C:"} << none << none << none;
    // The move is reported once, not as a leave plus an arrival, yet bob's node under /B counts as
    // new.
    QTest::newRow("a member moved between channels")
        << QStringList{"/A:ann,bob", "/B:"} << QStringList{"/A:ann", "/B:bob"} << true
        << QStringList{"/A:ann", "/B:+bob"} << none << none << QStringList{"bob@/A>/B"};
    QTest::newRow("a renamed channel is a new node, its members moved")
        << QStringList{"/A:ann,bob"} << QStringList{"/Arena:ann,bob"} << true
        << QStringList{"+/Arena:+ann,+bob"} << none << none
        << QStringList{"ann@/A>/Arena", "bob@/A>/Arena"};
    // Members match by exact callsign, so ann and anne have nothing in common.
    QTest::newRow("a renamed member left and another came")
        << QStringList{"/A:ann"} << QStringList{"/A:anne"} << true << QStringList{"/A:+anne"}
        << QStringList{"anne@/A"} << QStringList{"ann@/A"} << none;
    QTest::newRow("one of two equal callsigns in a channel left")
        << QStringList{"/A:bob,bob,cid"} << QStringList{"/A:bob,cid"} << true
        << QStringList{"/A:bob,cid"} << none << QStringList{"bob@/A"} << none;
    QTest::newRow("a second equal callsign came")
        << QStringList{"/A:bob"} << QStringList{"/A:bob,bob"} << true << QStringList{"/A:bob,+bob"}
        << QStringList{"bob@/A"} << none << none;
    // Matches within a channel go before moves: the bob in /B is kept there, which leaves no
    // arrival to pair with the bob missing from /A.
    QTest::newRow("equal callsigns in two channels: one left, the other stays")
        << QStringList{"/A:bob", "/B:bob"} << QStringList{"/A:", "/B:bob"} << true
        << QStringList{"/A:", "/B:bob"} << none << QStringList{"bob@/A"} << none;
    // Each channel is used for one match only, so the third /A finds no partner and is new.
    QTest::newRow("two channels of one name match in order")
        << QStringList{"/A:ann", "/A:bob"} << QStringList{"/A:ann", "/A:bob", "/A:cid"} << true
        << QStringList{"/A:ann", "/A:bob", "+/A:+cid"} << QStringList{"cid@/A"} << none << none;
    QTest::newRow("an empty report: everyone left")
        << QStringList{"/A:ann", "/B:bob"} << none << true << none << none
        << QStringList{"ann@/A", "bob@/B"} << none;
    // Same input as the row above except for reportOk: an empty list empties the tree only when
    // the fetch succeeded.
    QTest::newRow("a failed fetch keeps the tree")
        << QStringList{"/A:ann", "/B:bob"} << none << false << QStringList{"/A:ann", "/B:bob"}
        << none << none << none;
}

void TestTreeMerge::merge()
{
    QFETCH(QStringList, previous);
    QFETCH(QStringList, report);
    QFETCH(bool, reportOk);

    const ChannelList before = channels(previous);
    const TreeMerge merge = mergeReport(before, channels(report), reportOk);

    QCOMPARE(merge.stale, !reportOk);
    // Each QTEST compares with the named column of the current row, order included, and a mismatch
    // ends the row there.
    QTEST(described(merge, before), "tree");
    QTEST(changes(merge.came), "came");
    QTEST(changes(merge.left), "left");
    QTEST(changes(merge.moved), "moved");
}

// Whatever the order, the merged tree holds exactly the report's channels and members.
void TestTreeMerge::resultTreeIsTheReportInTreeOrder()
{
    // The report adds /D, drops /C and bob, moves eve to /B, and lists channels and members in
    // another order.
    const ChannelList previous = channels({"/A:ann,bob,cid", "/B:dan", "/C:eve"});
    const ChannelList report = channels({"/D:fay", "/B:eve,dan", "/A:cid,ann"});
    const ChannelList tree = mergeReport(previous, report, true).tree();
    // Sorting "channel/member" strings, such as "/B/eve", removes the order but keeps duplicates
    // countable.
    const auto flat = [](ChannelList list) {
        QStringList result;
        for (const ChannelEntry &channel : list)
            for (const QByteArray &member : channel.members)
                result << QString::fromUtf8(channel.name + '/' + member);
        result.sort();
        return result;
    };
    QCOMPARE(flat(tree), flat(report));
    // A channel without members leaves no trace in flat(), so only the size would reveal an
    // emptied /C still in the tree.
    QCOMPARE(tree.size(), report.size());
}

QTEST_GUILESS_MAIN(TestTreeMerge)
#include "tst_treemerge.moc"
