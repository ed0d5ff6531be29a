// SPDX-License-Identifier: GPL-3.0-or-later
#include <atomic>
#include <ctime>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "core/history/History.h"
#include "core/history/HistoryRecorder.h"
#include "core/history/HistoryStore.h"
#include "tests/support/ChannelNotation.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"

namespace {

// Times are in milliseconds. The type is qint64 because spans such as 100 * Day, 8,640,000,000, do
// not fit into 32 bits.
constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = 24 * Hour;
const QString Base = QStringLiteral("base.example");

// Monday 7 December 2026, 00:00 UTC; the tests run with TZ=UTC.
qint64 monday()
{
    return QDateTime(QDate(2026, 12, 7), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

// "came alice@Lobby", "moved carol@A>B".
QString described(const PresenceEvent &event)
{
    // Indexed by the value of the kind, so the words must stand in the order of the enumerators of
    // PresenceKind.
    static const char *const kinds[] = {"came", "left", "moved", "present"};
    QString text = QLatin1String(kinds[int(event.kind)]) + QLatin1Char(' ') + event.callsign +
                   QLatin1Char('@');
    // Only a move has a channel before it: "moved carol@" gets "A>" here and "B" below.
    if (event.kind == PresenceKind::Moved)
        text += event.previousChannel + QLatin1Char('>');
    return text + event.channel;
}

// A report: the minute it came at (from monday()) and its channels.
struct Report
{
    qint64 minute;
    QStringList channels;
};

// Records the reports with a fresh recorder into the store.
void recordAll(HistoryStore &store, const QList<Report> &reports, qint64 start = monday())
{
    // A fresh recorder knows no earlier report, so the first report of each call records who is
    // present and not who came. Calling this twice therefore gives two separate stretches of
    // recording.
    HistoryRecorder recorder;
    for (const Report &report : reports) {
        // The store's result also says who did the recording; from() reduces it to success or an
        // error, which is all that is needed here.
        const Result<> written = Result<>::from(store.write(
            recorder.record(Base, channels(report.channels), start + report.minute * Minute)));
        QVERIFY2(bool(written), qPrintable(written.error()));
    }
}

} // namespace

// Lets a list of reports be a column of test data. It has to stand at global scope, because the
// macro specialises a Qt template.
Q_DECLARE_METATYPE(QList<Report>)

class TestHistory final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void recordsChanges_data();
    void recordsChanges();
    void logIsNewestFirstAndFiltered_data();
    void logIsNewestFirstAndFiltered();
    void countsOverAPeriod();
    void lastSeen_data();
    void lastSeen();
    void weekStrip_data();
    void weekStrip();
    void pruneKeepsRecentDays();
    void clearEmptiesEverything();
    void twoCopiesRecordAtOnce();

    void unusableFileIsLeftAlone_data();
    void unusableFileIsLeftAlone();
    void lockedFileFailsTheWriteOnly();
    void fullDiskKeepsWhatWasThere();
    void historyReportsAFailureOnce();
    void historyRecordsAndAnswersOffTheCallersThread();
    void historyDeletesOldEntriesWhenFirstOpened();
    void callsignsDifferingInCaseAreTwoPeople();
    void twoCopiesRecordABasestationOnce();
    void clearInOneCopyIsNoticedByTheOther();
    void pruneGoesInSlicesAndGivesTheSpaceBack();
    void aCopyRunningForDaysKeepsPruning();
    void upgrade_data();
    void upgrade();
    void upgradeIsToldOnce();

private:
    // Replaced before each test and each data row, so no test finds the history of another. path()
    // can be used once init() has run.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("history.sqlite")); }
};

void TestHistory::initTestCase()
{
    // The week strip sorts times into hours of the day, and the expected cells count on the local
    // hour being the UTC hour. tzset() makes the C library read the changed variable.
    qputenv("TZ", "UTC");
    tzset();
}

void TestHistory::init()
{
    // Assigning a new directory deletes the one before it, with the database in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The expected events and member count are those of the last report in each row; the ones before
// it set up what the recorder remembers.
void TestHistory::recordsChanges_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("members");

    QTest::newRow("first report records who is there")
        << QList<Report>{{0, {"Lobby:alice,bob", "Games:carol"}}}
        << QStringList{"present alice@Lobby", "present bob@Lobby", "present carol@Games"} << 3;
    // People who stay where they are give no event, but they still count as members.
    QTest::newRow("nothing changed")
        << QList<Report>{{0, {"Lobby:alice"}}, {1, {"Lobby:alice"}}} << QStringList{} << 1;
    // The events are grouped by kind, in the order came, left, moved. An empty "Games:" is a
    // channel without members. Bob, dave and carol make the three members.
    QTest::newRow("came, left and moved")
        << QList<Report>{{0, {"Lobby:alice,bob", "Games:carol"}},
                         {1, {"Lobby:bob,dave", "Games:", "Quiet:carol"}}}
        << QStringList{"came dave@Lobby", "left alice@Lobby", "moved carol@Games>Quiet"} << 3;
    QTest::newRow("an empty basestation")
        << QList<Report>{{0, {"Lobby:alice"}}, {1, {}}} << QStringList{"left alice@Lobby"} << 0;
    // When in the gap alice left and bob came is not known: no arrival or departure is made up.
    QTest::newRow("after a long gap only who is there")
        << QList<Report>{{0, {"Lobby:alice"}}, {60, {"Lobby:bob"}}}
        << QStringList{"present bob@Lobby"} << 1;
    // The second report is five minutes earlier than the first. Alice did not change, yet is
    // recorded as present again, as if recording had just begun.
    QTest::newRow("a clock set back starts afresh")
        << QList<Report>{{10, {"Lobby:alice"}}, {5, {"Lobby:alice"}}}
        << QStringList{"present alice@Lobby"} << 1;
    // The empty first report matters: without it the member would be "present" and not "came".
    QTest::newRow("callsigns not in UTF-8 are read byte for byte")
        << QList<Report>{{0, {}}, {1, {QString::fromLatin1("Lobby:") + QChar(0xe9)}}}
        << QStringList{QStringLiteral("came ") + QChar(0xe9) + QStringLiteral("@Lobby")} << 1;
}

void TestHistory::recordsChanges()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, events);
    QFETCH(int, members);

    // One recorder for all reports of the row, since each batch holds the changes against the
    // report before.
    HistoryRecorder recorder;
    HistoryBatch last;
    for (const Report &report : reports) {
        ChannelList list = channels(report.channels);
        // The non-UTF-8 row: the channel text holds one Latin-1 byte.
        for (ChannelEntry &channel : list)
            for (QByteArray &member : channel.members)
                if (member == QString(QChar(0xe9)).toUtf8())
                    member = QByteArray("\xe9");
        // Overwritten on each pass, so the batch of the last report is what remains.
        last = recorder.record(Base, list, monday() + report.minute * Minute);
    }
    QStringList recorded;
    for (const PresenceEvent &event : last.events)
        recorded << described(event);
    QCOMPARE(recorded, events);
    QCOMPARE(last.members, members);
    // The batch carries the time of the report itself, not the time at which it was handled.
    QCOMPARE(last.time, monday() + reports.last().minute * Minute);
}

