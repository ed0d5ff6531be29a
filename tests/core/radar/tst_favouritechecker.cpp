// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/radar/FavouriteCheck.h"
#include "core/radar/FavouriteChecker.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/SignalWait.h"

namespace {

// Runs a FavouriteChecker against loopback servers that answer, refuse, stay silent, trickle or
// never end, and checks the states it reports, how many checks run at once and when the next one
// is due. Each test sets up its servers and favourites, calls start, then waits on the checked
// signal, a status or a server's connection count. Tests that compare exact times pass in a
// SetClock, which stands still until advance is called.
const QDateTime Start(QDate(2027, 1, 5), QTime(20, 0));

// Four callsigns in two channels and one channel left empty; statesOfAFavourite relies on the
// count of 4 and on where Mira is.
const QByteArray Ladder =
    statusReportOf({"/Lobby:Ace,Bob", "/ladder-finals:Mira,Oskar", "/Quiet:"}, "Ladder Night");

} // namespace

class TestFavouriteChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statesOfAFavourite_data();
    void statesOfAFavourite();
    void aSlowFavouriteNeverHoldsUpAnother();
    void atMostTwoAtOnce();
    void spreadChecksStartApart();
    void removingAFavouriteCancelsItsCheck();
    void backsOffOnTheClockAndComesBack();
    void theWindowsReportCountsAsTheCheck();
};

void TestFavouriteChecker::statesOfAFavourite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<FavouriteStatus::State>("state");
    QTest::addColumn<QString>("reason");

    QTest::newRow("serving") << "serving" << FavouriteStatus::State::Up << "";
    QTest::newRow("refusing") << "refusing" << FavouriteStatus::State::Refused
                              << "connection refused";
    QTest::newRow("silent") << "silent" << FavouriteStatus::State::TimedOut << "no answer in time";
    // The address is turned down for its port 0, yet the result still arrives through the checked
    // signal like the others.
    QTest::newRow("an address that is not one")
        << "invalid" << FavouriteStatus::State::Unresolved << "the address is not valid";
    // The server does answer here, but an error status counts as Unreachable, apart from a refused
    // connection.
    QTest::newRow("an HTTP error")
        << "error" << FavouriteStatus::State::Unreachable << "an HTTP error status";
}

void TestFavouriteChecker::statesOfAFavourite()
{
    QFETCH(QString, kind);
    QFETCH(FavouriteStatus::State, state);
    QFETCH(QString, reason);

    LoopbackBasestation basestation;
    // The rows "refusing" and "invalid" put another address in its place below.
    QString address = favouriteAddressOf(basestation);
    if (kind == QLatin1String("serving"))
        basestation.setResponse(StatusPath, Ladder);
    else if (kind == QLatin1String("silent"))
        basestation.setResponse(StatusPath, {}, LoopbackBasestation::Behaviour::StaySilent);
    else if (kind == QLatin1String("error"))
        basestation.setResponse(StatusPath, "HTTP/1.0 404 Not Found\r\n\r\n");
    else if (kind == QLatin1String("refusing"))
        address = QStringLiteral("127.0.0.1:%1").arg(refusingPort());
    else if (kind == QLatin1String("invalid"))
        address = QStringLiteral("127.0.0.1:0");

    SetClock clock(Start);
    FavouriteChecker checker(clock);
    // The silent row has to run into this limit, so it is kept well under the 5 seconds waited for
    // the signal.
    checker.setTimeLimit(600);
    // Nobody is in no channel of the report, so Mira alone may turn up among the friends.
    checker.setWatched({QStringLiteral("Mira"), QStringLiteral("Nobody")});
    checker.setFavourites({address});
    // The spy must exist before start, or an early signal would go uncounted.
    QSignalSpy checked(&checker, &FavouriteChecker::checked);
    checker.start();
    QVERIFY(waitForSignals(checked, 1, 5000));

    const FavouriteStatus status = checked.at(0).at(1).value<FavouriteStatus>();
    QCOMPARE(checked.at(0).at(0).toString(), address);
    QCOMPARE(status.state, state);
    QCOMPARE(status.reason, reason);
    // The clock stands still, so the time matches exactly however long the check really took.
    QCOMPARE(status.checkedAt, Start);
    QCOMPARE(checker.status(address).state, state);
    if (state == FavouriteStatus::State::Up) {
        QCOMPARE(status.serverName, QStringLiteral("Ladder Night"));
        QCOMPARE(status.memberCount, 4);
        QCOMPARE(status.friends, (QList<FriendOnline>{{"Mira", "/ladder-finals"}}));
        // The response time is measured for real and varies, so only its sign can be checked.
        QVERIFY(status.responseMs >= 0);
    } else {
        QVERIFY(status.friends.isEmpty());
        // Even the 404, which was an answer, leaves -1 here.
        QCOMPARE(status.responseMs, -1);
    }
}

