// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/radar/WhoReport.h"
#include "tests/support/IsolatedText.h"

namespace {

// "name|state|friend/channel,friend/channel": a favourite as a check left it.
WhoEntry entryOf(const QString &text)
{
    // at() needs the first two parts to be there, so the text must hold at least one bar. value(2)
    // gives an empty string when the third part is missing.
    const QStringList parts = text.split(QLatin1Char('|'));
    WhoEntry entry;
    entry.favourite.address = QStringLiteral("host.example");
    entry.status.serverName = parts.at(0);
    entry.status.state = parts.at(1) == QLatin1String("up") ? FavouriteStatus::State::Up
                                                            : FavouriteStatus::State::Refused;
    for (const QString &online : parts.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The slash stays with the channel: "Mira/a" becomes the friend "Mira" and the channel
        // "/a".
        const qsizetype slash = online.indexOf(QLatin1Char('/'));
        entry.status.friends.append({online.left(slash), online.mid(slash)});
    }
    return entry;
}

} // namespace

// Checks the sentence about friends, the terminal text and the JSON of a who report. The entries
// are built by entryOf(), so no server is asked.
class TestWhoReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whereabouts_data();
    void whereabouts();
    void outsideTextCannotSteerTheTerminal();
};

void TestWhoReport::whereabouts_data()
{
    QTest::addColumn<QStringList>("favourites");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no favourites") << QStringList{} << "";
    QTest::newRow("nobody on them") << QStringList{"Ladder Night|up|", "Casual|refused|"} << "";
    QTest::newRow("two places") << QStringList{"Ladder Night|up|Mira/a,Jon/b", "Empty|up|",
                                               "Casual|up|Ana/c"}
                                << "[Mira], [Jon] on [Ladder Night]; [Ana] on [Casual]";
    // One friend in two channels of the same favourite gives two entries in the list but one name
    // in the sentence.
    QTest::newRow("a callsign twice is named once")
        << QStringList{"Ladder Night|up|Mira/a,Mira/b"} << "[Mira] on [Ladder Night]";
}

void TestWhoReport::whereabouts()
{
    QFETCH(QStringList, favourites);
    QFETCH(QString, expected);
    QList<WhoEntry> entries;
    for (const QString &favourite : favourites)
        entries.append(entryOf(favourite));
    QCOMPARE(friendsWhereabouts(entries), isolatedNames(expected));
}

void TestWhoReport::outsideTextCannotSteerTheTerminal()
{
    // A hex escape ends at the first character that is not a hex digit, so "]", "|" and "[" stay
    // ordinary text after the control characters.
    WhoEntry entry = entryOf(QStringLiteral("Evil\x1b]0;owned\x07|up|M\x1b[2Jira/a"));
    const QByteArray text = whoText({entry});
    QVERIFY2(!text.contains('\x1b') && !text.contains('\x07'), text.constData());
    // The ESC and BEL bytes become "?" while the harmless rest, such as "]0;owned", stays. The
    // count is 0 because entryOf() fills in friends and no members.
    QCOMPARE(text, QByteArray("Evil?]0;owned? (host.example): up, 0 members\n  M?[2Jira on /a\n"));
    // JSON escapes them itself, and keeps the names as they are.
    QVERIFY(whoJson({entry}).contains("\\u001b"));
}

QTEST_GUILESS_MAIN(TestWhoReport)
#include "tst_whoreport.moc"
