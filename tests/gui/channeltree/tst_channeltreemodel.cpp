// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <random>

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtTest>

#include "core/basestation/TreeMerge.h"
#include "gui/channeltree/ChannelFilterField.h"
#include "gui/channeltree/ChannelFilterProxy.h"
#include "gui/channeltree/ChannelTreeModel.h"
#include "gui/channeltree/EventLoopSlice.h"
#include "gui/channeltree/TreeFill.h"
#include "gui/channeltree/TreeMergeSteps.h"
#include "tests/support/ChannelNotation.h"

namespace {

// "A:x,y;B:" is channel A with members x and y, then channel B without members.
ChannelList treeOf(const QString &text)
{
    // Empty parts are skipped, so a closing semicolon adds no channel and the text "" gives an
    // empty list. The "from an empty tree" and "to an empty report" rows rest on that.
    return channels(text.split(QLatin1Char(';'), Qt::SkipEmptyParts));
}

// The same form, read from a model (or a proxy of one) as it shows its rows.
QString textOf(const QAbstractItemModel &model)
{
    // Reads two levels only, channels and their members. A channel without members still ends in
    // its colon, as in "Quiet:", so a test can tell a channel that is shown empty from one that is
    // not shown. An empty model gives "".
    QStringList channels;
    for (int c = 0; c < model.rowCount(); ++c) {
        const QModelIndex channel = model.index(c, 0);
        QStringList members;
        for (int m = 0; m < model.rowCount(channel); ++m)
            members << model.index(m, 0, channel).data().toString();
        channels << channel.data().toString() + QLatin1Char(':') + members.join(QLatin1Char(','));
    }
    return channels.join(QLatin1Char(';'));
}

// Fills the model the way a refresh does, but finishes before it returns: each channel is queued
// as a block, then step() is called until it reports the end. The loop makes a new slice for each
// step, so no step starts with time already used up.
void fill(ChannelTreeModel &model, const ChannelList &tree)
{
    TreeFill filling(model);
    for (const ChannelEntry &channel : tree)
        filling.add(ChannelBlock{channel.name, channel.members});
    // Sorting waits for this call. Until then the model shows the channels and members in the
    // order they were added, as channelIndexesFollowTheSort() checks.
    filling.setComplete();
    while (!filling.step(EventLoopSlice())) {
    }
}

QModelIndex member(const ChannelTreeModel &model, const QString &channel, const QString &callsign)
{
    return model.findMember(channel.toUtf8(), callsign.toUtf8());
}

// Lists newcomers as "channel/member", in tree order. A member counts if it has the role or a bold
// font, so a bold font left behind appears as an entry nobody expects. One with the role but a
// plain font gets " (not bold)" added, which makes the comparison fail with a readable reason.
// Channels themselves are not examined.
QStringList newcomers(const ChannelTreeModel &model)
{
    QStringList result;
    for (int c = 0; c < model.rowCount(); ++c) {
        const QModelIndex channel = model.index(c, 0);
        for (int m = 0; m < model.rowCount(channel); ++m) {
            const QModelIndex node = model.index(m, 0, channel);
            const bool bold = node.data(Qt::FontRole).value<QFont>().bold();
            if (node.data(ChannelTreeModel::NewcomerRole).toBool() || bold)
                result << channel.data().toString() + QLatin1Char('/') + node.data().toString() +
                              (bold ? QString() : QStringLiteral(" (not bold)"));
        }
    }
    return result;
}

} // namespace

// Each test builds its own models and proxies, so no state passes from one test to the next and
// their order does not matter. QtTest pairs a slot with the one of the same name ending in _data
// and runs it once for each row that slot adds.
class TestChannelTreeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mergeAsRowChanges_data();
    void mergeAsRowChanges();
    void mergeInSlicesMatchesTheReport();
    void randomUpdatesLeaveTheTreeAsAFreshOne_data();
    void randomUpdatesLeaveTheTreeAsAFreshOne();
    void newcomersUntilTheNextUpdate();
    void whatTheMergeRemoves();
    void sortOrder_data();
    void sortOrder();
    void largeChannelSortedInSteps();
    void channelIndexesFollowTheSort();
    void watchMarks();
    void filterFollowsMergesInSlices_data();
    void filterFollowsMergesInSlices();
    void filterOverManyTurns();
    void filter_data();
    void filter();
    void filterSurvivesUpdatesAndRefreshes();
    void filterField();
};