void TestHistory::logIsNewestFirstAndFiltered_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("log");

    // Four reports give three entries: bob, present in the first one, is not a change and is not
    // in the log.
    QTest::newRow("everything, newest first")
        << QString()
        << QStringList{"left alice@Lobby", "moved bob@Lobby>Games", "came alice@Lobby"};
    QTest::newRow("part of a callsign, any case")
        << QStringLiteral("LIC") << QStringList{"left alice@Lobby", "came alice@Lobby"};
    // In an SQL LIKE pattern "%" would match every callsign. Here it has to be looked for as a
    // character, and no callsign contains it.
    QTest::newRow("wildcards are plain text") << QStringLiteral("%") << QStringList{};
    QTest::newRow("nobody") << QStringLiteral("zed") << QStringList{};
}

void TestHistory::logIsNewestFirstAndFiltered()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, log);

    HistoryStore store(path(), QStringLiteral("log"));
    recordAll(store, {{0, {"Lobby:bob"}},
                      {1, {"Lobby:bob,alice"}},
                      {2, {"Lobby:alice", "Games:bob"}},
                      {3, {"Games:bob"}}});
    const auto entries = store.log(Base, filter, 100);
    QVERIFY2(bool(entries), qPrintable(entries.error()));
    QStringList shown;
    for (const LogEntry &entry : *entries)
        shown << described(entry.event);
    QCOMPARE(shown, log);
    // The last change, alice leaving, was noticed in the report of minute 3 and bears that time.
    if (!entries->isEmpty())
        QCOMPARE(entries->first().time, monday() + 3 * Minute);
    // Entries belong to one basestation; the same filter on another one finds nothing.
    QVERIFY(store.log(QStringLiteral("other.example"), filter, 100)->isEmpty());
}

void TestHistory::countsOverAPeriod()
{
    HistoryStore store(path(), QStringLiteral("counts"));
    recordAll(store, {{0, {"Lobby:a"}}, {1, {"Lobby:a,b"}}, {2, {"Lobby:a,b,c"}}, {3, {}}});
    // Both ends of the period belong to it. The four reports have 1, 2, 3 and 0 members, and
    // minutes 1 to 2 give the points 2 and 3.
    const auto points = store.counts(Base, monday() + 1 * Minute, monday() + 2 * Minute);
    QVERIFY2(bool(points), qPrintable(points.error()));
    QCOMPARE(points->size(), 2);
    QCOMPARE(points->at(0).members, 2);
    QCOMPARE(points->at(1).members, 3);
    QCOMPARE(points->at(1).time, monday() + 2 * Minute);
}

// The minute column is the expected time. For somebody on now it is the last report; for somebody
// who left, the first report without them.
void TestHistory::lastSeen_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("onNow");
    QTest::addColumn<qint64>("minute");
    QTest::addColumn<QString>("channel");
    // When it is asked, in minutes from monday(): a minute after the last report unless given.
    QTest::addColumn<qint64>("askedAt");

    // Alice is missing from minute 5 on. Bob moves from Lobby to Games by minute 10 and stays to
    // the end.
    const QList<Report> evening{{0, {"Lobby:alice,bob"}},
                                {5, {"Lobby:bob", "Games:"}},
                                {10, {"Games:bob"}},
                                {12, {"Games:bob"}}};
    QTest::newRow("left: when they left")
        << evening << "alice" << true << false << 5LL << "Lobby" << -1LL;
    QTest::newRow("still there: on now")
        << evening << "bob" << true << true << 12LL << "Games" << -1LL;
    // The recording stopped: what its last report said is three days old.
    QTest::newRow("in a report three days old: last seen then")
        << evening << "bob" << true << false << 12LL << "Games" << 12LL + 3 * 24 * 60;
    QTest::newRow("callsign in another case is someone else")
        << evening << "BOB" << false << false << 0LL << "" << -1LL;
    QTest::newRow("never seen") << evening << "carol" << false << false << 0LL << "" << -1LL;
    // Recording stopped at minute 12 and began again two hours later without bob.
    QList<Report> later = evening;
    // The 118 minutes from 12 to 130 are a gap in the recording, not a time in which bob is known
    // to have stayed or left.
    later.append({130, {"Lobby:alice"}});
    // Bob's time is 12, where the stretch ended, and not 130, the first report without him: nobody
    // knows when he left in between.
    QTest::newRow("there when an earlier stretch ended")
        << later << "bob" << true << false << 12LL << "Games" << -1LL;
    QTest::newRow("back after a gap")
        << later << "alice" << true << true << 130LL << "Lobby" << -1LL;
    // "Mira" and "mira" are two people: each has a last seen of their own.
    const QList<Report> twoSpellings{
        {0, {"Lobby:Mira,mira"}}, {5, {"Lobby:mira"}}, {9, {"Lobby:mira"}}};
    QTest::newRow("Mira left") << twoSpellings << "Mira" << true << false << 5LL << "Lobby" << -1LL;
    QTest::newRow("mira stayed") << twoSpellings << "mira" << true << true << 9LL << "Lobby"
                                 << -1LL;
}

