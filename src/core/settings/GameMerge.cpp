// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/GameMerge.h"

#include <vector>

namespace {

// For each stored game, the file's game it became, or -1 where the other copy removed it. The
// file keeps no identity of a game, so games left exactly as they were anchor the match (the
// longest common subsequence), and between two anchors the games pair by name first, then by
// place: an edit seldom touches more than one game between two that stayed.
QList<int> fileRowsOf(const QList<Game> &stored, const QList<Game> &file)
{
    QList<int> fileRow(stored.size(), -1);
    const auto pairGap = [&](qsizetype i0, qsizetype i1, qsizetype j0, qsizetype j1) {
        QList<bool> taken(j1 - j0, false);
        for (qsizetype i = i0; i < i1; ++i) {
            for (qsizetype j = j0; j < j1; ++j) {
                if (!taken.at(j - j0) && stored.at(i).name == file.at(j).name) {
                    taken[j - j0] = true;
                    fileRow[i] = int(j);
                    break;
                }
            }
        }
        qsizetype j = j0;
        for (qsizetype i = i0; i < i1; ++i) {
            if (fileRow.at(i) >= 0)
                continue;
            while (j < j1 && taken.at(j - j0))
                ++j;
            if (j == j1)
                break;
            taken[j - j0] = true;
            fileRow[i] = int(j);
        }
    };

    // Most saves change a few games: the same games before and after them match at once, and
    // only the part between is searched.
    qsizetype begin = 0;
    while (begin < stored.size() && begin < file.size() && stored.at(begin) == file.at(begin)) {
        fileRow[begin] = int(begin);
        ++begin;
    }
    qsizetype endStored = stored.size();
    qsizetype endFile = file.size();
    while (endStored > begin && endFile > begin &&
           stored.at(endStored - 1) == file.at(endFile - 1)) {
        --endStored;
        --endFile;
        fileRow[endStored] = int(endFile);
    }
    const qsizetype n = endStored - begin;
    const qsizetype m = endFile - begin;
    // A table too large for memory (a file rewritten whole with thousands of games): the games
    // pair by name and place alone.
    if (n * m > 4 * 1024 * 1024) {
        pairGap(begin, endStored, begin, endFile);
        return fileRow;
    }
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            common[i][j] = stored.at(begin + i) == file.at(begin + j)
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
    }
    qsizetype i = 0;
    qsizetype j = 0;
    qsizetype gapI = 0;
    qsizetype gapJ = 0;
    while (i < n && j < m) {
        if (stored.at(begin + i) == file.at(begin + j) &&
            common[i][j] == common[i + 1][j + 1] + 1) {
            pairGap(begin + gapI, begin + i, begin + gapJ, begin + j);
            fileRow[begin + i] = int(begin + j);
            gapI = ++i;
            gapJ = ++j;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    pairGap(begin + gapI, begin + n, begin + gapJ, begin + m);
    return fileRow;
}

} // namespace

QList<GameList::EditedGame> mergeGames(const QList<Game> &stored,
                                       const QList<GameList::EditedGame> &mine,
                                       const QList<Game> &file)
{
    const QList<int> fileRowOf = fileRowsOf(stored, file);
    QList<int> mineOf(stored.size(), -1);
    for (int k = 0; k < mine.size(); ++k) {
        const int row = mine.at(k).row;
        if (row >= 0 && row < stored.size() && mineOf.at(row) < 0)
            mineOf[row] = k;
    }

    // The file's games as this save leaves them, and what becomes of each of mine.
    QList<GameList::EditedGame> kept;
    kept.reserve(file.size());
    for (const Game &game : file)
        kept.append({game, -1});
    QList<bool> removed(file.size(), false);
    enum class Fate
    {
        Placed, // one of the file's games
        Inserted,
        Dropped
    };
    QList<Fate> fate(mine.size(), Fate::Inserted);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const int j = fileRowOf.at(i);
        // A row given twice counts as a game added here the second time.
        const int k = mineOf.at(i);
        const bool changedHere = k < 0 || mine.at(k).game != stored.at(i);
        if (j >= 0 && k < 0) {
            removed[j] = true;
        } else if (j >= 0) {
            kept[j].row = k;
            if (changedHere)
                kept[j].game = mine.at(k).game;
            fate[k] = Fate::Placed;
        } else if (k >= 0 && !changedHere) {
            // Removed there and left alone here.
            fate[k] = Fate::Dropped;
        }
    }
    // Mine's own games go after the file's game that the game before them here became, and
    // after the games the other copy added there, which were saved first.
    QList<bool> addedThere(file.size(), true);
    for (const int j : fileRowOf) {
        if (j >= 0)
            addedThere[j] = false;
    }
    const auto after = [&](qsizetype j) {
        while (j < file.size() && addedThere.at(j))
            ++j;
        return j;
    };
    QList<QList<GameList::EditedGame>> before(file.size() + 1);
    qsizetype slot = after(0);
    for (int k = 0; k < mine.size(); ++k) {
        if (fate.at(k) == Fate::Placed)
            slot = after(fileRowOf.at(mine.at(k).row) + 1);
        else if (fate.at(k) == Fate::Inserted)
            before[slot].append({mine.at(k).game, k});
    }
    QList<GameList::EditedGame> merged;
    for (qsizetype j = 0; j <= file.size(); ++j) {
        merged.append(before.at(j));
        if (j < file.size() && !removed.at(j))
            merged.append(kept.at(j));
    }
    return merged;
}