void TestChannelTreeModel::mergeAsRowChanges_data()
{
    QTest::addColumn<bool>("batched");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("after");
    // Nodes of the tree before, held by persistent indexes: "A/x>B" means member x of A is
    // in B afterwards, "A/x>" that it is gone; "A>" a channel that is gone.
    QTest::addColumn<QStringList>("followed");
    QTest::addColumn<QStringList>("cameNow");

    // Row by row, and a turn's changes told as one layout change.
    for (const bool batched : {false, true}) {
        // Streams the batched flag as the first column, so the rows below give only the other
        // five, in the order the columns were added. The suffix keeps the names of the two passes
        // apart, so that a failure tells which way of applying the merge it came from.
        const auto row = [batched](const char *name) -> QTestData & {
            return QTest::newRow(batched ? qPrintable(QString::fromLatin1(name) +
                                                      QStringLiteral(", one layout change"))
                                         : name)
                   << batched;
        };
        row("a member came") << "A:x"
                             << "A:x,y"
                             << "A:x,y" << QStringList{"A/x>A"} << QStringList{"A/y"};
        row("a member left") << "A:x,y"
                             << "A:x"
                             << "A:x" << QStringList{"A/x>A", "A/y>"} << QStringList{};
        // The report lists y after z, yet the tree must show "B:y,z": a member that moves goes to
        // its sorted place in the new channel, not to the end. The index held on y must stay valid
        // and have B as its parent.
        row("a member moved") << "A:x,y;B:z"
                              << "A:x;B:z,y"
                              << "A:x;B:y,z" << QStringList{"A/y>B", "A/x>A", "B/z>B"}
                              << QStringList{};
        // Channel A goes while its member x lives on in B. Removing A before x has been moved out
        // would take x along and end the index that must follow it.
        row("moved out of a channel that went")
            << "A:x;B:y"
            << "B:y,x"
            << "B:x,y" << QStringList{"A/x>B", "B/y>B", "A>"} << QStringList{};
        // The reverse dependency: C has to exist before y can move into it. Only n is a newcomer,
        // since y was in the tree before.
        row("moved into a channel that came")
            << "A:x,y"
            << "A:x;C:n,y"
            << "A:x;C:n,y" << QStringList{"A/y>C", "A/x>A"} << QStringList{"C/n"};
        row("a channel and its members went")
            << "A:x;B:y,z"
            << "A:x"
            << "A:x" << QStringList{"B/y>", "B/z>", "B>", "A/x>A"} << QStringList{};
        // One of two equal callsigns leaves, so exactly one row must go. Only y is followed,
        // because the two x rows cannot be told apart by name.
        row("a callsign twice, once left") << "A:x,x,y"
                                           << "A:x,y"
                                           << "A:x,y" << QStringList{"A/y>A"} << QStringList{};
        row("everything changed") << "A:a;B:b"
                                  << "C:c;D:d"
                                  << "C:c;D:d" << QStringList{"A/a>", "B/b>", "A>", "B>"}
                                  << QStringList{"C/c", "D/d"};
        // Arrivals land before, between and after the members that stay. From "b,d" the merge has
        // to put a at row 0, c between b and d, and e last, while b and d keep their indexes
        // although their rows change from 0 and 1 to 1 and 3.
        row("arrivals take their sorted places")
            << "M:b,d"
            << "M:d,e,c,a,b"
            << "M:a,b,c,d,e" << QStringList{"M/b>M", "M/d>M"} << QStringList{"M/a", "M/c", "M/e"};
        row("new channels take their sorted places")
            << "b:1;d:2"
            << "d:2;c:3;a:4;b:1"
            << "a:4;b:1;c:3;d:2" << QStringList{"b/1>b", "d/2>d"} << QStringList{"a/4", "c/3"};
        row("from an empty tree") << ""
                                  << "A:x"
                                  << "A:x" << QStringList{} << QStringList{"A/x"};
        row("to an empty report") << "A:x"
                                  << ""
                                  << "" << QStringList{"A/x>", "A>"} << QStringList{};
    }
}

