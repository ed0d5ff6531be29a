// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>

class QAbstractItemModel;

// A search of the channel tree by node text. With both options on, a node matches when its
// text is the search text exactly; off, letter case is ignored and the text may stand
// anywhere in the node's text.
struct TreeSearch
{
    QString text;
    bool matchCase = true;
    bool wholeName = true;

    bool matches(const QString &nodeText) const;
    // Every matching node of the tree in tree order: each channel, then its members.
    QList<QModelIndex> matchingNodes(const QAbstractItemModel &tree) const;
    // The first match after current in tree order (before it, going back), wrapping at the
    // ends; from no current node, the first (last) match. Invalid when nothing matches.
    QModelIndex nextMatch(const QAbstractItemModel &tree, const QModelIndex &current,
                          bool forward) const;
    // What the status bar says after a search that found count nodes.
    QString resultText(qsizetype count) const;
};
