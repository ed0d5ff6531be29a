/*
 * Switches the tree view between the tree itself and a filter proxy as text is typed and cleared.
 * Text changes drive it: textChanged calls filter, which swaps the models and carries the current
 * and expanded nodes across, and then leave when the text is empty. Nodes are kept as indexes of
 * the tree, because the view's own indexes belong to whichever model it shows; treeIndex and
 * shownIndex convert between the two.
 */
#include "gui/channeltree/ChannelFilterField.h"

#include <QKeyEvent>
#include <QTreeView>

namespace {

// Up to this many channels left by a filter are opened to show their members.
constexpr int OpenedChannelsLimit = 200;

} // namespace

ChannelFilterField::ChannelFilterField(QAbstractItemModel &tree, QTreeView &view, QWidget *parent)
    : QLineEdit(parent), m_tree(tree), m_view(view)
{
    setObjectName(QStringLiteral("filterEdit"));
    setPlaceholderText(tr("Filter"));
    setAccessibleName(tr("Filter"));
    setClearButtonEnabled(true);
    hide();
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        filter(text);
        // An empty field hides itself, as Esc does.
        if (text.isEmpty())
            leave();
    });
}

void ChannelFilterField::open()
{
    show();
    setFocus(Qt::ShortcutFocusReason);
    // Text left from before is selected, so typing replaces it.
    selectAll();
}

void ChannelFilterField::close()
{
    // Clearing the text runs filter and leave through textChanged. With the field already empty no
    // such signal comes, so leave is called directly.
    if (!text().isEmpty()) {
        clear();
        return;
    }
    leave();
}

void ChannelFilterField::leave()
{
    // Focus goes to the view before hiding, or Qt would hand it to another widget of its own
    // choice.
    if (hasFocus())
        m_view.setFocus(Qt::OtherFocusReason);
    hide();
}

void ChannelFilterField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QModelIndex ChannelFilterField::treeIndex(const QModelIndex &shown) const
{
    return m_filtering ? m_proxy.mapToSource(shown) : shown;
}

QModelIndex ChannelFilterField::shownIndex(const QModelIndex &node) const
{
    return m_filtering ? m_proxy.mapFromSource(node) : node;
}

void ChannelFilterField::filter(const QString &text)
{
    if (!m_filtering && text.isEmpty())
        return;
    // Taken as a tree index before the models are swapped, while the view still shows the model it
    // came from.
    const QModelIndex current = treeIndex(m_view.currentIndex());
    if (!m_filtering) {
        // Persistent indexes stay on the same channels while the tree changes under the filter.
        m_opened.clear();
        for (int row = 0; row < m_tree.rowCount(); ++row) {
            const QModelIndex channel = m_tree.index(row, 0);
            if (m_view.isExpanded(channel))
                m_opened.append(channel);
        }
        m_proxy.setSourceModel(&m_tree);
        m_proxy.setFilterText(text);
        // Set before the view gets the proxy, so treeIndex already converts for code that the swap
        // calls.
        m_filtering = true;
        showModel(m_proxy);
        for (const QPersistentModelIndex &channel : std::as_const(m_opened))
            m_view.expand(m_proxy.mapFromSource(channel));
        m_view.setCurrentIndex(m_proxy.mapFromSource(current));
        Q_EMIT viewModelChanged();
    } else if (!text.isEmpty()) {
        m_proxy.setFilterText(text);
    } else {
        m_filtering = false;
        showModel(m_tree);
        // The proxy follows the tree's changes only while it is shown.
        m_proxy.setSourceModel(nullptr);
        // With no source model this stores the empty text and starts no scan.
        m_proxy.setFilterText({});
        for (const QPersistentModelIndex &channel : std::as_const(m_opened))
            if (channel.isValid())
                m_view.expand(channel);
        m_opened.clear();
        m_view.setCurrentIndex(current);
        if (current.isValid())
            m_view.scrollTo(current);
        Q_EMIT viewModelChanged();
        return;
    }
    if (m_proxy.rowCount() <= OpenedChannelsLimit)
        m_view.expandAll();
}

void ChannelFilterField::showModel(QAbstractItemModel &model)
{
    // The view makes a selection model for each model and leaves the old one to its caller.
    QItemSelectionModel *old = m_view.selectionModel();
    m_view.setModel(&model);
    delete old;
}