void TestChannelTreeModel::mergeAsRowChanges()
{
    QFETCH(QString, before);
    QFETCH(QString, report);
    QFETCH(QString, after);
    QFETCH(QStringList, followed);
    QFETCH(QStringList, cameNow);
    QFETCH(bool, batched);

    ChannelTreeModel model;
    // Attached before the fill, so the signals and indexes of the fill are checked as well as
    // those of the merge. A breach of the model rules is reported as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(model, treeOf(before));
    // A proxy follows row changes only: batches are made while none is in use.
    ChannelFilterProxy proxy;
    if (!batched)
        proxy.setSourceModel(&model);
    // In the batched rows the proxy has no source, so this tester sees an empty model throughout.
    QAbstractItemModelTester proxyTester(&proxy,
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);

    QList<QPersistentModelIndex> held;
    for (const QString &follow : followed) {
        // "A/x>B" gives the node "A/x" here, which is then split into channel A and member x. "A>"
        // gives "A", which has no slash and is searched for by its exact name among the top-level
        // rows. value(0) turns an empty result into an invalid index.
        const QString node = follow.section(QLatin1Char('>'), 0, 0);
        const QModelIndex index =
            node.contains(QLatin1Char('/'))
                ? member(model, node.section(QLatin1Char('/'), 0, 0),
                         node.section(QLatin1Char('/'), 1))
                : model.match(model.index(0, 0), Qt::DisplayRole, node, 1, Qt::MatchExactly)
                      .value(0);
        // Catches a row of the table that names a node missing from the tree before. Without it,
        // an entry such as "A/q>" would pass below, because its index would be invalid from the
        // start.
        QVERIFY2(index.isValid(), qPrintable(follow));
        // Stored as a persistent index, which the model must update when rows move and invalidate
        // when they are removed. A plain QModelIndex would say nothing about either after the
        // merge.
        held.append(index);
    }

    // The merge is worked out from the tree as it stands and names changes to that tree. It must
    // therefore be made before the first step, with no other change to the model in between.
    const TreeMerge merge = mergeReport(model.content(), treeOf(report), true);
    QVERIFY(TreeMergeSteps::fits(model, merge));
    model.beginUpdate();
    TreeMergeSteps steps(model, merge);
    // Batched, the whole merge is one layout change: the indexes follow every change in it.
    while (!steps.step(EventLoopSlice(), batched)) {
    }

    QCOMPARE(textOf(model), after);
    if (!batched)
        QCOMPARE(textOf(proxy), after);
    QCOMPARE(newcomers(model), cameNow);
    for (qsizetype i = 0; i < followed.size(); ++i) {
        // The part after ">" is the channel expected afterwards. For "A/x>B" it is "B"; for "A/x>"
        // it is empty, which means the index must have become invalid.
        const QString where = followed.at(i).section(QLatin1Char('>'), 1);
        const QPersistentModelIndex &index = held.at(i);
        if (where.isEmpty()) {
            QVERIFY2(!index.isValid(), qPrintable(followed.at(i)));
            continue;
        }
        QVERIFY2(index.isValid(), qPrintable(followed.at(i)));
        // Takes the last part of the node's path, so "A/x" is compared as "x". Only members are
        // given a channel after ">", which is why the parent can be compared as well: a channel
        // has no parent with a name.
        QCOMPARE(index.data().toString(),
                 followed.at(i).section(QLatin1Char('>'), 0, 0).section(QLatin1Char('/'), -1));
        QCOMPARE(index.parent().data().toString(), where);
    }
}

// Many changes applied a slice at a time end where the report is, in order, and leave the
// model sound at every step.
namespace {

// A report of 60 channels of 40 members, and the same after 300 random moves, departures and
// arrivals, a channel gone and one new.
std::pair<ChannelList, ChannelList> manyChanges()
{
    // The seed is fixed, so each run makes the same changes and a failure can be repeated. The
    // generator's sequence is set by the C++ standard, and the plain modulo keeps the picks free
    // of library-specific distributions.
    std::mt19937 random(7);
    ChannelList before;
    ChannelList report;
    for (int c = 0; c < 60; ++c) {
        ChannelEntry channel{QByteArray("ch") + QByteArray::number(c), {}};
        // Numbers run on across the channels, so the 2400 callsigns all differ at first: ch0 has
        // m0 to m39, ch1 starts at m40 and ch59 ends at m2399.
        for (int m = 0; m < 40; ++m)
            channel.members.append(QByteArray("m") + QByteArray::number(c * 40 + m));
        before.append(channel);
    }
    report = before;
    for (int change = 0; change < 300; ++change) {
        auto &from = report[qsizetype(random() % report.size())].members;
        if (from.isEmpty())
            continue;
        // The callsign is taken out before the kind of change is chosen, so the last case has
        // nothing left to do: the member is simply gone. A move may pick the channel the member
        // came from, which only puts it at the end of that list.
        const QByteArray callsign = from.takeAt(qsizetype(random() % from.size()));
        switch (random() % 3) {
        case 0: // moves
            report[qsizetype(random() % report.size())].members.append(callsign);
            break;
        case 1: // leaves, and another comes
            report[qsizetype(random() % report.size())].members.append(QByteArray("new") +
                                                                       QByteArray::number(change));
            break;
        default:
            break;
        }
    }
    // Done after the random changes, so the channel goes with whatever members it has gathered.
    // The new channel lists m0 and m1, which may still be in another channel too; the merge has to
    // cope with a callsign that stands in two places.
    report.removeAt(5);
    report.append(ChannelEntry{"fresh", {"m0", "m1", "arrival"}});
    return {before, report};
}

} // namespace

void TestChannelTreeModel::mergeInSlicesMatchesTheReport()
{
    const auto [before, report] = manyChanges();
    ChannelTreeModel model;
    fill(model, before);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const TreeMerge merge = mergeReport(model.content(), report, true);
    model.beginUpdate();
    TreeMergeSteps steps(model, merge);
    // A turn already spent lets one change through: the tester sees the model after each.
    const EventLoopSlice spent;
    // usleep() counts microseconds, hence the division of the nanosecond budget by 1000. The extra
    // 500 make sure the slice is over before the first step, even when the division rounds down.
    QThread::usleep(EventLoopSlice::BudgetNs / 1000 + 500);
    int turns = 0;
    while (!steps.step(spent))
        ++turns;
    // Proves that the merge really was divided. If a spent slice let many changes through, the
    // loop would end after few turns and the tester would not have seen the states in between.
    QVERIFY(turns > 100);

    ChannelTreeModel expected;
    fill(expected, report);
    QCOMPARE(textOf(model), textOf(expected));
}

