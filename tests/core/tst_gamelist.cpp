// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "core/settings/GameList.h"
#include "core/settings/GameMerge.h"

namespace {

// Derives each field from the name, so games of different names differ in every field. "A" gives
// "/games/A", "-j A", "/host/A" and "-h A".
Game gameNamed(const QString &name)
{
    return Game{name, QStringLiteral("/games/") + name, QStringLiteral("-j ") + name,
                QStringLiteral("/host/") + name, QStringLiteral("-h ") + name};
}

QStringList namesOf(const GameList &games)
{
    return games.column(&Game::name);
}

// "A" is gameNamed("A"); "A:x" the same game with the join command x.
Game parsedGame(const QString &text)
{
    // Without a colon this is -1, and left(-1) returns the whole text, so "A" needs no case of its
    // own.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    Game game = gameNamed(text.left(colon));
    // "B:x" replaces the derived "-j B" by "x" and leaves the other fields as they are for plain
    // "B".
    if (colon >= 0)
        game.joinCommand = text.mid(colon + 1);
    return game;
}

// Keeps the order of the texts: in the merge tests a game's position is its row.
QList<Game> parsedGames(const QStringList &texts)
{
    QList<Game> games;
    for (const QString &text : texts)
        games.append(parsedGame(text));
    return games;
}

} // namespace

// Checks a GameList as a Qt model and as one side of a merge. Both data-driven tests write games
// as short texts, which the test functions turn into EditedGame pairs of a game and the row it
// came from, with -1 for a new game. applyCopy, sinceSet and mergeGames all work on such pairs, so
// the tests build or compare rows as carefully as the games themselves.
class TestGameList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyAppliedWhole_data();
    void copyAppliedWhole();
    void copyIsTheListWithItsRows();
    void changesAreCountedFromTheListAsSet();
    void mergeWithTheFile_data();
    void mergeWithTheFile();
};

void TestGameList::copyAppliedWhole_data()
{
    QTest::addColumn<QStringList>("games");
    // One game of the copy each: "B" the list's B, "B=X" B renamed X, "+N" a new game N,
    // "#7" a game that says it came from row 7.
    QTest::addColumn<QStringList>("copy");
    QTest::addColumn<QString>("chosen"); // a game of the list a view shows
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("chosenRow"); // where the view shows it afterwards; -1 gone
    QTest::addColumn<bool>("reset");

    const QStringList abc = {"A", "B", "C"};
    QTest::newRow("unchanged") << abc << abc << "B" << abc << 1 << false;
    QTest::newRow("chosen game renamed")
        << abc << QStringList{"A", "B=X", "C"} << "B" << QStringList{"A", "X", "C"} << 1 << false;
    // The copy holds rows 1 and 2. Row 0 goes, so B moves from row 1 to row 0 and the view's
    // choice must move with it.
    QTest::newRow("game before the chosen one removed")
        << abc << QStringList{"B", "C"} << "B" << QStringList{"B", "C"} << 0 << false;
    QTest::newRow("chosen game removed")
        << abc << QStringList{"A", "C"} << "B" << QStringList{"A", "C"} << -1 << false;
    QTest::newRow("games added at the end") << abc << QStringList{"A", "B", "C", "+N", "+N"} << "C"
                                            << QStringList{"A", "B", "C", "N", "N"} << 2 << false;
    // The rows given are 1, 2 and -1: A goes, B becomes Y in place, and C moves from row 2 to row
    // 1.
    QTest::newRow("removed, renamed and added")
        << abc << QStringList{"B=Y", "C", "+N"} << "C" << QStringList{"Y", "C", "N"} << 1 << false;
    QTest::newRow("every game removed, one added")
        << abc << QStringList{"+N"} << "A" << QStringList{"N"} << -1 << false;
    // A row of -1 between rows 0 and 1 does not break the rising order, so this is an insertion
    // without a reset, and B moves to row 2.
    QTest::newRow("new game between two") << abc << QStringList{"A", "+N", "B", "C"} << "B"
                                          << QStringList{"A", "N", "B", "C"} << 2 << false;
    QTest::newRow("every game removed")
        << abc << QStringList{} << "C" << QStringList{} << -1 << false;
    // Rows 1, 0, 2 do not rise. The list is expected to reset, and a reset drops persistent
    // indexes, hence the -1 although A is still there.
    QTest::newRow("games out of their order")
        << abc << QStringList{"B", "A", "C"} << "A" << QStringList{"B", "A", "C"} << -1 << true;
    // Rows 0, 0, 2: two games cannot both be the one that was in row 0.
    QTest::newRow("one game twice")
        << abc << QStringList{"A", "A", "C"} << "C" << QStringList{"A", "A", "C"} << -1 << true;
    // "#7" becomes a game G7 said to be from row 7, while the list ends at row 2. The game is
    // still taken over, with a reset.
    QTest::newRow("game of a row the list lacks")
        << abc << QStringList{"A", "#7"} << "A" << QStringList{"A", "G7"} << -1 << true;
}