void TestFavouriteChecker::aSlowFavouriteNeverHoldsUpAnother()
{
    LoopbackBasestation silent;
    silent.setResponse(StatusPath, {}, LoopbackBasestation::Behaviour::StaySilent);
    LoopbackBasestation trickling;
    trickling.setTrickleInterval(50);
    trickling.setResponse(StatusPath, Ladder, LoopbackBasestation::Behaviour::Trickle);
    // Sends past every size limit.
    LoopbackBasestation endless;
    endless.setResponse(StatusPath, "HTTP/1.0 200 OK\r\n", LoopbackBasestation::Behaviour::Endless);
    LoopbackBasestation serving;
    serving.setResponse(StatusPath, Ladder);

    FavouriteChecker checker;
    checker.setSpread(false);
    // The serving one is last: with two places, it can start only once an earlier check gives its
    // place up.
    checker.setFavourites({favouriteAddressOf(silent), favouriteAddressOf(trickling),
                           favouriteAddressOf(endless), favouriteAddressOf(serving)});
    QElapsedTimer elapsed;
    elapsed.start();
    checker.start();
    QTRY_COMPARE_WITH_TIMEOUT(checker.status(favouriteAddressOf(serving)).state,
                              FavouriteStatus::State::Up, 5000);
    // The two slow ones gave their places after a while; they did not keep them to the end.
    QVERIFY2(elapsed.elapsed() < FavouriteChecker::SlowCheckMs + 1500,
             qPrintable(QString::number(elapsed.elapsed())));
    // Giving up its place does not end the silent check or give it a result; it has simply not
    // been judged yet.
    QCOMPARE(checker.status(favouriteAddressOf(silent)).state, FavouriteStatus::State::NotChecked);
    // A reply without end is cut off and counted as a failure instead of being read forever.
    QTRY_COMPARE_WITH_TIMEOUT(checker.status(favouriteAddressOf(endless)).state,
                              FavouriteStatus::State::Unreachable, 10000);
}

void TestFavouriteChecker::atMostTwoAtOnce()
{
    // Held by pointer, so a server stays where it is when the vector grows.
    std::vector<std::unique_ptr<LoopbackBasestation>> silent;
    QStringList addresses;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(std::make_unique<LoopbackBasestation>());
        silent.back()->setResponse(StatusPath, {}, LoopbackBasestation::Behaviour::StaySilent);
        addresses << favouriteAddressOf(*silent.back());
    }
    const auto connections = [&] {
        int count = 0;
        for (const auto &basestation : silent)
            count += basestation->connectionCount();
        return count;
    };
    FavouriteChecker checker;
    checker.setSpread(false);
    checker.setFavourites(addresses);
    checker.start();
    QTRY_COMPARE(connections(), 2);
    // A third check might start a little late, so the count is looked at again halfway to the slow
    // mark.
    QTest::qWait(FavouriteChecker::SlowCheckMs / 2);
    QCOMPARE(connections(), 2);
    QCOMPARE(checker.checksUnderWay(), 2);
    // Past the slow mark, the next two go.
    QTRY_COMPARE_WITH_TIMEOUT(connections(), 4, FavouriteChecker::SlowCheckMs + 2000);
}

void TestFavouriteChecker::spreadChecksStartApart()
{
    std::vector<std::unique_ptr<LoopbackBasestation>> basestations;
    QStringList addresses;
    for (int i = 0; i < 3; ++i) {
        basestations.push_back(std::make_unique<LoopbackBasestation>());
        basestations.back()->setResponse(StatusPath, Ladder);
        addresses << favouriteAddressOf(*basestations.back());
    }
    SetClock clock(Start);
    FavouriteChecker checker(clock);
    // The clock moves 2 seconds in all, far less than this interval, so no favourite comes round
    // twice and the third signal has to be the third address.
    checker.setIntervalSeconds(30);
    checker.setFavourites(addresses);
    QSignalSpy checked(&checker, &FavouriteChecker::checked);
    checker.start();
    QVERIFY(waitForSignals(checked, 1));
    // The clock stands: the others wait for their turn, however often the checker looks.
    QTest::qWait(600);
    QCOMPARE(checked.count(), 1);
    // One second is enough for one more start; the checker finds this out by itself, without a
    // call to poll.
    clock.advance(1000);
    QVERIFY(waitForSignals(checked, 2));
    clock.advance(1000);
    QVERIFY(waitForSignals(checked, 3));
    QCOMPARE(checked.at(2).at(0).toString(), addresses.at(2));
}