namespace {

// The report after one update of a few random changes: arrivals (some with a callsign that
// differs from another only in case, or one already in another channel), departures, moves,
// a renamed channel, an emptied one, one gone and one new.
ChannelList changed(ChannelList report, std::mt19937 &random, int update)
{
    // Gives an index from 0 to size - 1. The size must be above zero, since the remainder of a
    // division by zero is undefined; that is why the cases below check for an empty list first.
    const auto any = [&random](qsizetype size) {
        return qsizetype(random() % quint32(size));
    };
    for (int change = 0; change < 12; ++change) {
        // Earlier changes may have removed the last channel. One is added so that there is a
        // channel to pick.
        if (report.isEmpty())
            report.append(ChannelEntry{"ch-new" + QByteArray::number(update), {}});
        // This reference points into the report's own storage. The default case adds or removes
        // channels, which can make it invalid, so it must not be used after that; the next round
        // picks a new one.
        ChannelEntry &channel = report[any(report.size())];
        // Nine outcomes, of which 0 and 1 both add a member, so arrivals are twice as likely as
        // each other kind. The outcome 8 falls to the default, where a further draw decides
        // between removing and adding a channel.
        switch (random() % 9) {
        case 0:
        case 1:
            // Update and change number together make the callsign new: change 7 of update 3 adds
            // "n3-7".
            channel.members.append("n" + QByteArray::number(update) + "-" +
                                   QByteArray::number(change));
            break;
        case 2:
            if (!channel.members.isEmpty())
                channel.members.append(channel.members.at(any(channel.members.size())).toUpper());
            break;
        case 3:
            if (!channel.members.isEmpty())
                report[any(report.size())].members.append(
                    channel.members.at(any(channel.members.size())));
            break;
        case 4:
            if (!channel.members.isEmpty())
                channel.members.removeAt(any(channel.members.size()));
            break;
        case 5:
            if (!channel.members.isEmpty())
                report[any(report.size())].members.append(
                    channel.members.takeAt(any(channel.members.size())));
            break;
        case 6:
            channel.name += "r";
            break;
        case 7:
            channel.members.clear();
            break;
        default:
            // Two additions in the same update produce two channels of the same name, for example
            // "ch-new3" twice with member "n3" in both. The merge must then match channels by more
            // than a unique name.
            if (random() % 2)
                report.removeAt(any(report.size()));
            else
                report.append(ChannelEntry{"ch-new" + QByteArray::number(update),
                                           {"n" + QByteArray::number(update)}});
            break;
        }
    }
    return report;
}

} // namespace

// After each of 50 updates the tree, and the filter's view of it, is what a refresh would build
// from the same report, and the model stays sound through every change.
void TestChannelTreeModel::randomUpdatesLeaveTheTreeAsAFreshOne_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("batched");
    QTest::newRow("row changes") << QString() << false;
    QTest::newRow("a turn's changes as one layout change") << QString() << true;
    QTest::newRow("under a filter that keeps many") << QStringLiteral("1") << false;
    // No name in the starting tree contains "n2", so the view begins empty. Rows first appear with
    // update 2, whose arrivals are called "n2-" and a number, and more come with updates 20 to 29.
    QTest::newRow("under a filter that keeps few") << QStringLiteral("n2") << false;
}

