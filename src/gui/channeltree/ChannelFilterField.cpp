// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/ChannelFilterField.h"

#include <QKeyEvent>
#include <QTreeView>

#include "gui/channeltree/ChannelTreeModel.h"

namespace {

// Up to this many channels left by a filter are opened to show their members.
constexpr int OpenedChannelsLimit = 200;

} // namespace

// Each edit of the text runs filter(), and filterApplied leads on to showFiltered(). With a small
// tree that happens before filter() returns, since the proxy takes its first step at once. The
// tree and the view are held by reference and must outlive the field.
ChannelFilterField::ChannelFilterField(QAbstractItemModel &tree, QTreeView &view, QWidget *parent)
    : QLineEdit(parent), m_tree(tree), m_view(view)
{
    setObjectName(QStringLiteral("filterEdit"));
    setPlaceholderText(tr("Filter"));
    setAccessibleName(tr("Filter"));
    setClearButtonEnabled(true);
    hide();
    connect(&m_proxy, &ChannelFilterProxy::filterApplied, this, &ChannelFilterField::showFiltered);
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
    selectAll();
}

void ChannelFilterField::close()
{
    // clear() emits textChanged, so the constructor's lambda ends the filter and calls leave(). A
    // field already empty would emit nothing, hence the direct call below.
    if (!text().isEmpty()) {
        clear();
        return;
    }
    leave();
}

void ChannelFilterField::leave()
{
    // Focus goes to the view before the field hides, or Qt would choose the next widget itself.
    // Focus that is elsewhere stays there.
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

// The filter's pass over the tree may take a few turns; the view shows the proxy once it has
// a result, and the tree meanwhile.
void ChannelFilterField::filter(const QString &text)
{
    if (!text.isEmpty()) {
        // The text goes in before the source: without a source it starts no pass, so setting the
        // source then starts a single one, with the right text.
        m_proxy.setFilterText(text);
        if (!m_proxy.sourceModel())
            m_proxy.setSourceModel(&m_tree);
        return;
    }
    if (!m_filtering) {
        // A pass under way is dropped.
        m_proxy.setSourceModel(nullptr);
        m_proxy.setFilterText({});
        return;
    }
    // Mapped while m_filtering is still true, as treeIndex() goes through the proxy only then. The
    // result is a tree index and stays usable after the swap.
    const QModelIndex current = treeIndex(m_view.currentIndex());
    m_filtering = false;
    showModel(m_tree);
    // The proxy follows the tree's changes only while it is in use.
    m_proxy.setSourceModel(nullptr);
    // Cleared after the source is gone; the other way round, the empty text would start a pass
    // that matches the whole tree.
    m_proxy.setFilterText({});
    for (const QPersistentModelIndex &channel : std::as_const(m_opened))
        if (channel.isValid())
            m_view.expand(channel);
    m_opened.clear();
    m_view.setCurrentIndex(current);
    if (current.isValid())
        m_view.scrollTo(current);
    Q_EMIT viewModelChanged();
}

void ChannelFilterField::showFiltered()
{
    if (!m_filtering) {
        // The current node and the open channels are read before showModel(), because the view
        // forgets both with its old model.
        const QModelIndex current = m_view.currentIndex();
        m_opened.clear();
        for (int row = 0; row < m_tree.rowCount(); ++row) {
            const QModelIndex channel = m_tree.index(row, 0);
            if (m_view.isExpanded(channel))
                m_opened.append(channel);
        }
        m_filtering = true;
        showModel(m_proxy);
        for (const QPersistentModelIndex &channel : std::as_const(m_opened))
            m_view.expand(m_proxy.mapFromSource(channel));
        m_view.setCurrentIndex(m_proxy.mapFromSource(current));
        Q_EMIT viewModelChanged();
    }
    openFew();
}

void ChannelFilterField::rememberOpened()
{
    m_openBefore.clear();
    m_shownBefore.clear();
    if (!m_filtering)
        return;
    const int rows = m_proxy.rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex channel = m_proxy.index(row, 0);
        const bool open = m_view.isExpanded(channel);
        // Above the limit closed channels are not recorded: with 201 rows only the open ones are,
        // with 200 all go into m_shownBefore.
        if (!open && rows > OpenedChannelsLimit)
            continue;
        const QByteArray wire = channel.data(ChannelTreeModel::WireTextRole).toByteArray();
        if (open)
            m_openBefore.insert(wire);
        if (rows <= OpenedChannelsLimit)
            m_shownBefore.insert(wire);
    }
}

void ChannelFilterField::reopen()
{
    const bool few = m_proxy.rowCount() <= OpenedChannelsLimit;
    if (m_filtering && (few || !m_openBefore.isEmpty())) {
        for (int row = 0; row < m_proxy.rowCount(); ++row) {
            const QModelIndex channel = m_proxy.index(row, 0);
            const QByteArray wire = channel.data(ChannelTreeModel::WireTextRole).toByteArray();
            // A channel shown before but not open was closed by the user and stays closed. One in
            // neither set is new to the filter and opens if few are left.
            if (m_openBefore.contains(wire) || (few && !m_shownBefore.contains(wire)))
                m_view.expand(channel);
        }
    }
    m_openBefore.clear();
    m_shownBefore.clear();
}

void ChannelFilterField::openFew()
{
    if (m_filtering && m_proxy.rowCount() <= OpenedChannelsLimit)
        m_view.expandAll();
}

void ChannelFilterField::showModel(QAbstractItemModel &model)
{
    // The view makes a selection model for each model and leaves the old one to its caller.
    QItemSelectionModel *old = m_view.selectionModel();
    m_view.setModel(&model);
    delete old;
}