// What a view of the list shows of the games that stay, as the user's games change under it.
void TestGameList::copyAppliedWhole()
{
    QFETCH(QStringList, games);
    QFETCH(QStringList, copy);
    QFETCH(QString, chosen);
    QFETCH(QStringList, names);
    QFETCH(int, chosenRow);
    QFETCH(bool, reset);

    GameList list;
    for (const QString &name : games)
        list.append(gameNamed(name));
    // Listens to the model's signals and fails the test when they do not fit its rows, so it has
    // to be attached before the copy is applied.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A persistent index stands in for a view's selection: Qt moves it as rows are inserted or
    // removed, and makes it invalid when its row goes or the model resets.
    const QPersistentModelIndex shown = list.index(int(games.indexOf(chosen)));
    // Created after the list is filled, so that it counts resets from applyCopy alone.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

    QList<GameList::EditedGame> edited;
    for (const QString &item : copy) {
        if (item.startsWith(QLatin1Char('+'))) {
            edited.append({gameNamed(item.mid(1)), -1});
        } else if (item.startsWith(QLatin1Char('#'))) {
            edited.append({gameNamed(QLatin1Char('G') + item.mid(1)), item.mid(1).toInt()});
        } else {
            // "B=X" splits into B and X. Plain "B" gives a single part, which is then both the old
            // and the new name.
            const QStringList renamed = item.split(QLatin1Char('='));
            edited.append({gameNamed(renamed.constLast()), int(games.indexOf(renamed.first()))});
        }
    }
    list.applyCopy(edited);

    QCOMPARE(namesOf(list), names);
    // The names are compared already; this checks that the other fields of each game came along
    // too.
    for (int row = 0; row < list.size(); ++row)
        QCOMPARE(list.at(row), edited.at(row).game);
    QCOMPARE(shown.isValid() ? shown.row() : -1, chosenRow);
    QCOMPARE(resets.size(), reset ? 1 : 0);
}

// A copy applied, changed and applied again: the rows it holds are the list's again.
void TestGameList::copyIsTheListWithItsRows()
{
    GameList list;
    QCOMPARE(list.editableCopy(), QList<GameList::EditedGame>{});
    list.append(gameNamed(QStringLiteral("A")));
    list.append(gameNamed(QStringLiteral("B")));
    QList<GameList::EditedGame> copy = list.editableCopy();
    // The row in a copy is the game's position in the list at the time the copy is taken.
    QCOMPARE(copy, (QList<GameList::EditedGame>{{gameNamed(QStringLiteral("A")), 0},
                                                {gameNamed(QStringLiteral("B")), 1}}));

    // The copy now holds B from row 1 and a new N, so applying it leaves the list B, N.
    copy.removeFirst();
    copy.append({gameNamed(QStringLiteral("N")), -1});
    list.applyCopy(copy);
    const QPersistentModelIndex added = list.index(1);
    // The copy is taken afresh because N still has row -1 in the old one and would count as new if
    // that were applied again.
    copy = list.editableCopy();
    QCOMPARE(copy.at(1), (GameList::EditedGame{gameNamed(QStringLiteral("N")), 1}));
    copy[1].game.name = QStringLiteral("Named");
    list.applyCopy(copy);
    QCOMPARE(namesOf(list), QStringList({"B", "Named"}));
    // The index set on N is still valid, so the renaming changed the row in place and did not
    // remove and insert it.
    QCOMPARE(added.row(), 1);
}

QTEST_GUILESS_MAIN(TestGameList)
#include "tst_gamelist.moc"

