#include "gui/channeltree/ChannelFilterProxy.h"

#include "gui/channeltree/ChannelTreeModel.h"

ChannelFilterProxy::ChannelFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setRecursiveFilteringEnabled(true);
    // Rows keep the model's order: the proxy never sorts, which a large tree could not afford
    // in one turn.
    setDynamicSortFilter(true);
}

void ChannelFilterProxy::setSourceModel(QAbstractItemModel *model)
{
    m_tree = qobject_cast<const ChannelTreeModel *>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void ChannelFilterProxy::setFilterText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    invalidateFilter();
}

bool ChannelFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty() || !m_tree)
        return true;
    return m_tree->text(m_tree->index(sourceRow, 0, sourceParent))
        .contains(m_text, Qt::CaseInsensitive);
}
