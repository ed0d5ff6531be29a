// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/radar/FriendAlerts.h"
#include "tests/support/IsolatedText.h"

// Feeds FriendAlerts made-up check results at set times and compares the notices it returns for
// arrivals, gatherings and quiet hours. Each row of checksInTurn replays its steps in order on a
// single object, since what a step tells depends on who was there before and on what is still
// held. The other tests call takeCheck directly, to see that basestations are kept apart and what
// a notice carries besides its text.
Q_DECLARE_METATYPE(FriendAlerts::Rules)

namespace {

// A fixed day keeps the results independent of the date on which the tests run.
const QDate Day(2027, 1, 5);

// "Mira/ladder-finals Jon/Lobby": the friends on the basestation, each with its channel.
FavouriteStatus statusOf(const QStringList &friends)
{
    FavouriteStatus status;
    // Up with no friends is a check that worked and found nobody, which is not the same as a
    // failed one.
    status.state = FavouriteStatus::State::Up;
    for (const QString &online : friends) {
        // The slash stays with the channel: "Mira/a" becomes "Mira" and "/a".
        const qsizetype slash = online.indexOf(QLatin1Char('/'));
        status.friends.append({online.left(slash), online.mid(slash)});
    }
    return status;
}

// Called without arguments, it leaves gatherings and quiet hours off; the rejoin minutes keep
// their default in any case.
FriendAlerts::Rules rules(int gathering = 0, std::optional<QTime> from = {},
                          std::optional<QTime> to = {})
{
    FriendAlerts::Rules rules;
    rules.gatheringSize = gathering;
    rules.quietFrom = from;
    rules.quietTo = to;
    return rules;
}

} // namespace

class TestFriendAlerts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksInTurn_data();
    void checksInTurn();
    void eachBasestationOnItsOwn();
    void aNoticeSaysWhereToShow();
};

void TestFriendAlerts::checksInTurn_data()
{
    QTest::addColumn<FriendAlerts::Rules>("rules");
    // Each step: "HH:MM" then the friends on Ladder Night, or "down", or "release" (the held
    // notices are asked for).
    QTest::addColumn<QStringList>("steps");
    // What each step tells, notices joined by " | ".
    QTest::addColumn<QStringList>("told");

    // Mira was already there at the first check, so only Jon is news.
    QTest::newRow("the first check only learns")
        << rules() << QStringList{"20:00 Mira/a", "20:01 Mira/a Jon/b"}
        << QStringList{"", "Jon came to /b on Ladder Night"};
    // "20:00" alone is a check that found nobody. A single arrival is told with its channel,
    // several together without.
    QTest::newRow("arrivals of one check make one notice")
        << rules() << QStringList{"20:00", "20:01 Mira/a Jon/b"}
        << QStringList{"", "Mira and Jon came to Ladder Night"};
    QTest::newRow("three") << rules() << QStringList{"20:00", "20:01 Mira/a Jon/b Ana/c"}
                           << QStringList{"", "Mira, Jon and Ana came to Ladder Night"};
    // Three are all named; of five, two are named and the other 3 counted.
    QTest::newRow("five") << rules() << QStringList{"20:00", "20:01 Mira/a Jon/b Ana/c Bo/c Cy/d"}
                          << QStringList{"", "Mira, Jon and 3 others came to Ladder Night"};
    // Missing at 20:02 and back at 20:04 is too soon; the next row comes back at 20:05 and is
    // told.
    QTest::newRow("back within three minutes is not told again")
        << rules() << QStringList{"20:00", "20:01 Mira/a", "20:02", "20:04 Mira/a"}
        << QStringList{"", "Mira came to /a on Ladder Night", "", ""};
    QTest::newRow("back after three minutes is told")
        << rules() << QStringList{"20:00", "20:01 Mira/a", "20:02", "20:05 Mira/a"}
        << QStringList{"", "Mira came to /a on Ladder Night", "",
                       "Mira came to /a on Ladder Night"};
    QTest::newRow("a move within the basestation is no arrival")
        << rules() << QStringList{"20:00 Mira/a", "20:01 Mira/b"} << QStringList{"", ""};
    // If the failed check counted as Mira leaving, her being there at 20:10 would be told as an
    // arrival.
    QTest::newRow("a check that failed changes nothing")
        << rules() << QStringList{"20:00 Mira/a", "20:01 down", "20:10 Mira/a"}
        << QStringList{"", "", ""};
    // These hours run past midnight. The arrival of 23:30 is still held at 07:59 and comes out at
    // 08:00, so the end itself is no longer quiet; at 08:01 nothing is left, as a notice is handed
    // out once.
    QTest::newRow("quiet hours hold notices until they end")
        << rules(0, QTime(23, 0), QTime(8, 0))
        << QStringList{"22:58", "23:30 Mira/a", "07:59 release", "08:00 release", "08:01 release"}
        << QStringList{"", "", "", "Mira came to /a on Ladder Night", ""};
    QTest::newRow("outside quiet hours nothing is held")
        << rules(0, QTime(23, 0), QTime(8, 0)) << QStringList{"22:00", "22:59 Mira/a"}
        << QStringList{"", "Mira came to /a on Ladder Night"};
    // The start belongs to the quiet hours and the end does not: 13:00 holds, 14:00 releases.
    QTest::newRow("quiet hours within one day")
        << rules(0, QTime(13, 0), QTime(14, 0))
        << QStringList{"12:00", "13:00 Mira/a", "13:59 release", "14:00 release"}
        << QStringList{"", "", "", "Mira came to /a on Ladder Night"};
    // The third friend at 20:02 reaches the size, and the gathering follows the arrival; a fourth
    // at 20:03 does not tell it again.
    QTest::newRow("a gathering is told once")
        << rules(3)
        << QStringList{"20:00 Mira/a", "20:01 Mira/a Jon/b", "20:02 Mira/a Jon/b Ana/c",
                       "20:03 Mira/a Jon/b Ana/c Bo/d"}
        << QStringList{"", "Jon came to /b on Ladder Night",
                       "Ana came to /c on Ladder Night | 3 of your friends are on Ladder Night",
                       "Bo came to /d on Ladder Night"};
    // One friend at 20:10 is below the size of 2, so reaching 2 again at 20:20 is a new gathering.
    QTest::newRow("a gathering that broke up is told again")
        << rules(2)
        << QStringList{"20:00", "20:01 Mira/a Jon/b", "20:10 Mira/a", "20:20 Mira/a Ana/b"}
        << QStringList{
               "", "Mira and Jon came to Ladder Night | 2 of your friends are on Ladder Night", "",
               "Ana came to /b on Ladder Night | 2 of your friends are on Ladder Night"};
    // Who is there at the first check is no arrival, but their number already makes a gathering.
    QTest::newRow("a gathering at the first check is told")
        << rules(2) << QStringList{"20:00 Mira/a Jon/b"}
        << QStringList{"2 of your friends are on Ladder Night"};
    QTest::newRow("no gathering alert while it is off")
        << rules(0) << QStringList{"20:00 Mira/a Jon/b Ana/c Bo/d"} << QStringList{""};
}