void TestHistory::lastSeen()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QString, callsign);
    QFETCH(bool, known);
    QFETCH(bool, onNow);
    QFETCH(qint64, minute);
    QFETCH(QString, channel);
    QFETCH(qint64, askedAt);

    HistoryStore store(path(), QStringLiteral("seen"));
    recordAll(store, reports);
    // -1 means a minute after the last report: for the evening, whose last report is at 12, the
    // question is asked at 13.
    const qint64 asked = askedAt >= 0 ? askedAt : reports.last().minute + 1;
    const auto seen = store.lastSeen(Base, callsign, monday() + asked * Minute);
    QVERIFY2(bool(seen), qPrintable(seen.error()));
    QCOMPARE(seen->known, known);
    // The columns after "known" are just fillers for a callsign that was not found.
    if (!known)
        return;
    QCOMPARE(seen->onNow, onNow);
    QCOMPARE(seen->channel, channel);
    QCOMPARE(seen->time, monday() + minute * Minute);
}

// "1 20 1/2" reads: Monday, the hour from 20:00, on in one of the two Mondays recorded. "0/1" was
// recorded without them being on, which differs from a cell that is not known.
void TestHistory::weekStrip_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("callsigns");
    // How many of them must be on together; 0 for all.
    QTest::addColumn<int>("atLeast");
    // Every recorded cell, as "day hour on/recorded"; every other cell is not known.
    QTest::addColumn<QStringList>("cells");

    // Reports every 10 minutes from Monday 20:00 to 21:30; alice on from 20:30 to 21:10.
    QList<Report> evening;
    for (qint64 minute = 20 * 60; minute <= 21 * 60 + 30; minute += 10) {
        // The end is exclusive: alice is in the report of 21:00 and missing from the one of 21:10,
        // so both hours are touched.
        const bool on = minute >= 20 * 60 + 30 && minute < 21 * 60 + 10;
        evening.append({minute, {on ? "Lobby:alice,bob" : "Lobby:bob"}});
    }
    const QStringList alice{"alice"};
    // Monday 30 November was not recorded: only 7 December counts.
    QTest::newRow("an evening's stay, the other Monday not known")
        << evening << alice << 0 << QStringList{"1 20 1/1", "1 21 1/1"};

    QList<Report> twoMondays = evening;
    // The same evening a week earlier, minute -8,880 onwards, up to 20:50 only. The hour from
    // 20:00 is then recorded twice and the one from 21:00 once.
    for (qint64 minute = 20 * 60 - 7 * 24 * 60; minute <= 20 * 60 + 50 - 7 * 24 * 60; minute += 10)
        twoMondays.append({minute, {"Lobby:bob"}});
    // The earlier Monday was appended last. Reports must go in by time, because a recorder that
    // sees the clock go back starts afresh.
    std::sort(twoMondays.begin(), twoMondays.end(),
              [](const Report &a, const Report &b) { return a.minute < b.minute; });
    QTest::newRow("on one of two recorded Mondays")
        << twoMondays << alice << 0 << QStringList{"1 20 1/2", "1 21 1/1"};

    // There at the start of recording and never left: on until the last report, 23:05.
    QTest::newRow("there from the first report")
        << QList<Report>{{22 * 60 + 50, {"Lobby:alice"}}, {23 * 60 + 5, {"Lobby:alice"}}} << alice
        << 0 << QStringList{"1 22 1/1", "1 23 1/1"};
    // A single report is enough to make its hour recorded.
    QTest::newRow("recorded, somebody else on")
        << QList<Report>{{20 * 60, {"Lobby:bob"}}} << alice << 0 << QStringList{"1 20 0/1"};

    // Gone from the report at 21:55: the hour from 22:00 was recorded but alice was not on.
    QList<Report> late;
    // The first report is at 20:45, so alice is on for just the last quarter of that hour. Any
    // part of an hour counts as on.
    for (qint64 minute = 20 * 60 + 45; minute <= 22 * 60 + 15; minute += 5)
        late.append({minute, {minute < 21 * 60 + 55 ? "Lobby:alice" : "Lobby:"}});
    QTest::newRow("a departure at 21:55 shades 20 and 21")
        << late << alice << 0 << QStringList{"1 20 1/1", "1 21 1/1", "1 22 0/1"};
    QTest::newRow("the callsign in another case is someone else")
        << late << QStringList{"Alice"} << 0 << QStringList{"1 20 0/1", "1 21 0/1", "1 22 0/1"};

    // Mira 20:00-21:30, Ann 21:10-22:00, Ben 20:20-20:40; reports every 10 minutes to 22:20.
    QList<Report> three;
    for (qint64 minute = 20 * 60; minute <= 22 * 60 + 20; minute += 10) {
        QStringList on;
        // Mira is in the reports up to 21:20, Ann in those from 21:10 to 21:50, Ben in those of
        // 20:20 and 20:30.
        if (minute < 21 * 60 + 30)
            on << "Mira";
        if (minute >= 21 * 60 + 10 && minute < 22 * 60)
            on << "Ann";
        if (minute >= 20 * 60 + 20 && minute < 20 * 60 + 40)
            on << "Ben";
        three.append({minute, {QStringLiteral("Lobby:") + on.join(u',')}});
    }
    const QStringList group{"Mira", "Ann", "Ben"};
    // 0 asks for all of the three at the same moment. Sharing an hour with each other is not
    // enough.
    QTest::newRow("all three: never at once")
        << three << group << 0 << QStringList{"1 20 0/1", "1 21 0/1", "1 22 0/1"};
    // Mira and Ben overlap from 20:20 to 20:40, Mira and Ann from 21:10 to 21:30.
    QTest::newRow("at least two: Mira with Ben at 20, with Ann at 21")
        << three << group << 2 << QStringList{"1 20 1/1", "1 21 1/1", "1 22 0/1"};
    QTest::newRow("Ann and Ben never met") << three << QStringList{"Ann", "Ben"} << 2
                                           << QStringList{"1 20 0/1", "1 21 0/1", "1 22 0/1"};
    // Ann is missing from the report of 22:00, so nobody of the group is on in that hour, although
    // it was recorded.
    QTest::newRow("at least one of them")
        << three << group << 1 << QStringList{"1 20 1/1", "1 21 1/1", "1 22 0/1"};
}