void TestChannelTreeModel::randomUpdatesLeaveTheTreeAsAFreshOne()
{
    QFETCH(QString, filter);
    QFETCH(bool, batched);
    std::mt19937 random(2027);
    ChannelList report;
    for (int c = 0; c < 30; ++c) {
        ChannelEntry channel{"ch" + QByteArray::number(c), {}};
        // Channel sizes run from 0 to 12, so ch0, ch13 and ch26 start without members. Multiplying
        // by 13 keeps the callsigns apart, as no channel has more than 12.
        for (int m = 0; m < c % 13; ++m)
            channel.members.append("m" + QByteArray::number(c * 13 + m));
        report.append(channel);
    }
    ChannelTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(model, report);
    ChannelFilterProxy proxy;
    // Created only in the rows with a filter. Being declared after the proxy, it is also destroyed
    // before it.
    std::optional<QAbstractItemModelTester> proxyTester;
    if (!filter.isEmpty()) {
        proxyTester.emplace(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(&model);
        proxy.setFilterText(filter);
        // On a tree this small the filter is done within setFilterText(), so the test need not let
        // the event loop run. filterOverManyTurns() covers the case where it is not.
        QVERIFY(proxy.isApplied());
    }

    for (int update = 0; update < 50; ++update) {
        report = changed(report, random, update);
        // Worked out anew from the model each time, so an error left by one update would carry
        // over into the next and show up in the comparisons.
        const TreeMerge merge = mergeReport(model.content(), report, true);
        QVERIFY(TreeMergeSteps::fits(model, merge));
        model.beginUpdate();
        TreeMergeSteps steps(model, merge);
        // Every other update a change a turn, so that batches of one and of many are made.
        const EventLoopSlice spent;
        if (update % 2)
            QThread::usleep(EventLoopSlice::BudgetNs / 1000 + 500);
        // Odd updates pass the slice that is already over, even ones a new slice for each call,
        // which has its full time.
        while (!steps.step(update % 2 ? spent : EventLoopSlice(), batched)) {
        }

        ChannelTreeModel fresh;
        fill(fresh, report);
        QCOMPARE(textOf(model), textOf(fresh));
        if (!filter.isEmpty()) {
            // This proxy gets its source and text only after the update, so it filters the
            // finished tree in one go, while the other has followed each change since the start.
            ChannelFilterProxy expected;
            expected.setSourceModel(&fresh);
            expected.setFilterText(filter);
            QVERIFY(expected.isApplied());
            QCOMPARE(textOf(proxy), textOf(expected));
        }
    }
}

void TestChannelTreeModel::newcomersUntilTheNextUpdate()
{
    ChannelTreeModel model;
    fill(model, treeOf("A:x"));
    // A fill marks nobody: on a tree just loaded, every member would otherwise count as new.
    QCOMPARE(newcomers(model), QStringList{});
    const auto update = [&model](const QString &report) {
        const TreeMerge merge = mergeReport(model.content(), treeOf(report), true);
        model.beginUpdate();
        TreeMergeSteps steps(model, merge);
        while (!steps.step(EventLoopSlice())) {
        }
    };
    update("A:x,y");
    QCOMPARE(newcomers(model), QStringList{"A/y"});
    // Created after the first update, so it counts from the second one, in which y is still there
    // but no longer new.
    QSignalSpy faded(&model, &ChannelTreeModel::newcomersFaded);
    update("A:x,y");
    QCOMPARE(newcomers(model), QStringList{});
    QCOMPARE(faded.size(), 1);
    // Nobody came: nothing fades at the next update.
    update("A:x,y");
    QCOMPARE(faded.size(), 1);
    update("A:x,y;B:z");
    QCOMPARE(newcomers(model), QStringList{"B/z"});
    // Clears the marks at once, without waiting for another update.
    model.forgetNewcomers();
    QCOMPARE(newcomers(model), QStringList{});
}

void TestChannelTreeModel::whatTheMergeRemoves()
{
    ChannelTreeModel model;
    fill(model, treeOf("A:x,y;B:z;C:w"));
    const TreeMerge merge = mergeReport(model.content(), treeOf("A:x;B:w"), true);
    // No step is taken in this test. removes() has to answer beforehand, from the merge alone,
    // while the nodes are all still in the tree.
    TreeMergeSteps steps(model, merge);
    QVERIFY(!steps.removes(member(model, "A", "x")));
    QVERIFY(steps.removes(member(model, "A", "y")));
    QVERIFY(steps.removes(member(model, "B", "z")));
    // w moves from C, which goes.
    QVERIFY(!steps.removes(member(model, "C", "w")));
    // Row 2 is C, which the report does not list. Its member w survives in B, so the answer for a
    // channel says nothing about its members.
    QVERIFY(steps.removes(model.index(2, 0)));
    QVERIFY(!steps.removes(model.index(0, 0)));
}

void TestChannelTreeModel::sortOrder_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("shown");

    // By code point the capitals would come first: Alpha, Delta, beta, gamma.
    QTest::newRow("words, not code points") << "beta:;Alpha:;gamma:;Delta:"
                                            << "Alpha:;beta:;Delta:;gamma:";
    QTest::newRow("small letters before capitals") << "Ab:;ab:;AB:;aB:"
                                                   << "ab:;aB:;Ab:;AB:";
    QTest::newRow("accents after the plain letter") << "\u00e9a:;ea:;eb:"
                                                    << "ea:;\u00e9a:;eb:";
    QTest::newRow("members sorted too") << "A:zed,Amy,bob,Bea"
                                        << "A:Amy,Bea,bob,zed";
    // Two channels of the same name stay two rows, neither joined nor exchanged.
    QTest::newRow("equal names keep report order") << "A:x;A:y"
                                                   << "A:x;A:y";
    // Digits are compared one at a time and not as numbers, so "10" comes before "2".
    QTest::newRow("digits before letters") << "b:;2:;a:;10:"
                                           << "10:;2:;a:;b:";
}

void TestChannelTreeModel::sortOrder()
{
    QFETCH(QString, report);
    QFETCH(QString, shown);
    ChannelTreeModel model;
    fill(model, treeOf(report));
    QCOMPARE(textOf(model), shown);
}

