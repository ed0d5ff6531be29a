// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModel>
#include <QFont>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTreeView>

// The channel tree as its tests read it: its nodes as the view shows them (text, picture, font,
// open or closed, where they stand), and the view's own commands on them.
class ShownNode
{
public:
    ShownNode() = default;
    // Lets a function return or take nullptr for "no such node"; the index stays invalid, so the
    // node tests as false.
    ShownNode(std::nullptr_t) {}
    ShownNode(QTreeView *view, const QModelIndex &index) : m_view(view), m_index(index) {}

    explicit operator bool() const { return m_index.isValid(); }
    friend bool operator==(const ShownNode &a, const ShownNode &b)
    {
        return a.m_index == b.m_index;
    }
    friend bool operator==(const ShownNode &a, std::nullptr_t) { return !a; }
    // Lets tests write node->text(0) as if the node were a pointer. It gives this back for a null
    // node too, so test the node first.
    const ShownNode *operator->() const { return this; }

    QModelIndex index() const { return m_index; }
    // The unnamed column is accepted and ignored here and below: m_index already fixes the cell.
    QString text(int = 0) const { return m_index.data().toString(); }
    QIcon icon(int = 0) const { return m_index.data(Qt::DecorationRole).value<QIcon>(); }
    // The font the view draws the node in.
    QFont font(int = 0) const
    {
        const QVariant font = m_index.data(Qt::FontRole);
        // resolve() keeps what the model's font sets, such as bold, and fills in the rest from the
        // view's font.
        return font.isValid() ? font.value<QFont>().resolve(m_view->font()) : m_view->font();
    }
    ShownNode parent() const { return {m_view, m_index.parent()}; }
    // Needs a valid node, as child() does: an invalid index has no model to ask.
    int childCount() const { return m_index.model()->rowCount(m_index); }
    ShownNode child(int row) const { return {m_view, m_index.model()->index(row, 0, m_index)}; }
    bool isExpanded() const { return m_view->isExpanded(m_index); }
    void setExpanded(bool expanded) const { m_view->setExpanded(m_index, expanded); }

private:
    QTreeView *m_view = nullptr;
    // Persistent, so that a node follows its entry when a sort moves the row, and turns null once
    // the row is removed.
    QPersistentModelIndex m_index;
};

class ShownTree final : public QObject
{
public:
    // The view is the parent and so the owner: the wrapper dies with it.
    explicit ShownTree(QTreeView *view) : QObject(view), m_view(view) {}

    // The window's channel tree.
    static ShownTree *of(const QWidget &window)
    {
        auto *view = window.findChild<QTreeView *>(QStringLiteral("channelTree"));
        if (!view)
            return nullptr;
        // The wrapper of an earlier call is reused, so repeated calls give the same object. The
        // class has no Q_OBJECT macro, hence dynamic_cast and not qobject_cast.
        for (QObject *child : view->children())
            if (auto *shown = dynamic_cast<ShownTree *>(child))
                return shown;
        return new ShownTree(view);
    }

    QTreeView *view() const { return m_view; }
    QAbstractItemModel *model() const { return m_view->model(); }
    QWidget *viewport() const { return m_view->viewport(); }
    QScrollBar *verticalScrollBar() const { return m_view->verticalScrollBar(); }
    void setFocus() const { m_view->setFocus(); }
    void setStyle(QStyle *style) const { m_view->setStyle(style); }
    QPalette palette() const { return m_view->palette(); }
    bool updatesEnabled() const { return m_view->updatesEnabled(); }
    QString toolTip() const { return m_view->toolTip(); }
    QString statusTip() const { return m_view->statusTip(); }
    int toolTipDuration() const { return m_view->toolTipDuration(); }
    QPoint mapToGlobal(const QPoint &point) const { return m_view->mapToGlobal(point); }
    void expandAll() const { m_view->expandAll(); }
    void collapseAll() const { m_view->collapseAll(); }

    int topLevelItemCount() const { return model()->rowCount(); }
    ShownNode topLevelItem(int row) const { return {m_view, model()->index(row, 0)}; }
    int indexOfTopLevelItem(const ShownNode &node) const
    {
        // A channel is a node whose parent index is invalid; members and null nodes give -1.
        return node && !node.index().parent().isValid() ? node.index().row() : -1;
    }
    ShownNode currentItem() const { return {m_view, m_view->currentIndex()}; }
    void setCurrentItem(const ShownNode &node) const { m_view->setCurrentIndex(node.index()); }
    // An invalid index leaves the view with no current node.
    void setCurrentItem(std::nullptr_t) const { m_view->setCurrentIndex({}); }
    ShownNode itemAt(const QPoint &point) const { return {m_view, m_view->indexAt(point)}; }
    ShownNode itemAt(int x, int y) const { return itemAt(QPoint(x, y)); }
    QRect visualItemRect(const ShownNode &node) const { return m_view->visualRect(node.index()); }
    void scrollToItem(const ShownNode &node,
                      QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible) const
    {
        m_view->scrollTo(node.index(), hint);
    }
    void expandItem(const ShownNode &node) const { m_view->expand(node.index()); }
    QList<ShownNode> selectedItems() const
    {
        QList<ShownNode> nodes;
        for (const QModelIndex &index : m_view->selectionModel()->selectedRows())
            nodes.append({m_view, index});
        return nodes;
    }
    // Nodes whose text is this one: channels only, or every node with Qt::MatchRecursive.
    QList<ShownNode> findItems(const QString &text, Qt::MatchFlags flags) const
    {
        QList<ShownNode> nodes;
        // The search starts at the first channel, and -1 lifts match()'s default limit of one hit.
        const QModelIndexList found =
            model()->match(model()->index(0, 0), Qt::DisplayRole, text, -1, flags);
        for (const QModelIndex &index : found)
            nodes.append({m_view, index});
        return nodes;
    }

private:
    QTreeView *m_view;
};