void TestHistory::weekStrip()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, callsigns);
    QFETCH(int, atLeast);
    QFETCH(QStringList, cells);

    HistoryStore store(path(), QStringLiteral("week"));
    recordAll(store, reports);
    // From Monday 30 November to the end of Monday 7 December.
    const qint64 to = monday() + Day - 1;
    // The start works out as monday() - 7 * Day, midnight a week earlier. The period has eight
    // days, so Monday is the one weekday in it twice, and a Monday cell can reach 2.
    const auto strip = store.weekStrip(Base, callsigns, to - 8 * Day + 1, to, atLeast);
    QVERIFY2(bool(strip), qPrintable(strip.error()));
    QStringList known;
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            const WeekCell &cell = (*strip)[day][hour];
            QVERIFY(cell.on <= cell.recorded);
            // Each cell has an entry for every callsign asked about, whether they were on or not.
            QCOMPARE(cell.byCallsign.size(), callsigns.size());
            // Cells are gathered by day and then by hour, so the expected lists must be written in
            // that order. Days count from 0 here and from 1 in the text.
            if (cell.known())
                known << QStringLiteral("%1 %2 %3/%4")
                             .arg(day + 1)
                             .arg(hour)
                             .arg(cell.on)
                             .arg(cell.recorded);
        }
    }
    QCOMPARE(known, cells);
}

void TestHistory::pruneKeepsRecentDays()
{
    HistoryStore store(path(), QStringLiteral("prune"));
    recordAll(store, {{0, {"Lobby:old"}}, {1, {}}});
    recordAll(store, {{0, {"Lobby:new"}}, {1, {}}}, monday() + 100 * Day);
    // The cut lies between the two stretches: everything of the first is older, everything of the
    // second is younger.
    QVERIFY(store.prune(monday() + 10 * Day));
    QVERIFY(!store.lastSeen(Base, QStringLiteral("old"), monday() + 101 * Day)->known);
    QVERIFY(store.lastSeen(Base, QStringLiteral("new"), monday() + 101 * Day)->known);
    // Two of the four reports are left, so the member counts are pruned along with the stays.
    QCOMPARE(store.counts(Base, 0, monday() + 200 * Day)->size(), 2);
}

void TestHistory::clearEmptiesEverything()
{
    HistoryStore store(path(), QStringLiteral("clear"));
    recordAll(store, {{0, {"Lobby:alice"}}, {1, {}}});
    // The three checks below cover the log, the member counts and the last seen, which are asked
    // for separately and must all be empty.
    QVERIFY(store.clear());
    QVERIFY(store.log(Base, {}, 10)->isEmpty());
    QVERIFY(store.counts(Base, 0, monday() + Day)->isEmpty());
    QVERIFY(!store.lastSeen(Base, QStringLiteral("alice"), monday() + Day)->known);
}

void TestHistory::twoCopiesRecordAtOnce()
{
    HistoryStore first(path(), QStringLiteral("first"));
    HistoryStore second(path(), QStringLiteral("second"));
    HistoryRecorder one;
    HistoryRecorder two;
    for (int minute = 0; minute < 5; ++minute) {
        // Alice is there in the odd minutes. Five reports thus give four changes: came, left,
        // came, left.
        const ChannelList report = channels({minute % 2 ? "Lobby:alice" : "Lobby:"});
        QVERIFY(first.write(one.record(Base, report, monday() + minute * Minute)));
        // The second copy holds the file open for reading meanwhile.
        QVERIFY(second.counts(Base, 0, monday() + Day));
        // Each copy records a basestation of its own, so neither has to leave the recording to the
        // other.
        QVERIFY(second.write(two.record(QStringLiteral("b"), report, monday() + minute * Minute)));
    }
    // Each store is asked for what the other one wrote.
    QCOMPARE(first.counts(QStringLiteral("b"), 0, monday() + Day)->size(), 5);
    QCOMPARE(second.log(Base, {}, 10)->size(), 4);
}