void TestChannelTreeModel::largeChannelSortedInSteps()
{
    // More members than a run, in an order of their own: the steps end where one sort would.
    QStringList names;
    // Scatters the names in a repeatable way: i = 0 gives "a0" and i = 1 gives "p2229". 104729
    // shares no factor with 2500, so the 2500 numbers all differ and no two names are equal.
    for (int i = 0; i < 2500; ++i)
        names << QStringLiteral("%1%2").arg(QChar(u'a' + (i * 7919) % 26)).arg((i * 104729) % 2500);
    ChannelEntry channel{"big", {}};
    for (const QString &name : names)
        channel.members.append(name.toUtf8());
    ChannelTreeModel model;
    fill(model, {channel});
    // Sorts with the model's own collator, so the comparison is about the steps and not about two
    // ideas of alphabetical order.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return ChannelTreeModel::collator().compare(a, b) < 0;
    });
    QCOMPARE(textOf(model), QStringLiteral("big:") + names.join(QLatin1Char(',')));
}

void TestChannelTreeModel::channelIndexesFollowTheSort()
{
    ChannelTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    TreeFill filling(model);
    filling.add(ChannelBlock{"zulu", {"z2", "z1"}});
    filling.add(ChannelBlock{"alpha", {"a1"}});
    // One step brings in both small blocks, but the fill is not complete yet.
    filling.step(EventLoopSlice());
    // In report order until every channel has come, members too.
    QCOMPARE(textOf(model), QStringLiteral("zulu:z2,z1;alpha:a1"));
    // Held while zulu is still row 0 and z1 is row 1 below it. The sort moves both the channel and
    // the member inside it, so each index must follow its own node and the link between them must
    // hold.
    const QPersistentModelIndex zulu = model.index(0, 0);
    const QPersistentModelIndex z1 = model.index(1, 0, zulu);
    filling.setComplete();
    while (!filling.step(EventLoopSlice())) {
    }
    QCOMPARE(textOf(model), QStringLiteral("alpha:a1;zulu:z1,z2"));
    QCOMPARE(zulu.row(), 1);
    QCOMPARE(zulu.data().toString(), QStringLiteral("zulu"));
    QCOMPARE(z1.parent(), QModelIndex(zulu));
    QCOMPARE(z1.row(), 0);
    QCOMPARE(z1.data().toString(), QStringLiteral("z1"));
}

