// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeView>

// The channel tree's view: a node whose text the width cuts short shows it whole as its tooltip;
// a double-click anywhere in it and Enter ask to look up the selected member; the copy key
// copies the current node's text, before any shortcut of the window sees it.
class ChannelTreeView final : public QTreeView
{
    Q_OBJECT

public:
    explicit ChannelTreeView(QWidget *parent = nullptr);

    // Lays the rows out now if a change asked for it, rather than at the view's next turn.
    void layOutNow() { executeDelayedItemsLayout(); }

Q_SIGNALS:
    void lookUpRequested();
    void copyRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