void TestHistory::unusableFileIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("folderIsAFile");

    QTest::newRow("garbage") << QByteArray(4096, 'x') << false;
    // The length is given because the text has zero bytes in it, and a constructor without a
    // length would stop at the first.
    QTest::newRow("truncated database")
        << QByteArray("SQLite format 3\0\x10\0\x01\x01", 21) << false;
    QTest::newRow("its folder is a file") << QByteArray("not a folder") << true;
}

void TestHistory::unusableFileIsLeftAlone()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, folderIsAFile);

    // In the folder case the path goes through a plain file, so the database can be neither opened
    // nor created there.
    const QString file = folderIsAFile ? m_dir->filePath(QStringLiteral("data")) : path();
    QVERIFY(writeFileBytes(file, contents));
    const QString storePath = folderIsAFile ? file + QStringLiteral("/history.sqlite") : file;
    {
        // The block closes the store before the bytes are compared, so that anything written on
        // closing would show as well.
        HistoryStore store(storePath, QStringLiteral("bad"));
        const Result<> written = Result<>::from(
            store.write(HistoryRecorder().record(Base, channels({"Lobby:alice"}), monday())));
        QVERIFY(!written);
        // The message has to name the file, so that the user can tell which one is meant.
        QVERIFY2(written.error().contains(storePath), qPrintable(written.error()));
        // Reading fails as an error too, and does not pass for an empty history.
        QVERIFY(!store.log(Base, {}, 10));
    }
    QCOMPARE(readFileBytes(file), contents);
}

void TestHistory::lockedFileFailsTheWriteOnly()
{
    HistoryStore store(path(), QStringLiteral("locked"));
    recordAll(store, {{0, {"Lobby:alice"}}});
    {
        // A second connection in the same process plays the other copy. It needs a connection name
        // of its own, as Qt keeps its connections by name.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path());
        QVERIFY(other.open());
        QSqlQuery lock(other);
        // Holds SQLite's write lock until the ROLLBACK, so the store's write runs out of patience
        // and fails.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        HistoryRecorder recorder;
        const Result<> written = Result<>::from(
            store.write(recorder.record(Base, channels({"Lobby:bob"}), monday() + Minute)));
        QVERIFY(!written);
        QVERIFY2(written.error().contains(QStringLiteral("locked")), qPrintable(written.error()));
        // The lock must be given up before the connection closes and before the store is asked to
        // write again.
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        other.close();
    }
    // Stands after the block because Qt wants no query or database object to be using a connection
    // that is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // Once the other copy lets go, writing works again and nothing was lost.
    HistoryRecorder recorder;
    // A new recorder again: the one that saw bob would hold a report the store does not have.
    QVERIFY(store.write(recorder.record(Base, channels({"Lobby:carol"}), monday() + 2 * Minute)));
    QVERIFY(store.lastSeen(Base, QStringLiteral("alice"), monday() + Day)->known);
    // The failed write must have left nothing behind, not even a part of its report.
    QVERIFY(!store.lastSeen(Base, QStringLiteral("bob"), monday() + Day)->known);
}

void TestHistory::fullDiskKeepsWhatWasThere()
{
    HistoryStore store(path(), QStringLiteral("full"));
    recordAll(store, {{0, {"Lobby:alice"}}});
    QStringList crowd;
    // The callsigns come to more than 140,000 bytes in all, well over the limit of 65,536 set
    // below, so the write has to run into it.
    for (int i = 0; i < 5000; ++i)
        crowd << QStringLiteral("member-with-a-long-callsign-%1").arg(i);
    {
        // The limit object lives for this block alone, and the queries after it run without it.
        const FileSizeLimit limit(64 * 1024);
        HistoryRecorder recorder;
        const Result<> written = Result<>::from(store.write(recorder.record(
            Base, channels({QStringLiteral("Lobby:") + crowd.join(QLatin1Char(','))}), monday())));
        QVERIFY(!written);
    }
    QVERIFY(store.lastSeen(Base, QStringLiteral("alice"), monday() + Day)->known);
    // The first of the crowd is looked for because that one had the best chance of being written
    // before space ran out. The report must be stored whole or not at all.
    QVERIFY(!store.lastSeen(Base, crowd.first(), monday() + Day)->known);
    // The one point left is alice's report; the failed report's member count is gone too.
    QCOMPARE(store.counts(Base, 0, monday() + Day)->size(), 1);
}

void TestHistory::historyReportsAFailureOnce()
{
    QVERIFY(writeFileBytes(path(), QByteArray(4096, 'x')));
    History history(path());
    QSignalSpy failed(&history, &History::failed);
    QSignalSpy recorded(&history, &History::recorded);
    history.record(Base, channels({"Lobby:alice"}));
    history.record(Base, channels({"Lobby:bob"}));
    // Work is done on another thread and its signals arrive through the event loop, which this
    // wait keeps running. "recorded" comes for a report that could not be stored as well, so it
    // marks the end of both attempts.
    QTRY_COMPARE(recorded.size(), 2);
    // Both writes failed, yet the user is told once.
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains(path()));
    QVERIFY(history.hasFailed());
    QCOMPARE(readFileBytes(path()), QByteArray(4096, 'x'));
}

