/*
 * Searches the channel tree by the text in column 0. matches() is the one test; matchingNodes()
 * and nextMatch() both walk the tree with QTreeWidgetItemIterator, so the order of the full list
 * and the steps from match to match agree. Nothing is cached: each call reads the tree as it
 * stands.
 */
#include "gui/TreeSearch.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

bool TreeSearch::matches(const QString &nodeText) const
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (wholeName)
        return nodeText.compare(text, cs) == 0;
    // Every name holds the empty text; a search for nothing finds nothing instead.
    return !text.isEmpty() && nodeText.contains(text, cs);
}

QList<QTreeWidgetItem *> TreeSearch::matchingNodes(QTreeWidget *tree) const
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if (matches((*it)->text(0)))
            nodes.append(*it);
    }
    return nodes;
}

QTreeWidgetItem *TreeSearch::nextMatch(QTreeWidget *tree, const QTreeWidgetItem *current,
                                       bool forward) const
{
    // Positions in tree order; the current node need not match itself.
    QList<std::pair<int, QTreeWidgetItem *>> found;
    int currentPosition = -1;
    int position = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++position) {
        if (*it == current)
            currentPosition = position;
        if (matches((*it)->text(0)))
            found.append({position, *it});
    }
    if (found.isEmpty())
        return nullptr;
    // With matches at 2, 5 and 9 and the current node at 5, forward gives 9 and back gives 2; from
    // 9, forward wraps to 2. Without a current node currentPosition is -1, which every match
    // exceeds.
    if (forward) {
        for (const auto &[at, node] : found)
            if (at > currentPosition)
                return node;
        return found.constFirst().second;
    }
    if (currentPosition >= 0) {
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            if (it->first < currentPosition)
                return it->second;
    }
    return found.constLast().second;
}

QString TreeSearch::resultText(qsizetype count) const
{
    if (count == 0)
        return QStringLiteral("No channel or member matches \"%1\"").arg(text);
    if (count == 1)
        return QStringLiteral("1 channel or member matches \"%1\"").arg(text);
    // Both values go into one arg() call, so a %1 typed in the search text stays as typed.
    return QStringLiteral("%1 channels or members match \"%2\"").arg(QString::number(count), text);
}