void TestChannelTreeModel::watchMarks()
{
    ChannelTreeModel model;
    fill(model, treeOf("A:Mira,Ben;B:Mira"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setWatched({"Mira"});
    // One signal for each row whose mark changes: Mira is in two channels.
    QCOMPARE(changed.size(), 2);
    QVERIFY(member(model, "A", "Mira").data(ChannelTreeModel::WatchedRole).toBool());
    QVERIFY(member(model, "B", "Mira").data(ChannelTreeModel::WatchedRole).toBool());
    QVERIFY(!member(model, "A", "Ben").data(ChannelTreeModel::WatchedRole).toBool());
    QVERIFY(!model.index(0, 0).data(ChannelTreeModel::WatchedRole).toBool());
    changed.clear();
    model.setWatched({"Mira", "Ben"});
    // Only Ben's row is reported. Mira was watched before and still is, so her two rows must stay
    // quiet.
    QCOMPARE(changed.size(), 1);
    model.setWatched({});
    QVERIFY(!member(model, "A", "Mira").data(ChannelTreeModel::WatchedRole).toBool());
}

// The filter follows each change of a merge applied a change at a time, and ends where a filter
// of the merged tree begins; a member shown that changes channel stays the same row.
void TestChannelTreeModel::filterFollowsMergesInSlices_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("members and channels") << "1";
    QTest::newRow("few members") << "m12";
    // Matches channels by name whatever the case: ch3 and ch30 to ch39. No callsign contains "ch",
    // so these channels are shown without members.
    QTest::newRow("a channel by its name") << "CH3";
    QTest::newRow("nothing") << "xyz";
}

void TestChannelTreeModel::filterFollowsMergesInSlices()
{
    QFETCH(QString, text);
    const auto [before, report] = manyChanges();
    ChannelTreeModel model;
    fill(model, before);
    ChannelFilterProxy proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(&model);
    proxy.setFilterText(text);
    QVERIFY(proxy.isApplied());
    // Taken from the proxy before the merge, so each index has to be carried through both the
    // source's change and the proxy's own mapping.
    QList<QPersistentModelIndex> shownMembers;
    for (int c = 0; c < proxy.rowCount(); ++c)
        for (int m = 0; m < proxy.rowCount(proxy.index(c, 0)); ++m)
            shownMembers.append(proxy.index(m, 0, proxy.index(c, 0)));

    const TreeMerge merge = mergeReport(model.content(), report, true);
    model.beginUpdate();
    TreeMergeSteps steps(model, merge);
    const EventLoopSlice spent;
    QThread::usleep(EventLoopSlice::BudgetNs / 1000 + 500);
    while (!steps.step(spent)) {
    }

    ChannelTreeModel merged;
    fill(merged, report);
    ChannelFilterProxy expected;
    expected.setSourceModel(&merged);
    expected.setFilterText(text);
    QCOMPARE(textOf(proxy), textOf(expected));
    // Each member shown before is shown still, or gone from the basestation.
    for (const QPersistentModelIndex &shown : std::as_const(shownMembers)) {
        // A member that left has no row any more, and there is nothing further to compare.
        if (!shown.isValid())
            continue;
        // Maps the surviving row back to the source and compares name and channel on both sides.
        // An index left behind under the old channel would show a different parent here.
        const QModelIndex node = proxy.mapToSource(shown);
        QVERIFY(node.isValid());
        QCOMPARE(shown.data().toString(), node.data().toString());
        QCOMPARE(shown.parent().data().toString(), node.parent().data().toString());
    }
}

// On a large tree the filter looks over a few turns; a text typed meanwhile drops the pass
// under way, and only the latest text's result is shown.
void TestChannelTreeModel::filterOverManyTurns()
{
    // 500 channels of 400 members, 200,000 in all, are enough that the filter cannot finish within
    // the call that sets its text.
    ChannelList tree;
    for (int c = 0; c < 500; ++c) {
        ChannelEntry channel{QByteArray("c") + QByteArray::number(c), {}};
        for (int m = 0; m < 400; ++m)
            channel.members.append((m % 2 ? "m\xc3\xa9" : "m") + QByteArray::number(c * 400 + m));
        tree.append(channel);
    }
    ChannelTreeModel model;
    fill(model, tree);
    ChannelFilterProxy proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(&model);
    // Waits until the proxy has settled on its new source, so that the spy created next counts
    // only what the two texts cause.
    QTRY_VERIFY(proxy.isApplied());
    QSignalSpy applied(&proxy, &ChannelFilterProxy::filterApplied);
    // Letters beyond ASCII are compared as strings, the slower way.
    proxy.setFilterText(QStringLiteral("\u00c9"));
    QVERIFY(!proxy.isApplied());
    proxy.setFilterText(QStringLiteral("\u00c91999"));
    QTRY_VERIFY(proxy.isApplied());
    // Exactly one signal: the pass for the first text was dropped and never announced a result.
    QCOMPARE(applied.size(), 1);
    // The capital in the text matches the small accented letter. Member 1999 is in c4, since 1999
    // / 400 is 4; the odd numbers from 19991 to 19999 are in c49, and those from 199901 to 199999
    // in c499. That makes the three channels awaited further down.
    QVERIFY(
        textOf(proxy).startsWith(QStringLiteral("c4:m\u00e91999;c49:m\u00e919991,m\u00e919993,")));
    ChannelFilterProxy expected;
    // Here the text is set before the source, the other way round from the first proxy. Both
    // orders must give the same view.
    expected.setFilterText(QStringLiteral("\u00c91999"));
    expected.setSourceModel(&model);
    QTRY_VERIFY(expected.isApplied());
    QCOMPARE(textOf(proxy), textOf(expected));

    // A refresh while filtering: large batches of channels are looked at over the next turns,
    // then the sort puts them in order.
    const QString filtered = textOf(proxy);
    (void)model.takeAll();
    QCOMPARE(proxy.rowCount(), 0);
    TreeFill filling(model);
    for (const ChannelEntry &channel : tree)
        filling.add(ChannelBlock{channel.name, channel.members});
    // Adds all the blocks without completing the fill, so the tree is in report order and not yet
    // sorted. The proxies catch up while the event loop runs, hence the waiting comparisons that
    // follow.
    while (filling.hasBlocksWaiting())
        filling.step(EventLoopSlice());
    QTRY_COMPARE(proxy.rowCount(), 3);
    QTRY_COMPARE(expected.rowCount(), 3);
    QCOMPARE(textOf(proxy), textOf(expected));
    filling.setComplete();
    while (!filling.step(EventLoopSlice())) {
    }
    // No waiting here: the proxy must have followed the sort by the time the last step returns.
    QCOMPARE(textOf(proxy), filtered);
}

void TestChannelTreeModel::filter_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString tree = QStringLiteral("Lobby:Mira,ben;Ladder:Amir,Zed;Quiet:");
    QTest::newRow("nothing to filter by") << tree << ""
                                          << "Ladder:Amir,Zed;Lobby:ben,Mira;Quiet:";
    QTest::newRow("members that match, in their channels") << tree << "mir"
                                                           << "Ladder:Amir;Lobby:Mira";
    QTest::newRow("letter case ignored") << tree << "ZED"
                                         << "Ladder:Zed";
    // The channel's name matches but none of its members do, and it has none. The other channels
    // are hidden, because neither they nor their members contain the text.
    QTest::newRow("a channel that matches by itself shows no others") << tree << "quie"
                                                                      << "Quiet:";
    QTest::newRow("a channel and a member both match") << tree << "l"
                                                       << "Ladder:;Lobby:";
    QTest::newRow("nothing matches") << tree << "xyz"
                                     << "";
    QTest::newRow("accented text") << "Caf\u00e9:Jos\u00e9"
                                   << "\u00c9"
                                   << "Caf\u00e9:Jos\u00e9";
}