void TestHistory::historyRecordsAndAnswersOffTheCallersThread()
{
    History history(path());
    QSignalSpy recorded(&history, &History::recorded);
    history.record(Base, channels({"Lobby:alice"}), monday());
    history.record(Base, channels({"Lobby:alice,bob"}), monday() + Minute);

    QThread *answeredOn = nullptr;
    QStringList log;
    // The first function runs with the store on the history's own thread, the second gets its
    // result back on the thread that asked. The answer may therefore touch local variables without
    // a lock.
    history.ask<QList<LogEntry>>(
        this, [](HistoryStore &store) { return store.log(Base, {}, 10); },
        [&](const Result<QList<LogEntry>> &entries) {
            answeredOn = QThread::currentThread();
            for (const LogEntry &entry : *entries)
                log << described(entry.event);
        });
    // Alice was there in the first report and is not in the log, so bob's arrival is its one
    // entry.
    QTRY_COMPARE(log, QStringList{"came bob@Lobby"});
    QCOMPARE(answeredOn, QThread::currentThread());
    // Both reports were handled before the answer came, since requests are worked off in the order
    // made.
    QCOMPARE(recorded.size(), 2);

    QSignalSpy cleared(&history, &History::cleared);
    history.clear();
    // Clearing also happens on the other thread, so its end is awaited and not assumed.
    QTRY_COMPARE(cleared.size(), 1);
    QVERIFY(!history.hasFailed());
}

void TestHistory::historyDeletesOldEntriesWhenFirstOpened()
{
    // The real time is used because this History keeps its own clock; the entries are aged against
    // the present.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        HistoryStore store(path(), QStringLiteral("old"));
        // One stay on each side of the age limit: 91 days must go, 89 days must stay. The block
        // closes the store before History opens the file.
        recordAll(store, {{0, {"Lobby:old"}}, {1, {}}}, now - 91 * Day);
        recordAll(store, {{0, {"Lobby:recent"}}, {1, {}}}, now - 89 * Day);
    }
    History history(path());
    QSignalSpy pruned(&history, &History::pruned);
    // Opening the file starts the prune; the queries do not wait for it.
    history.ask<int>(
        this, [](HistoryStore &) { return Result<int>(0); }, [](const Result<int> &) {});
    QVERIFY(waitForSignals(pruned, 1, 5000));
    QStringList log;
    // Keeps "not answered yet" apart from an answer with the wrong entries, which then fails at
    // once in the comparison below.
    bool answered = false;
    history.ask<QList<LogEntry>>(
        this, [](HistoryStore &store) { return store.log(Base, {}, 10); },
        [&](const Result<QList<LogEntry>> &entries) {
            answered = true;
            for (const LogEntry &entry : *entries)
                log << described(entry.event);
        });
    QTRY_VERIFY(answered);
    // "recent" was present in a first report, which gives no log entry, so the departure is the
    // one line. That of "old" is gone.
    QCOMPARE(log, QStringList{"left recent@Lobby"});
}

void TestHistory::callsignsDifferingInCaseAreTwoPeople()
{
    HistoryStore store(path(), QStringLiteral("case"));
    // If case were ignored, the same person would be there throughout and the log would be empty.
    recordAll(store, {{0, {"Lobby:Mira"}}, {1, {"Lobby:Mira,mira"}}, {2, {"Lobby:mira"}}});
    QStringList shown;
    const auto log = store.log(Base, {}, 10);
    for (const LogEntry &entry : *log)
        shown << described(entry.event);
    QCOMPARE(shown, (QStringList{"left Mira@Lobby", "came mira@Lobby"}));
    const auto upper = store.lastSeen(Base, QStringLiteral("Mira"), monday() + 3 * Minute);
    const auto lower = store.lastSeen(Base, QStringLiteral("mira"), monday() + 3 * Minute);
    QVERIFY(!upper->onNow);
    // The time is the report of minute 2, the first without Mira, though mira was in it.
    QCOMPARE(upper->time, monday() + 2 * Minute);
    QVERIFY(lower->onNow);
}

void TestHistory::twoCopiesRecordABasestationOnce()
{
    HistoryStore first(path(), QStringLiteral("first"));
    HistoryStore second(path(), QStringLiteral("second"));
    HistoryRecorder one;
    HistoryRecorder two;
    const QList<QStringList> reports{{"Lobby:alice"}, {"Lobby:alice,bob"}, {"Lobby:bob"}};
    for (int minute = 0; minute < reports.size(); ++minute) {
        const ChannelList report = channels(reports.at(minute));
        const qint64 time = monday() + minute * Minute;
        // The first copy to write takes the lease on the basestation and renews it with each
        // report. The second, a second later each time, is told so and stores nothing.
        QCOMPARE(*first.write(one.record(Base, report, time)), HistoryStore::Written::Recorded);
        QCOMPARE(*second.write(two.record(Base, report, time + 1000)),
                 HistoryStore::Written::LeftToAnotherCopy);
    }
    // With both copies writing, each change would stand here twice.
    QStringList shown;
    const auto log = second.log(Base, {}, 10);
    for (const LogEntry &entry : *log)
        shown << described(entry.event);
    QCOMPARE(shown, (QStringList{"left alice@Lobby", "came bob@Lobby"}));

    // The first copy stops renewing its lease: the second takes over once it has run out.
    const qint64 later = monday() + 2 * Minute + HistoryStore::LeaseMs / 2;
    QCOMPARE(*second.write(two.record(Base, channels({"Lobby:bob"}), later)),
             HistoryStore::Written::LeftToAnotherCopy);
    // A minute more than the whole lease after the last renewal. The very next report of the
    // second copy is then stored.
    const qint64 expired = monday() + 3 * Minute + HistoryStore::LeaseMs;
    QCOMPARE(*second.write(two.record(Base, channels({"Lobby:bob,carol"}), expired)),
             HistoryStore::Written::Recorded);
    QVERIFY(second.lastSeen(Base, QStringLiteral("carol"), expired)->onNow);
    // A copy that closes hands over at once.
    first.releaseLeases();
    HistoryStore third(path(), QStringLiteral("third"));
    // By now the lease belongs to the second copy, so this is the release that lets the third
    // write a minute later, without waiting for it to run out.
    second.releaseLeases();
    HistoryRecorder three;
    QCOMPARE(*third.write(three.record(Base, channels({"Lobby:dave"}), expired + Minute)),
             HistoryStore::Written::Recorded);
}