void TestFavouriteChecker::removingAFavouriteCancelsItsCheck()
{
    LoopbackBasestation silent;
    silent.setResponse(StatusPath, {}, LoopbackBasestation::Behaviour::StaySilent);
    LoopbackBasestation serving;
    serving.setResponse(StatusPath, Ladder);

    FavouriteChecker checker;
    checker.setSpread(false);
    checker.setFavourites({favouriteAddressOf(silent)});
    QSignalSpy checked(&checker, &FavouriteChecker::checked);
    checker.start();
    // Once the request has arrived, the check is truly under way when the favourite is removed.
    QVERIFY(silent.waitForRequests(1));
    QVERIFY(checker.isChecking(favouriteAddressOf(silent)));
    QElapsedTimer elapsed;
    elapsed.start();
    checker.setFavourites({favouriteAddressOf(serving)});
    // The check is gone as soon as setFavourites returns, without the event loop running first.
    QVERIFY(!checker.isChecking(favouriteAddressOf(silent)));
    QTRY_COMPARE_WITH_TIMEOUT(checker.checksUnderWay(), 0, 1000);
    QVERIFY(elapsed.elapsed() < 1000);
    // The one signal is the serving favourite's; a cancelled check sends none.
    QCOMPARE(checked.count(), 1);
    QCOMPARE(checked.at(0).at(0).toString(), favouriteAddressOf(serving));
    QCOMPARE(checker.status(favouriteAddressOf(silent)).state, FavouriteStatus::State::NotChecked);
}

void TestFavouriteChecker::backsOffOnTheClockAndComesBack()
{
    LoopbackBasestation basestation;
    basestation.setResponse(StatusPath, "HTTP/1.0 503 Busy\r\n\r\n");
    const QString address = favouriteAddressOf(basestation);
    SetClock clock(Start);
    FavouriteChecker checker(clock);
    checker.setIntervalSeconds(60);
    checker.setFavourites({address});
    QSignalSpy checked(&checker, &FavouriteChecker::checked);
    checker.start();
    QVERIFY(waitForSignals(checked, 1));
    QCOMPARE(checker.status(address).state, FavouriteStatus::State::Unreachable);
    // One failure doubles the 60 seconds, counted from a clock that has not moved since the start.
    QCOMPARE(checker.schedule().dueMs(address), clock.nowMs() + 2 * 60 * 1000);

    // One millisecond short of due: poll makes the checker look, and the wait gives a check
    // started too early time to connect.
    clock.advance(2 * 60 * 1000 - 1);
    checker.poll();
    QTest::qWait(300);
    QCOMPARE(basestation.connectionCount(), 1);
    clock.advance(1);
    // That last millisecond makes it due. The 503 comes again, and the second failure in a row
    // doubles the delay to 4 minutes.
    QVERIFY(waitForSignals(checked, 2));
    QCOMPARE(checker.schedule().dueMs(address), clock.nowMs() + 4 * 60 * 1000);

    basestation.setResponse(StatusPath, Ladder);
    clock.advance(4 * 60 * 1000);
    QVERIFY(waitForSignals(checked, 3));
    QCOMPARE(checker.status(address).state, FavouriteStatus::State::Up);
    QCOMPARE(checker.status(address).checkedAt, clock.now());
    // One success drops the whole back-off: the next check is a plain interval away.
    QCOMPARE(checker.schedule().dueMs(address), clock.nowMs() + 60 * 1000);
}

void TestFavouriteChecker::theWindowsReportCountsAsTheCheck()
{
    LoopbackBasestation shown;
    shown.setResponse(StatusPath, Ladder);
    LoopbackBasestation other;
    other.setResponse(StatusPath, Ladder);
    SetClock clock(Start);
    FavouriteChecker checker(clock);
    checker.setSpread(false);
    checker.setFavourites({favouriteAddressOf(shown), favouriteAddressOf(other)});
    const ChannelList channels{{"/Lobby", {"Mira", "Jon"}}, {"/Quiet", {}}};
    // Handed in before start, the report already counts as this favourite's check, so only the
    // other one is due.
    checker.takeReport(favouriteAddressOf(shown),
                       statusOfReport("Shown", channels, {QStringLiteral("Jon")}));
    checker.start();
    // The other's request proves that the checker is running; without it, no connection to the
    // first would prove nothing.
    QVERIFY(other.waitForRequests(1));
    QTest::qWait(300);
    QCOMPARE(shown.connectionCount(), 0);
    const FavouriteStatus status = checker.status(favouriteAddressOf(shown));
    QCOMPARE(status.state, FavouriteStatus::State::Up);
    // Name, count and friend are those of the report handed in; the server's own answer would have
    // given Ladder Night and 4 members.
    QCOMPARE(status.serverName, QStringLiteral("Shown"));
    QCOMPARE(status.memberCount, 2);
    QCOMPARE(status.friends, (QList<FriendOnline>{{"Jon", "/Lobby"}}));
}

QTEST_GUILESS_MAIN(TestFavouriteChecker)
#include "tst_favouritechecker.moc"
