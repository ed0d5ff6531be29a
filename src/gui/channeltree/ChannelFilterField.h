#pragma once

#include <QLineEdit>
#include <QList>
#include <QPersistentModelIndex>

class ChannelFilterProxy;
class QTreeView;

// The "Filter" field above the tree, hidden until asked for. Typing filters the tree as it goes
// (the channels with members that match are opened while the filter shows few); Esc or an empty
// field shows everything again, as it was opened, and hides the field.
class ChannelFilterField final : public QLineEdit
{
    Q_OBJECT

public:
    ChannelFilterField(ChannelFilterProxy &proxy, QTreeView &view, QWidget *parent = nullptr);

    // Shows the field and puts the cursor in it.
    void open();
    void close();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void filter(const QString &text);
    void leave();

    ChannelFilterProxy &m_proxy;
    QTreeView &m_view;
    // The channels open when the filter began, opened again when it ends (source indexes).
    QList<QPersistentModelIndex> m_opened;
    bool m_filtering = false;
};