void TestFriendAlerts::checksInTurn()
{
    QFETCH(FriendAlerts::Rules, rules);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    // A row with fewer texts than steps would make the loop read past the end of the list.
    QCOMPARE(steps.size(), told.size());

    FriendAlerts alerts(rules);
    QDate day = Day;
    QTime last(0, 0);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QStringList words = steps.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QTime time = QTime::fromString(words.takeFirst(), QStringLiteral("HH:mm"));
        // A time earlier than the step before belongs to the next day: 07:59 after 23:30 moves
        // from 5 to 6 January.
        if (time < last)
            day = day.addDays(1);
        last = time;
        const QDateTime now(day, time);
        QList<FriendAlerts::Notice> notices;
        if (words == QStringList{"release"}) {
            notices = alerts.releaseHeld(now);
        } else {
            FavouriteStatus status = statusOf(words);
            // statusOf took the word "down" for a friend, so a default status replaces what it
            // built.
            if (words == QStringList{"down"})
                status = {};
            notices = alerts.takeCheck(QStringLiteral("ladder"), QStringLiteral("Ladder Night"),
                                       status, now);
        }
        // The table reads the sentences without the marks that set each name apart;
        // eachBasestationOnItsOwn checks them.
        QStringList texts;
        for (const FriendAlerts::Notice &notice : notices)
            texts << QString(notice.text).remove(QChar(0x2068)).remove(QChar(0x2069));
        // No notices join to an empty text, which is how the table writes a step that tells
        // nothing.
        QVERIFY2(texts.join(QStringLiteral(" | ")) == told.at(i),
                 qPrintable(QStringLiteral("step %1: %2").arg(i).arg(texts.join(" | "))));
    }
}

void TestFriendAlerts::eachBasestationOnItsOwn()
{
    FriendAlerts alerts;
    const QDateTime now(Day, QTime(20, 0));
    // The first check of each address only learns, so Mira being on Casual is not told either.
    QVERIFY(alerts.takeCheck("ladder", "Ladder Night", statusOf({}), now).isEmpty());
    QVERIFY(alerts.takeCheck("casual", "Casual", statusOf({"Mira/x"}), now).isEmpty());
    // Mira left Casual a minute ago: coming to Ladder Night is an arrival all the same.
    QVERIFY(alerts.takeCheck("casual", "Casual", statusOf({}), now.addSecs(30)).isEmpty());
    const auto notices =
        alerts.takeCheck("ladder", "Ladder Night", statusOf({"Mira/a"}), now.addSecs(60));
    QCOMPARE(notices.size(), 1);
    // Here the marks around the names stay in the comparison.
    QCOMPARE(notices.at(0).text,
             isolatedNames(QStringLiteral("[Mira] came to [/a] on [Ladder Night]")));

    // A favourite removed is forgotten, held notices included.
    FriendAlerts quiet(rules(0, QTime(0, 0), QTime(23, 59)));
    QVERIFY(quiet.takeCheck("ladder", "Ladder Night", statusOf({}), now).isEmpty());
    // 20:00 lies within the quiet hours, so the arrival is held and nothing is returned.
    QVERIFY(quiet.takeCheck("ladder", "Ladder Night", statusOf({"Mira/a"}), now).isEmpty());
    QCOMPARE(quiet.heldCount(), 1);
    quiet.forget("ladder");
    QCOMPARE(quiet.heldCount(), 0);
}

void TestFriendAlerts::aNoticeSaysWhereToShow()
{
    FriendAlerts alerts;
    const QDateTime now(Day, QTime(20, 0));
    QVERIFY(alerts.takeCheck("ladder", "Ladder Night", statusOf({}), now).isEmpty());
    const auto notices = alerts.takeCheck("ladder", "Ladder Night",
                                          statusOf({"Mira/ladder-finals", "Jon/Lobby"}), now);
    // Both friends came in one check and share a notice.
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.at(0).kind, FriendAlerts::Notice::Kind::Arrival);
    QCOMPARE(notices.at(0).address, QStringLiteral("ladder"));
    // A notice has one callsign and one channel to show; with several arrivals, they are those of
    // the first.
    QCOMPARE(notices.at(0).callsign, QStringLiteral("Mira"));
    QCOMPARE(notices.at(0).channel, QStringLiteral("/ladder-finals"));
}

QTEST_GUILESS_MAIN(TestFriendAlerts)
#include "tst_friendalerts.moc"