void TestChannelTreeModel::filter()
{
    QFETCH(QString, tree);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ChannelTreeModel model;
    fill(model, treeOf(tree));
    ChannelFilterProxy proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(&model);
    proxy.setFilterText(text);
    QCOMPARE(textOf(proxy), shown);
    // Clearing the text must bring back each hidden row, in the order of the source.
    proxy.setFilterText({});
    QCOMPARE(textOf(proxy), textOf(model));
}

void TestChannelTreeModel::filterSurvivesUpdatesAndRefreshes()
{
    ChannelTreeModel model;
    ChannelFilterProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The proxy is attached to the empty model first, so it learns of these rows from insertions
    // rather than from a first look at a full tree.
    fill(model, treeOf("A:ann,bob"));
    proxy.setFilterText("an");
    QCOMPARE(textOf(proxy), QStringLiteral("A:ann"));

    const TreeMerge merge = mergeReport(model.content(), treeOf("A:bob,dan;B:hank,al"), true);
    model.beginUpdate();
    TreeMergeSteps steps(model, merge);
    while (!steps.step(EventLoopSlice())) {
    }
    // ann has left and dan has come, matching on "an" as hank does in the new channel B. bob and
    // al are in the tree but stay hidden.
    QCOMPARE(textOf(proxy), QStringLiteral("A:dan;B:hank"));

    (void)model.takeAll();
    fill(model, treeOf("C:Anna,carl"));
    // The text outlives the emptying of the model and applies to the next tree without being set
    // again.
    QCOMPARE(textOf(proxy), QStringLiteral("C:Anna"));
    // A refresh's sort moves channels and members, shown or not.
    (void)model.takeAll();
    fill(model, treeOf("D:zed,Andy,bo;E:x;C:Dan,carl,Anna"));
    // Sorted, the tree is C with Anna, carl, Dan, then D with Andy, bo, zed, then E. Hidden rows
    // move among the shown ones, so the proxy must keep its mapping right for both.
    QCOMPARE(textOf(proxy), QStringLiteral("C:Anna,Dan;D:Andy"));
}

void TestChannelTreeModel::filterField()
{
    ChannelTreeModel model;
    fill(model, treeOf("Lobby:Mira,ben;Ladder:Amir,Zed"));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QTreeView view;
    view.setModel(&model);
    ChannelFilterField field(model, view);
    layout->addWidget(&field);
    layout->addWidget(&view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!field.isVisible());
    QSignalSpy switched(&field, &ChannelFilterField::viewModelChanged);
    // Rows are those of the sorted tree: Ladder is 0 and Lobby is 1, and within Lobby ben is 0 and
    // Mira is 1.
    view.expand(model.index(1, 0));                             // Lobby, opened by the user
    view.setCurrentIndex(model.index(1, 0, model.index(1, 0))); // Mira

    field.open();
    QVERIFY(field.isVisible());
    QTRY_VERIFY(field.hasFocus());
    QTest::keyClicks(&field, "mi");
    QCOMPARE(textOf(*view.model()), QStringLiteral("Ladder:Amir;Lobby:Mira"));
    // Two letters were typed, but the view changes to the filtered model only once, with the first
    // of them.
    QCOMPARE(switched.size(), 1);
    // The channels left are opened to show the members that match; the selection stays.
    QVERIFY(view.isExpanded(view.model()->index(0, 0)));
    // The view's current index now belongs to the filtered model, where Mira has another row.
    // treeIndex() translates it so that it can be compared with an index of the tree.
    QCOMPARE(field.treeIndex(view.currentIndex()), model.index(1, 0, model.index(1, 0)));

    QTest::keyClick(&field, Qt::Key_Escape);
    QVERIFY(!field.isVisible());
    QCOMPARE(view.model(), &model);
    QCOMPARE(switched.size(), 2);
    // Opened as they were before the filter, with the same node selected.
    QVERIFY(!view.isExpanded(model.index(0, 0)));
    QVERIFY(view.isExpanded(model.index(1, 0)));
    QCOMPARE(view.currentIndex(), model.index(1, 0, model.index(1, 0)));

    field.open();
    QTest::keyClicks(&field, "z");
    QCOMPARE(textOf(*view.model()), QStringLiteral("Ladder:Zed"));
    // A node the filter hides is selected no more.
    QVERIFY(!view.currentIndex().isValid());
    // Deleting the only letter empties the text, which closes the field just as Escape does.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QVERIFY(!field.isVisible());
    QCOMPARE(textOf(*view.model()), QStringLiteral("Ladder:Amir,Zed;Lobby:ben,Mira"));
}

QTEST_MAIN(TestChannelTreeModel)
#include "tst_channeltreemodel.moc"