void TestHistory::clearInOneCopyIsNoticedByTheOther()
{
    HistoryStore recording(path(), QStringLiteral("recording"));
    HistoryStore clearing(path(), QStringLiteral("clearing"));
    HistoryRecorder recorder;
    // All calls share one recorder, which still remembers alice and bob after the other copy has
    // emptied the file.
    auto write = [&](const QStringList &report, qint64 minute) {
        return bool(
            recording.write(recorder.record(Base, channels(report), monday() + minute * Minute)));
    };
    QVERIFY(write({"Lobby:alice"}, 0));
    QVERIFY(write({"Lobby:alice,bob"}, 1));
    QVERIFY(clearing.clear());
    QVERIFY(!clearing.lastSeen(Base, QStringLiteral("alice"), monday() + 2 * Minute)->known);
    // The recording copy's next report starts afresh: everyone there is on now.
    QVERIFY(write({"Lobby:alice,bob"}, 2));
    for (const QString &callsign : {QStringLiteral("alice"), QStringLiteral("bob")}) {
        const auto seen = clearing.lastSeen(Base, callsign, monday() + 2 * Minute);
        QVERIFY(seen->known);
        QVERIFY(seen->onNow);
    }
    // Being present at a fresh start is no arrival, so the log stays empty until alice leaves in
    // the next report.
    QVERIFY(clearing.log(Base, {}, 10)->isEmpty());
    QVERIFY(write({"Lobby:bob"}, 3));
    QCOMPARE(clearing.log(Base, {}, 10)->size(), 1);
    const auto strip =
        clearing.weekStrip(Base, QStringLiteral("alice"), monday(), monday() + Day - 1);
    // The first cell is Monday from 00:00. Alice's stay from minute 2 to 3, recorded after the
    // clearing, is what marks it.
    QCOMPARE(strip->at(0).at(0).on, 1);
}

void TestHistory::pruneGoesInSlicesAndGivesTheSpaceBack()
{
    HistoryStore store(path(), QStringLiteral("slices"));
    // A day of a busy evening long ago, then one recent report.
    HistoryRecorder recorder;
    // No callsign comes twice, so each of the 60 reports replaces all 200 members: 12,000 stays to
    // be pruned.
    for (int minute = 0; minute < 60; ++minute) {
        QStringList members;
        for (int i = 0; i < 200; ++i)
            members << QStringLiteral("member-%1-%2").arg(minute).arg(i);
        QVERIFY(store.write(
            recorder.record(Base, channels({QStringLiteral("Lobby:") + members.join(u',')}),
                            monday() + minute * Minute)));
    }
    // A recorder of its own, so the old evening does not count as the report before this one.
    HistoryRecorder recent;
    QVERIFY(store.write(recent.record(Base, channels({"Lobby:new"}), monday() + 100 * Day)));
    // New pages may still be in the write-ahead log, so the database file alone would not show the
    // space in use.
    const auto fileSize = [this] {
        return QFileInfo(path()).size() + QFileInfo(path() + QStringLiteral("-wal")).size();
    };
    const qint64 before = fileSize();
    int slices = 0;
    for (;;) {
        // Deletes a limited amount and says whether there is more. The caller repeats it, and
        // other requests can be served in between.
        const Result<bool> more = store.pruneSlice(monday() + 10 * Day, 1000);
        QVERIFY2(bool(more), qPrintable(more.error()));
        ++slices;
        // A query between two slices is answered.
        QVERIFY(store.lastSeen(Base, QStringLiteral("new"), monday() + 100 * Day)->known);
        if (!*more)
            break;
    }
    // 12,000 stays at 1,000 a slice take at least 12 slices. Fewer would mean that a slice did
    // more than it was allowed to.
    QVERIFY2(slices >= 12, qPrintable(QString::number(slices)));
    QVERIFY(!store.lastSeen(Base, QStringLiteral("member-0-0"), monday() + 100 * Day)->known);
    QVERIFY(store.log(Base, {}, 10)->isEmpty());
    QCOMPARE(store.counts(Base, 0, monday() + 200 * Day)->size(), 1);
    const qint64 after = fileSize();
    // Deleting rows in SQLite leaves free pages inside the file; the size falls only if these are
    // given back to the file system.
    QVERIFY2(after < before / 4, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    // The log must be emptied as well, or the space would just have moved there. A missing file
    // also has size 0.
    QCOMPARE(QFileInfo(path() + QStringLiteral("-wal")).size(), 0);
}

void TestHistory::aCopyRunningForDaysKeepsPruning()
{
    // Read by the history's thread as well.
    std::atomic<qint64> now = monday();
    History history(path());
    // Set before the first report, so that no report is stored under the real time.
    history.setClock([&now] { return now.load(); });
    QSignalSpy recorded(&history, &History::recorded);
    // 100 days, a report every six hours while the copy runs in the tray.
    for (int hour = 0; hour < 100 * 24; hour += 6) {
        now = monday() + hour * Hour;
        // No time is passed, so the report is dated by the clock set above.
        history.record(Base, channels({QStringLiteral("Lobby:day-%1").arg(hour / 24)}));
    }
    QVERIFY(waitForSignals(recorded, 400, 20000));
    // Asked until the last prune has come through: what is older than the days kept is gone.
    bool firstKnown = true;
    bool lastKnown = false;
    // The macro runs the whole function again until it returns true, and so puts a new question
    // each time.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bool answered = false;
            history.ask<LastSeen>(
                this,
                [&](HistoryStore &store) {
                    firstKnown = store.lastSeen(Base, QStringLiteral("day-0"), now)->known;
                    lastKnown = store.lastSeen(Base, QStringLiteral("day-99"), now)->known;
                    // The result itself is a filler. What was found goes out through the two
                    // captured variables, which are read after the answer has arrived.
                    return Result<LastSeen>(LastSeen{});
                },
                [&](const Result<LastSeen> &) { answered = true; });
            // The callback writes to a local of this function, so the function must not return
            // before the answer is in. The event loop has to run meanwhile, or it would never be
            // delivered.
            while (!answered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            return !firstKnown;
        }(),
        10000);
    // Pruning must stop at the age limit and leave the last day.
    QVERIFY(lastKnown);
}

