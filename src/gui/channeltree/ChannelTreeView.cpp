// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/ChannelTreeView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "core/text/OutsideText.h"

namespace {

// A node whose text the tree's width cuts short shows its whole text as its tooltip; the others
// leave the tooltip to the tree, which shows its hint.
class NodeTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The node keeps its name as it came (copied, handed to the voice client); only what is
    // drawn shows its control characters.
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        return OutsideText::visible(QStyledItemDelegate::displayText(value, locale));
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid() || !isCut(view, option, index))
            return false;
        const QString text = OutsideText::visible(index.data(Qt::DisplayRole).toString());
        QToolTip::showText(event->globalPos(), OutsideText::richText(text), view,
                           view->visualRect(index), view->toolTipDuration());
        event->accept();
        return true;
    }

private:
    // Measured as the style lays out and elides the text when it draws the node.
    bool isCut(const QAbstractItemView *view, const QStyleOptionViewItem &option,
               const QModelIndex &index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    }
};

} // namespace

ChannelTreeView::ChannelTreeView(QWidget *parent) : QTreeView(parent)
{
    setItemDelegate(new NodeTextDelegate(this));
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

bool ChannelTreeView::event(QEvent *event)
{
    // The copy key is the tree's while it has the focus: the member fields keep their own copy.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void ChannelTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        Q_EMIT copyRequested();
        return;
    }
    // Enter on a member looks it up as a double-click does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Q_EMIT lookUpRequested();
    QTreeView::keyPressEvent(event);
}

void ChannelTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click anywhere in the tree, on a node or on empty space, is for the selected
    // member; the press before it has already selected the node under the pointer.
    if (event->button() == Qt::LeftButton)
        Q_EMIT lookUpRequested();
    QTreeView::mouseDoubleClickEvent(event);
}
