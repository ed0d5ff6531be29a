// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDockWidget>

class FavouritesModel;
class QAction;
class QSortFilterProxyModel;
class QTreeView;

// The Favourites dock: one sortable row a favourite; Enter or a double-click asks to show it in
// the window, and its menu renames, reorders and removes.
class FavouritesPane final : public QDockWidget
{
    Q_OBJECT

public:
    FavouritesPane(FavouritesModel &model, QWidget *parent = nullptr);

    // The address of the favourite the view's current row holds; empty when none.
    QString currentAddress() const;
    void setCurrentAddress(const QString &address);

Q_SIGNALS:
    void showRequested(const QString &address);
    void removeRequested(const QString &address);
    void checkNowRequested(const QString &address);
    // delta -1 moves it up in the user's order, +1 down.
    void moveRequested(const QString &address, int delta);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMenu(const QPoint &at);
    void updateActions();
    void renameCurrent();
    void moveCurrent(int delta);
    QAction *addViewAction(const QString &text, const QKeySequence &key);

    FavouritesModel &m_model;
    QSortFilterProxyModel *m_proxy;
    QTreeView *m_view;
    QAction *m_showAction;
    QAction *m_renameAction;
    QAction *m_moveUpAction;
    QAction *m_moveDownAction;
    QAction *m_removeAction;
    QAction *m_checkNowAction;
};
