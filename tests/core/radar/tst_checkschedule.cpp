// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/radar/CheckSchedule.h"

namespace {
// Walks a CheckSchedule through hand-picked millisecond times, so no test waits or needs a
// network. A test sets the interval or start gap, hands over the addresses with the current time,
// then moves them through next, started and finished or abandoned. It compares which address may
// go and when each is due again.
constexpr qint64 Minute = 60 * 1000;
}

class TestCheckSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backsOffAfterFailures_data();
    void backsOffAfterFailures();
    void aFailureDelaysAndASuccessRestores();
    void newFavouritesAreDueAtOnceInOrder();
    void startsStayAGapApart();
    void aFavouriteUnderWayIsNotStartedAgain();
    void aFavouriteThatStaysKeepsItsTimes();
};

void TestCheckSchedule::backsOffAfterFailures_data()
{
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("delay");

    QTest::newRow("no failure") << Minute << 0 << Minute;
    QTest::newRow("one") << Minute << 1 << 2 * Minute;
    QTest::newRow("two") << Minute << 2 << 4 * Minute;
    QTest::newRow("three") << Minute << 3 << 8 * Minute;
    // Four doublings of a minute make 16 minutes, so the cap of 10 takes over.
    QTest::newRow("four: at most 10 minutes") << Minute << 4 << 10 * Minute;
    // A thousand doublings would overflow 64 bits; the answer must still be the cap.
    QTest::newRow("many") << Minute << 1000 << 10 * Minute;
    QTest::newRow("30 s, five") << Minute / 2 << 5 << 10 * Minute;
    QTest::newRow("30 s, four") << Minute / 2 << 4 << 8 * Minute;
    // The cap limits only the growth: an interval of 15 minutes is neither cut to 10 nor
    // lengthened by failures.
    QTest::newRow("an interval above the cap stays") << 15 * Minute << 3 << 15 * Minute;
}

void TestCheckSchedule::backsOffAfterFailures()
{
    QFETCH(qint64, interval);
    QFETCH(int, failures);
    QFETCH(qint64, delay);
    QCOMPARE(CheckSchedule::delayAfter(interval, failures), delay);
}

void TestCheckSchedule::aFailureDelaysAndASuccessRestores()
{
    CheckSchedule schedule;
    schedule.setIntervalMs(Minute);
    schedule.setAddresses({"a"}, 0);
    schedule.started("a", 0);
    schedule.finished("a", false, 1000);
    // The delay counts from the finish at 1000, not from the start at 0.
    QCOMPARE(schedule.dueMs("a"), 1000 + 2 * Minute);
    QCOMPARE(schedule.next(1000 + 2 * Minute - 1), std::nullopt);
    QCOMPARE(schedule.next(1000 + 2 * Minute), std::optional<QString>("a"));
    schedule.started("a", 1000 + 2 * Minute);
    schedule.finished("a", false, 2000 + 2 * Minute);
    // The second failure waits 4 minutes from its own finish at 2000 + 2 minutes.
    QCOMPARE(schedule.dueMs("a"), 2000 + 6 * Minute);
    QCOMPARE(schedule.failures("a"), 2);
    schedule.started("a", 2000 + 6 * Minute);
    schedule.finished("a", true, 3000 + 6 * Minute);
    QCOMPARE(schedule.failures("a"), 0);
    QCOMPARE(schedule.dueMs("a"), 3000 + 7 * Minute);
}

void TestCheckSchedule::newFavouritesAreDueAtOnceInOrder()
{
    CheckSchedule schedule;
    schedule.setAddresses({"a", "b"}, 100);
    QCOMPARE(schedule.next(100), std::optional<QString>("a"));
    schedule.started("a", 100);
    // Both are due at 100; with "a" under way, the next in list order comes up.
    QCOMPARE(schedule.next(100), std::optional<QString>("b"));
}

void TestCheckSchedule::startsStayAGapApart()
{
    CheckSchedule schedule;
    schedule.setStartGapMs(750);
    schedule.setAddresses({"a", "b", "c"}, 0);
    schedule.started(*schedule.next(0), 0);
    // "b" has been due since 0, but the gap runs from the last start.
    QCOMPARE(schedule.next(749), std::nullopt);
    QCOMPARE(schedule.next(750), std::optional<QString>("b"));
    schedule.started("b", 750);
    QCOMPARE(schedule.next(1499), std::nullopt);
    QCOMPARE(schedule.next(1500), std::optional<QString>("c"));
}

void TestCheckSchedule::aFavouriteUnderWayIsNotStartedAgain()
{
    CheckSchedule schedule;
    schedule.setAddresses({"a"}, 0);
    schedule.started("a", 0);
    // No result was reported, so "a" stays out however late it gets.
    QCOMPARE(schedule.next(10 * Minute), std::nullopt);
    schedule.abandoned("a");
    QCOMPARE(schedule.next(10 * Minute), std::optional<QString>("a"));
}

void TestCheckSchedule::aFavouriteThatStaysKeepsItsTimes()
{
    CheckSchedule schedule;
    schedule.setIntervalMs(Minute);
    schedule.setAddresses({"a"}, 0);
    schedule.started("a", 0);
    schedule.finished("a", false, 0);
    // "a" has moved and "b" is listed twice; "a" still keeps its due time and failure, while "b"
    // is due at the time of this call.
    schedule.setAddresses({"b", "a", "b"}, 5000);
    QCOMPARE(schedule.dueMs("a"), 2 * Minute);
    QCOMPARE(schedule.failures("a"), 1);
    QCOMPARE(schedule.dueMs("b"), 5000);
    schedule.setAddresses({"b"}, 6000);
    // An address no longer in the list answers -1.
    QCOMPARE(schedule.dueMs("a"), -1);
}

QTEST_GUILESS_MAIN(TestCheckSchedule)
#include "tst_checkschedule.moc"
