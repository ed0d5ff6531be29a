// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "core/settings/GameList.h"

namespace {

Game gameNamed(const QString &name)
{
    return Game{name, QStringLiteral("/games/") + name, QStringLiteral("-j ") + name,
                QStringLiteral("/host/") + name, QStringLiteral("-h ") + name};
}

QStringList namesOf(const GameList &games)
{
    return games.column(&Game::name);
}

} // namespace

class TestGameList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyAppliedWhole_data();
    void copyAppliedWhole();
    void copyIsTheListWithItsRows();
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
    QTest::newRow("game before the chosen one removed")
        << abc << QStringList{"B", "C"} << "B" << QStringList{"B", "C"} << 0 << false;
    QTest::newRow("chosen game removed")
        << abc << QStringList{"A", "C"} << "B" << QStringList{"A", "C"} << -1 << false;
    QTest::newRow("games added at the end") << abc << QStringList{"A", "B", "C", "+N", "+N"} << "C"
                                            << QStringList{"A", "B", "C", "N", "N"} << 2 << false;
    QTest::newRow("removed, renamed and added")
        << abc << QStringList{"B=Y", "C", "+N"} << "C" << QStringList{"Y", "C", "N"} << 1 << false;
    QTest::newRow("every game removed, one added")
        << abc << QStringList{"+N"} << "A" << QStringList{"N"} << -1 << false;
    QTest::newRow("new game between two") << abc << QStringList{"A", "+N", "B", "C"} << "B"
                                          << QStringList{"A", "N", "B", "C"} << 2 << false;
    QTest::newRow("every game removed")
        << abc << QStringList{} << "C" << QStringList{} << -1 << false;
    QTest::newRow("games out of their order")
        << abc << QStringList{"B", "A", "C"} << "A" << QStringList{"B", "A", "C"} << -1 << true;
    QTest::newRow("one game twice")
        << abc << QStringList{"A", "A", "C"} << "C" << QStringList{"A", "A", "C"} << -1 << true;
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
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QPersistentModelIndex shown = list.index(int(games.indexOf(chosen)));
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

    QList<GameList::EditedGame> edited;
    for (const QString &item : copy) {
        if (item.startsWith(QLatin1Char('+'))) {
            edited.append({gameNamed(item.mid(1)), -1});
        } else if (item.startsWith(QLatin1Char('#'))) {
            edited.append({gameNamed(QLatin1Char('G') + item.mid(1)), item.mid(1).toInt()});
        } else {
            const QStringList renamed = item.split(QLatin1Char('='));
            edited.append({gameNamed(renamed.constLast()), int(games.indexOf(renamed.first()))});
        }
    }
    list.applyCopy(edited);

    QCOMPARE(namesOf(list), names);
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
    QCOMPARE(copy, (QList<GameList::EditedGame>{{gameNamed(QStringLiteral("A")), 0},
                                                {gameNamed(QStringLiteral("B")), 1}}));

    copy.removeFirst();
    copy.append({gameNamed(QStringLiteral("N")), -1});
    list.applyCopy(copy);
    const QPersistentModelIndex added = list.index(1);
    copy = list.editableCopy();
    QCOMPARE(copy.at(1), (GameList::EditedGame{gameNamed(QStringLiteral("N")), 1}));
    copy[1].game.name = QStringLiteral("Named");
    list.applyCopy(copy);
    QCOMPARE(namesOf(list), QStringList({"B", "Named"}));
    QCOMPARE(added.row(), 1);
}

QTEST_GUILESS_MAIN(TestGameList)
#include "tst_gamelist.moc"