void TestHistory::upgrade_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a file of the first layout is converted") << "first" << true;
    QTest::newRow("a file of a later version is left alone") << "later" << false;
    QTest::newRow("a conversion that fails leaves the file") << "broken" << false;
}

void TestHistory::upgrade()
{
    QFETCH(QString, kind);
    QFETCH(bool, opens);

    if (kind == QLatin1String("first")) {
        // A stored file is used because the present code writes the present layout and could not
        // make one of the first.
        QVERIFY(QFile::copy(
            QStringLiteral(TARNBY_TEST_DATA_DIR "/history/history-first-schema.sqlite"), path()));
    } else {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery query(db);
        if (kind == QLatin1String("later")) {
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE stays(x)")));
            // One above the version this code knows, whatever that is, so the row stays right when
            // the number is raised.
            QVERIFY(query.exec(
                QStringLiteral("PRAGMA user_version=%1").arg(HistoryStore::SchemaVersion + 1)));
        } else {
            // Events without the columns the conversion reads.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE events(x)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO events VALUES(1)")));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
    }
    // Read before the store touches the file, as the measure for "left alone".
    const QByteArray bytes = readFileBytes(path());
    HistoryStore store(path(), QStringLiteral("upgrade"));
    const Result<> opened = store.open();
    QCOMPARE(bool(opened), opens);
    if (!opens) {
        QVERIFY2(opened.error().contains(path()), qPrintable(opened.error()));
        QCOMPARE(readFileBytes(path()), bytes);
        // No journal, backup or half-converted copy may be left beside the file either.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("history.sqlite")});
        return;
    }
    QVERIFY(!store.upgradeNote().isEmpty());
    // Everything the first layout held reads the same: the log, last seen and the counts.
    const qint64 evening = monday() + 20 * Hour;
    QStringList shown;
    const auto log = store.log(Base, {}, 20);
    for (const LogEntry &entry : *log)
        shown << QStringLiteral("%1 %2")
                     .arg((entry.time - evening) / Minute)
                     .arg(described(entry.event));
    // Mira and mira keep their own entries through the conversion.
    QCOMPARE(shown,
             (QStringList{"1441 came Mira@Ladder", "1441 left ann@Lobby", "3 came ben@Ladder",
                          "3 left ann@Lobby", "2 moved Mira@Lobby>Ladder", "1 came mira@Lobby"}));
    // One minute after the last report in the file, so whoever was in that report still counts as
    // on.
    const qint64 now = evening + Day + 2 * Minute;
    const auto upper = store.lastSeen(Base, QStringLiteral("Mira"), now);
    QVERIFY(upper->onNow);
    QCOMPARE(upper->channel, QStringLiteral("Ladder"));
    const auto lower = store.lastSeen(Base, QStringLiteral("mira"), now);
    QVERIFY(!lower->onNow);
    // The log has no departure for mira, but last seen must still give minute 3 and not the last
    // report.
    QCOMPARE(lower->time, evening + 3 * Minute);
    QCOMPARE(store.counts(Base, 0, now)->size(), 6);
    QCOMPARE(store.counts(QStringLiteral("other.example"), 0, now)->size(), 1);
    QVERIFY(store.lastSeen(QStringLiteral("other.example"), QStringLiteral("zed"), now)->known);
    // And it goes on recording.
    HistoryRecorder recorder;
    // Shows that the converted file can be written to, and not merely read.
    QVERIFY(store.write(recorder.record(Base, channels({"Lobby:new"}), now)));
}

void TestHistory::upgradeIsToldOnce()
{
    QVERIFY(QFile::copy(QStringLiteral(TARNBY_TEST_DATA_DIR "/history/history-first-schema.sqlite"),
                        path()));
    // QFile::copy takes over the permissions of the original, which may be read-only in a source
    // tree, and the conversion has to write.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block ends this History before the next one opens the same file.
        History history(path());
        QSignalSpy upgraded(&history, &History::upgraded);
        history.record(QStringLiteral("x"), channels({"Lobby:a"}));
        QVERIFY(waitForSignals(upgraded, 1, 5000));
        QVERIFY(upgraded.first().first().toString().contains(QStringLiteral("up to date")));
    }
    History again(path());
    QSignalSpy upgraded(&again, &History::upgraded);
    QSignalSpy recorded(&again, &History::recorded);
    again.record(QStringLiteral("x"), channels({"Lobby:a"}));
    // Waiting for a stored report proves that the file has been opened, so the absence of the
    // other signal means something.
    QVERIFY(waitForSignals(recorded, 1, 5000));
    QCOMPARE(upgraded.size(), 0);
    QVERIFY(!again.hasFailed());
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
