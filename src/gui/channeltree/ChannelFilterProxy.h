#pragma once

#include <QSortFilterProxyModel>

class ChannelTreeModel;

// The tree as the filter leaves it: channels and members whose text holds the filter's text,
// letter case ignored. A channel stays while one of its members matches and shows those that
// do. The order is the model's own; with no filter every row passes.
class ChannelFilterProxy final : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ChannelFilterProxy(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *model) override;
    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const ChannelTreeModel *m_tree = nullptr;
    QString m_text;
};