void TestGameList::changesAreCountedFromTheListAsSet()
{
    GameList games;
    // These three games become the base that sinceSet() counts from: A is 0, B is 1, C is 2.
    games.setGames(parsedGames({"A", "B", "C"}));
    games.removeAt(0);
    // Row 0 is B by now, since A was removed just before.
    games.replace(0, parsedGame("B:x"));
    games.append(parsedGame("N"));
    using Edited = GameList::EditedGame;
    // The rows are those of the list as set, not the present ones: B stands first but reports 1. A
    // is missing from the result, and that is how its removal shows.
    QCOMPARE(games.sinceSet(),
             QList<Edited>({{parsedGame("B:x"), 1}, {parsedGame("C"), 2}, {parsedGame("N"), -1}}));

    // An edited copy applied keeps each game's row as set, also when its rows come out of order.
    QList<Edited> copy = games.editableCopy();
    // The rows in the copy become 1, 0, 2. This is the order that makes applyCopy reset the model,
    // and the rows as set must survive that as well.
    copy.swapItemsAt(0, 1);
    games.applyCopy(copy);
    QCOMPARE(games.sinceSet(),
             QList<Edited>({{parsedGame("C"), 2}, {parsedGame("B:x"), 1}, {parsedGame("N"), -1}}));

    // Makes the present list the new base: the rows are 0, 1, 2 again, and N no longer counts as
    // added.
    games.rebase();
    QCOMPARE(games.sinceSet(),
             QList<Edited>({{parsedGame("C"), 0}, {parsedGame("B:x"), 1}, {parsedGame("N"), 2}}));
}

// Each row is a three-way merge: what was stored is the common origin, and a game counts as
// changed on a side where it differs from that. The file carries no row numbers, so the merge has
// to find out itself which of its games were which stored ones.
void TestGameList::mergeWithTheFile_data()
{
    QTest::addColumn<QStringList>("stored"); // as this copy last read or wrote the file
    // This copy's games: "B" the stored B left alone, "B=B:y" the stored B edited, "+N" added.
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("file"); // as another copy left the file
    QTest::addColumn<QStringList>("merged");

    const QStringList abc = {"A", "B", "C"};
    QTest::newRow("nothing changed") << abc << abc << abc << abc;
    QTest::newRow("edited there") << abc << abc << QStringList{"A", "B:x", "C"}
                                  << QStringList{"A", "B:x", "C"};
    QTest::newRow("removed there") << abc << abc << QStringList{"A", "C"} << QStringList{"A", "C"};
    QTest::newRow("added there") << abc << abc << QStringList{"A", "B", "C", "N"}
                                 << QStringList{"A", "B", "C", "N"};
    QTest::newRow("edited here") << abc << QStringList{"A", "B=B:y", "C"} << abc
                                 << QStringList{"A", "B:y", "C"};
    QTest::newRow("different games edited on both sides")
        << abc << QStringList{"A=A:y", "B", "C"} << QStringList{"A", "B", "C:x"}
        << QStringList{"A:y", "B", "C:x"};
    QTest::newRow("one game edited on both sides: this later save wins")
        << abc << QStringList{"A", "B=B:y", "C"} << QStringList{"A", "B:x", "C"}
        << QStringList{"A", "B:y", "C"};
    // X stands where B stood between A and C, so it is taken for B renamed. The result holds Y
    // alone, not X and Y.
    QTest::newRow("one game renamed on both sides")
        << abc << QStringList{"A", "B=Y", "C"} << QStringList{"A", "X", "C"}
        << QStringList{"A", "Y", "C"};
    QTest::newRow("renamed there, another edited here")
        << abc << QStringList{"A=A:y", "B", "C"} << QStringList{"A", "X", "C"}
        << QStringList{"A:y", "X", "C"};
    // Together with the next row: a removal here beats an edit there, and an edit here beats a
    // removal there.
    QTest::newRow("removed here, edited there")
        << abc << QStringList{"A", "C"} << QStringList{"A", "B:x", "C"} << QStringList{"A", "C"};
    QTest::newRow("edited here, removed there")
        << abc << QStringList{"A", "B=B:y", "C"} << QStringList{"A", "C"}
        << QStringList{"A", "B:y", "C"};
    QTest::newRow("removed on both sides")
        << abc << QStringList{"A", "C"} << QStringList{"A", "C"} << QStringList{"A", "C"};
    // A was removed here and C there. Both removals hold, which leaves B.
    QTest::newRow("different games removed on both sides")
        << abc << QStringList{"B", "C"} << QStringList{"A", "B"} << QStringList{"B"};
    QTest::newRow("added on both sides: in the order saved")
        << abc << QStringList{"A", "B", "C", "+M"} << QStringList{"A", "B", "C", "N"}
        << QStringList{"A", "B", "C", "N", "M"};
    QTest::newRow("added here, another removed there")
        << abc << QStringList{"A", "B", "C", "+N"} << QStringList{"A", "C"}
        << QStringList{"A", "C", "N"};
    QTest::newRow("removed here, another added there")
        << abc << QStringList{"A", "C"} << QStringList{"A", "B", "C", "N"}
        << QStringList{"A", "C", "N"};
    // M keeps its place after A, while B, untouched here, takes the file's version.
    QTest::newRow("added here in the middle")
        << abc << QStringList{"A", "+M", "B", "C"} << QStringList{"A", "B:x", "C"}
        << QStringList{"A", "M", "B:x", "C"};
    QTest::newRow("file emptied there") << abc << abc << QStringList{} << QStringList{};
    // A and C were left alone here, so they go with the file. B stays because it was edited.
    QTest::newRow("file emptied there, one edited here")
        << abc << QStringList{"A", "B=B:y", "C"} << QStringList{} << QStringList{"B:y"};
    // The name cannot tell these two apart, only the position can: the first was edited there, the
    // second here, and both edits stay with their own game.
    QTest::newRow("two games of one name") << QStringList{"A", "A"} << QStringList{"A", "A=A:y"}
                                           << QStringList{"A:x", "A"} << QStringList{"A:x", "A:y"};
    // Long lists: a few changes amid many games, and another copy that changed every game.
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("G%1").arg(i));
    QStringList mineOfMany = many;
    mineOfMany[10] = QStringLiteral("G10=G10:y");
    QStringList fileOfMany = many;
    // Set before the removal below, while the index and the number in the name still agree.
    fileOfMany[2990] = QStringLiteral("G2990:x");
    fileOfMany.removeAt(1500);
    // The expected result starts from the file's list. Row 10 lies before the removed row 1500, so
    // it has not shifted.
    QStringList mergedOfMany = fileOfMany;
    mergedOfMany[10] = QStringLiteral("G10:y");
    QTest::newRow("3000 games, one edited on each side, one removed there")
        << many << mineOfMany << fileOfMany << mergedOfMany;
    // No game in this file equals a stored one, so equal games give the merge nothing to hold on
    // to. It still has to pair all 3000 for the edit of G10 to replace "G10:x".
    QStringList allChanged;
    for (const QString &name : many)
        allChanged.append(name + QStringLiteral(":x"));
    QStringList mergedOfAll = allChanged;
    mergedOfAll[10] = QStringLiteral("G10:y");
    QTest::newRow("3000 games, every one edited there")
        << many << mineOfMany << allChanged << mergedOfAll;
    QTest::newRow("nothing stored, added here")
        << QStringList{} << QStringList{"+N"} << QStringList{"A"} << QStringList{"A", "N"};
}

