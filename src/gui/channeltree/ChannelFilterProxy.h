// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include <QAbstractProxyModel>
#include <QByteArray>
#include <QPersistentModelIndex>
#include <QTimer>

#include "gui/channeltree/ChannelTreeModel.h"

class EventLoopSlice;

// Whether a node's text holds a filter's text, letter case ignored. Texts of plain ASCII on
// both sides are compared byte by byte, without making a string of each.
class FilterMatch final
{
public:
    explicit FilterMatch(const QString &text = {});
    bool operator()(const QByteArray &wire) const;

private:
    QString m_text;
    // The text in lower case when it is plain ASCII; else empty.
    QByteArray m_ascii;
};

// The tree as the filter leaves it: channels and members whose text holds the filter's text,
// letter case ignored. A channel stays while one of its members matches and shows those that
// do; a channel that matches by itself shows only its members that match. The order is the
// model's own; with no filter every row passes. A new text is looked for over the whole tree a
// turn's share at a time (at once when the tree is small), and the result shown in one layout
// change that the view's selection and expansion follow; a newer text drops a pass under way.
// The model's changes while it filters are followed as row changes.
class ChannelFilterProxy final : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit ChannelFilterProxy(QObject *parent = nullptr);
    ~ChannelFilterProxy() override;

    void setSourceModel(QAbstractItemModel *model) override;
    void setFilterText(const QString &text);
    // The text asked for last; the rows show it once filterApplied() has come.
    QString filterText() const { return m_text; }
    bool isApplied() const { return m_ready && !m_pass; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

Q_SIGNALS:
    // The rows show the filter's latest text.
    void filterApplied();

private:
    // The rows shown: the model's rows of the channels shown, in order, and of each one's
    // members shown.
    struct Shown
    {
        std::vector<int> channels;
        std::vector<std::vector<int>> members;
    };
    struct Pass
    {
        FilterMatch match;
        int next = 0;
        Shown shown;
        // The first channel looked at.
        int start = 0;
    };

    void startPass();
    void passStep();
    // True when the pass has looked at every channel.
    bool runPass(Pass &pass, const EventLoopSlice *slice) const;
    void apply(Shown shown);
    void restartPass();
    void appendStep();
    // Looks at the channels added at the end that are left, at once.
    void flushAppending();
    void showAppended();
    // Adds the channel at this model's row to shown when it or one of its members matches;
    // gives the nodes looked at.
    int lookAt(const FilterMatch &match, int row, Shown &shown) const;
    // Shows these channels at this place of the rows shown.
    void insertShown(int place, Shown added);
    bool manyNodes(int first, int last) const;
    void placeMembers(int channel, std::vector<const char *>::const_iterator begin,
                      std::vector<const char *>::const_iterator end, std::vector<int> &rows) const;

    // The model's changes, followed.
    void channelsInserted(int first, int last);
    void membersInserted(int channel, int first, int last);
    void aboutToRemove(const QModelIndex &parent, int first, int last);
    void removed(const QModelIndex &parent, int first, int last);
    void aboutToMove(const QModelIndex &from, int first, int last, const QModelIndex &to, int row);
    void moved(const QModelIndex &from, int first, int last, const QModelIndex &to, int row);
    void aboutToChangeLayout();
    // Same nodes: the model's rows changed order only (else it was reset).
    void layoutChangedInModel(bool sameNodes);
    void dataChangedInModel(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                            const QList<int> &roles);

    // The proxy's row of a channel shown (-1: not shown) and where a model's row stands among
    // the rows shown.
    int shownRow(int channel) const;
    static int placeOf(const std::vector<int> &rows, int row);
    // Shows a channel not shown, with these members; hides a channel shown that neither
    // matches nor has members shown.
    void showChannel(int channel, std::vector<int> members);
    void hideIfEmpty(int channel);
    void renumberFrom(std::size_t place);
    bool channelMatches(int channel) const;
    std::vector<int> matchingMembers(int channel, int first, int last) const;

    const ChannelTreeModel *m_tree = nullptr;
    QString m_text;
    // The text the rows show, and the rows.
    FilterMatch m_applied;
    Shown m_shown;
    // The proxy's row of each channel of the model, -1 for one not shown.
    std::vector<int> m_rowOf;
    bool m_ready = false;
    std::optional<Pass> m_pass;
    // Channels added at the end of the model (a refresh's batches), looked at over the next
    // turns with the applied text and shown once all are looked at; not shown meanwhile.
    std::optional<Pass> m_appending;
    QTimer m_appendTimer;
    QTimer m_passTimer;
    QList<QMetaObject::Connection> m_connections;

    // A removal or move announced by the model and not yet made.
    bool m_removing = false;
    bool m_moving = false;
    QModelIndexList m_layoutFrom;
    QList<QPersistentModelIndex> m_layoutSources;
    // The channels shown when the model's rows began to change order, and the texts of their
    // members shown, in order of their bytes' places, a channel after another (a member's text
    // keeps its bytes when its row changes).
    std::vector<const ChannelTreeModel::Channel *> m_channelsBefore;
    std::vector<const char *> m_membersBefore;
};
