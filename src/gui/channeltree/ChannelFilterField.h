// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QList>
#include <QPersistentModelIndex>
#include <QSet>

#include "gui/channeltree/ChannelFilterProxy.h"

class QTreeView;

// The "Filter" field above the tree, hidden until asked for. Typing filters the tree as it goes
// (the channels with members that match are opened while the filter leaves few); Esc or an
// empty field shows everything again, opened as it was, and hides the field. While it filters,
// the view shows the filter's proxy of the tree, from the first result on; otherwise the tree
// itself, which a large tree lays out and fills far faster.
class ChannelFilterField final : public QLineEdit
{
    Q_OBJECT

public:
    ChannelFilterField(QAbstractItemModel &tree, QTreeView &view, QWidget *parent = nullptr);

    // Shows the field and puts the cursor in it.
    void open();
    void close();
    bool isFiltering() const { return m_filtering; }
    // Whether the filter's proxy follows the tree's row changes: while filtering, and while a
    // first pass of a text typed is under way.
    bool followsTree() const { return m_proxy.sourceModel() != nullptr; }
    // A node of the tree from an index of the view, and back (invalid when the filter hides it).
    QModelIndex treeIndex(const QModelIndex &shown) const;
    QModelIndex shownIndex(const QModelIndex &node) const;
    // Before a refresh takes the tree away, while filtering: which channels are open. Once the
    // refresh is whole, those are opened again, and channels new to the filter are opened if
    // it leaves few, as typing opens them.
    void rememberOpened();
    void reopen();

Q_SIGNALS:
    // The view shows another model, with a selection model of its own.
    void viewModelChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void filter(const QString &text);
    void showFiltered();
    // Opens the channels the filter leaves when they are few, to show their members.
    void openFew();
    void showModel(QAbstractItemModel &model);
    void leave();

    QAbstractItemModel &m_tree;
    QTreeView &m_view;
    ChannelFilterProxy m_proxy;
    // The channels open when the filter began, opened again when it ends.
    QList<QPersistentModelIndex> m_opened;
    bool m_filtering = false;
    // By their texts as the basestation sent them: the channels open before a refresh, and
    // those shown when the filter left few.
    QSet<QByteArray> m_openBefore;
    QSet<QByteArray> m_shownBefore;
};
