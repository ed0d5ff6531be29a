#pragma once

#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// A search of the channel tree by node text. With both options on, a node matches when its
// text is the search text exactly; off, letter case is ignored and the text may stand
// anywhere in the node's text.
struct TreeSearch
{
    QString text;
    bool matchCase = true;
    bool wholeName = true;

    bool matches(const QString &nodeText) const;
    // Every matching node in tree order: each channel, then its members.
    QList<QTreeWidgetItem *> matchingNodes(QTreeWidget *tree) const;
    // The first match after current in tree order (before it, going back), wrapping at the
    // ends; from no current node, the first (last) match. Null when nothing matches.
    QTreeWidgetItem *nextMatch(QTreeWidget *tree, const QTreeWidgetItem *current,
                               bool forward) const;
    // What the status bar says after a search that found count nodes.
    QString resultText(qsizetype count) const;
};
