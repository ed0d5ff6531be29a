// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/radar/FavouritesPane.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "gui/radar/FavouritesModel.h"

// Shows the favourites in a dock and turns keys, double clicks and the context menu into requests.
// Each command is an action on the view that works on the current row; show, check, move and
// remove are signalled with the row's address, while a rename goes through the cell editor to the
// model's setData. A sort proxy stands between view and model, so row numbers differ between them
// and the address is what identifies a favourite on both sides.
FavouritesPane::FavouritesPane(FavouritesModel &model, QWidget *parent)
    : QDockWidget(tr("Favourites"), parent), m_model(model),
      m_proxy(new QSortFilterProxyModel(this)), m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("favouritesDock"));
    m_proxy->setSourceModel(&model);
    m_proxy->setSortRole(FavouritesModel::SortRole);
    m_proxy->setSortLocaleAware(true);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_view->setObjectName(QStringLiteral("favouritesView"));
    m_view->setAccessibleName(tr("Favourites"));
    m_view->setModel(m_proxy);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    // This sorts at once by the header's present column, so the indicator has to be taken back to
    // none after it.
    m_view->setSortingEnabled(true);
    // A handful of rows: their columns can follow what they hold.
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The user's own order until a header is clicked.
    m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Only the edit key opens the name editor, which leaves the double click free for Show.
    m_view->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->installEventFilter(this);
    setWidget(m_view);

    m_showAction = addViewAction(tr("Show"), {});
    m_renameAction = addViewAction(tr("Rename"), QKeySequence(Qt::Key_F2));
    m_moveUpAction = addViewAction(tr("Move Up"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    m_moveDownAction = addViewAction(tr("Move Down"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    m_removeAction = addViewAction(tr("Remove"), QKeySequence::Delete);
    m_checkNowAction = addViewAction(tr("Check Now"), QKeySequence(Qt::Key_F5));
    connect(m_checkNowAction, &QAction::triggered, this, [this] {
        // The shortcut also works when no row is current; the address is then empty and nothing is
        // asked.
        if (const QString address = currentAddress(); !address.isEmpty())
            Q_EMIT checkNowRequested(address);
    });
    connect(m_showAction, &QAction::triggered, this, [this] {
        if (const QString address = currentAddress(); !address.isEmpty())
            Q_EMIT showRequested(address);
    });
    connect(m_renameAction, &QAction::triggered, this, &FavouritesPane::renameCurrent);
    connect(m_moveUpAction, &QAction::triggered, this, [this] { moveCurrent(-1); });
    connect(m_moveDownAction, &QAction::triggered, this, [this] { moveCurrent(+1); });
    connect(m_removeAction, &QAction::triggered, this, [this] {
        if (const QString address = currentAddress(); !address.isEmpty())
            Q_EMIT removeRequested(address);
    });
    connect(m_view, &QTreeView::customContextMenuRequested, this, &FavouritesPane::showMenu);
    connect(m_view, &QTreeView::doubleClicked, m_showAction, &QAction::trigger);
}

// The shortcut counts only while the view itself has the focus. Delete or F5 pressed in another
// widget, the open name editor included, does not reach these actions. For this the action has to
// be added to the view, not just to the dock.
QAction *FavouritesPane::addViewAction(const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(action);
    return action;
}

QString FavouritesPane::currentAddress() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.data(FavouritesModel::AddressRole).toString() : QString();
}

void FavouritesPane::setCurrentAddress(const QString &address)
{
    // The row found is in the user's order and has to be mapped to where the proxy shows it. An
    // unknown address leaves the current row as it is.
    const int row = m_model.rowOf(address);
    if (row >= 0)
        m_view->setCurrentIndex(m_proxy->mapFromSource(m_model.index(row, 0)));
}

void FavouritesPane::updateActions()
{
    // This is the row in the user's order, not the one on screen. Of three favourites, row 0
    // cannot move up, and row 2 cannot move down since 2 + 1 reaches the count.
    const int row = m_model.rowOf(currentAddress());
    for (QAction *action : {m_showAction, m_renameAction, m_removeAction, m_checkNowAction})
        action->setEnabled(row >= 0);
    m_moveUpAction->setEnabled(row > 0);
    m_moveDownAction->setEnabled(row >= 0 && row + 1 < m_model.rowCount());
}

void FavouritesPane::showMenu(const QPoint &at)
{
    updateActions();
    if (currentAddress().isEmpty())
        return;
    QMenu menu(this);
    menu.addAction(m_showAction);
    menu.addAction(m_checkNowAction);
    menu.addSeparator();
    menu.addAction(m_renameAction);
    menu.addAction(m_moveUpAction);
    menu.addAction(m_moveDownAction);
    menu.addSeparator();
    menu.addAction(m_removeAction);
    // The position comes in the viewport's coordinates, not the dock's. The menu only borrows the
    // actions, which belong to the pane and outlive it.
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

void FavouritesPane::renameCurrent()
{
    const QModelIndex current = m_view->currentIndex();
    // Whichever column is current, the name cell of that row is edited, the only one the model
    // marks editable.
    if (current.isValid())
        m_view->edit(current.siblingAtColumn(FavouritesModel::NameColumn));
}

void FavouritesPane::moveCurrent(int delta)
{
    const QString address = currentAddress();
    const int row = m_model.rowOf(address);
    // An unknown address gives -1 and stops here, as does a step past either end; the sorting is
    // then left alone.
    if (row < 0 || row + delta < 0 || row + delta >= m_model.rowCount())
        return;
    // A move is in the user's order, which the view then shows.
    m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Column -1 makes the proxy return to the order of its source.
    m_proxy->sort(-1);
    Q_EMIT moveRequested(address, delta);
}

bool FavouritesPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys pressed with Ctrl, Shift or Alt go on to the view. Returning true keeps the key
        // that triggered Show from being handled there as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            m_showAction->trigger();
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}