void TestGameList::mergeWithTheFile()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, file);
    QFETCH(QStringList, merged);

    const QList<Game> storedGames = parsedGames(stored);
    QList<GameList::EditedGame> mineGames;
    // Names already used are struck from this list, so that a repeated name finds the next stored
    // row.
    QStringList storedLeft = stored;
    for (const QString &text : mine) {
        if (text.startsWith(QLatin1Char('+'))) {
            mineGames.append({parsedGame(text.mid(1)), -1});
            continue;
        }
        const QString name = text.section(QLatin1Char('='), 0, 0);
        const qsizetype row = storedLeft.indexOf(name);
        // Stops on a name that is not stored, or written more often than it is stored. A row of -1
        // must not be used as an index below.
        QVERIFY2(row >= 0, qPrintable(name));
        // Clearing the entry and not removing it keeps the later rows in place: for "A", "A=A:y"
        // the rows are 0 and 1.
        storedLeft[row].clear();
        mineGames.append(
            {parsedGame(text.contains(QLatin1Char('=')) ? text.section('=', 1) : name), int(row)});
    }

    const QList<GameList::EditedGame> result =
        mergeGames(storedGames, mineGames, parsedGames(file));
    QList<Game> games;
    QSet<int> rows;
    for (const GameList::EditedGame &game : result) {
        games.append(game.game);
        // Each of mine stands for one game at most, so that a view's choice follows it.
        QVERIFY(game.row < mineGames.size());
        // Negative rows may repeat, because many games can come from the file alone.
        QVERIFY(game.row < 0 || !rows.contains(game.row));
        rows.insert(game.row);
    }
    QCOMPARE(games, parsedGames(merged));
}
