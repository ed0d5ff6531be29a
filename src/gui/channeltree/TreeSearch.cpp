// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/TreeSearch.h"

#include <functional>

#include <QAbstractItemModel>

namespace {

// Every node under parent in tree order: each node, then the nodes under it.
void visit(const QAbstractItemModel &tree, const QModelIndex &parent,
           const std::function<void(const QModelIndex &)> &see)
{
    // Recursion ends at nodes without rows. Positions counted over this walk are the tree order
    // that nextMatch() relies on.
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex node = tree.index(row, 0, parent);
        see(node);
        visit(tree, node, see);
    }
}

} // namespace

bool TreeSearch::matches(const QString &nodeText) const
{
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The two options are independent: with matchCase off, "abc" matches a node "ABC" but still
    // not "ABCD".
    if (wholeName)
        return nodeText.compare(text, cs) == 0;
    // Every name holds the empty text; a search for nothing finds nothing instead.
    return !text.isEmpty() && nodeText.contains(text, cs);
}

QList<QModelIndex> TreeSearch::matchingNodes(const QAbstractItemModel &tree) const
{
    QList<QModelIndex> nodes;
    visit(tree, {}, [&](const QModelIndex &node) {
        if (matches(node.data().toString()))
            nodes.append(node);
    });
    return nodes;
}

QModelIndex TreeSearch::nextMatch(const QAbstractItemModel &tree, const QModelIndex &current,
                                  bool forward) const
{
    // Positions in tree order; the current node need not match itself.
    QList<std::pair<int, QModelIndex>> found;
    // Stays -1 when current is invalid or not in this tree. Every position is greater than that,
    // so a forward search then returns the first match.
    int currentPosition = -1;
    int position = 0;
    visit(tree, {}, [&](const QModelIndex &node) {
        if (node == current)
            currentPosition = position;
        if (matches(node.data().toString()))
            found.append({position, node});
        ++position;
    });
    if (found.isEmpty())
        return {};
    if (forward) {
        // With matches at 2, 5 and 9, going forward from 5 gives 9, and from 9 no later one is
        // left, so it wraps to 2.
        for (const auto &[at, node] : found)
            if (at > currentPosition)
                return node;
        return found.constFirst().second;
    }
    if (currentPosition >= 0) {
        // Walks from the end to meet the nearest earlier match first: with matches at 2, 5 and 9,
        // from 5 it gives 2, and from 2 it falls through to 9.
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
    // Both values are filled in one pass, so a "%1" typed in the search text is shown as typed.
    return QStringLiteral("%1 channels or members match \"%2\"").arg(QString::number(count), text);
}
