// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include "core/basestation/TreeMerge.h"

class QCollator;

// The channels of a basestation and their members, two levels deep. Each node keeps only the text
// as the basestation sent it (for queries back to it); the text shown, the watch mark and the
// newcomers' bold are worked out when asked. Rows are kept in the user's language order: a
// refresh puts its channels in order when all have come (TreeFill, by sort keys made once per
// node), an update inserts at sorted places.
class ChannelTreeModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role
    {
        // The node's text as the basestation sent it (QByteArray).
        WireTextRole = Qt::UserRole,
        // A member whose callsign is on the watch list.
        WatchedRole,
        // A member who came with the last automatic update.
        NewcomerRole,
    };

    struct Channel
    {
        QByteArray wire;
        // The members' texts in their order, shared with the content handed out (content()).
        QList<QByteArray> members;
        // The update each member came with, by row; newcomers are those of the latest. Empty
        // while none came with an update.
        std::vector<quint32> cameIn;
        int row = 0;

        quint32 cameWith(qsizetype member) const
        {
            return std::size_t(member) < cameIn.size() ? cameIn[std::size_t(member)] : 0;
        }
    };
    using Channels = std::vector<std::unique_ptr<Channel>>;

    explicit ChannelTreeModel(QObject *parent = nullptr);
    ~ChannelTreeModel() override;

    // The tree's order: the locale's word order, letter case counting; under the C locale,
    // English, since Qt collates that by code point.
    static const QCollator &collator();
    // Basestations send bytes; shown as UTF-8 when they are, else byte for byte.
    static QString textFromWire(const QByteArray &wire);
    // Whether a node of text a comes before one of text b.
    static bool before(const QByteArray &a, const QByteArray &b);

    int columnCount(const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Reading nodes by index. A member's channel is its parent.
    static bool isChannel(const QModelIndex &index)
    {
        return index.isValid() && !index.parent().isValid();
    }
    static bool isMember(const QModelIndex &index)
    {
        return index.isValid() && index.parent().isValid();
    }
    QString text(const QModelIndex &index) const;
    QByteArray wireText(const QModelIndex &index) const;
    const Channel *channelAt(int row) const { return m_channels.at(std::size_t(row)).get(); }
    QModelIndex findMember(const QByteArray &channel, const QByteArray &callsign) const;
    bool isEmpty() const { return m_channels.empty(); }
    // The channels and members as wire texts, in the model's order.
    ChannelList content() const;

    // The whole tree out in one step; the caller deletes the nodes where it likes.
    Channels takeAll();
    // Channels built whole, each with its members in order, added at the end.
    void appendChannels(Channels channels);
    // The channels in this order, every one of them, and the members of the channel now at row
    // r as sortedMembers[r] has them, in the order memberOrders[r] gives (the old rows in their
    // new order; none: as they are). A refresh's sort at its end, in one change that costs a
    // step per channel. The members' lists in their old order come back, for the caller to
    // free where it likes.
    std::vector<QList<QByteArray>> setOrder(const std::vector<Channel *> &channels,
                                            const std::vector<std::vector<quint32>> &memberOrders,
                                            std::vector<QList<QByteArray>> sortedMembers);

    // Changes an update makes, each a row change that persistent indexes follow.
    // Members marked as newcomers come with the current update.
    QModelIndex insertChannel(std::unique_ptr<Channel> channel);
    void removeChannel(int row);
    void insertMember(int channel, const QByteArray &wire);
    void removeMember(int channel, int row);
    void moveMember(int fromChannel, int row, int toChannel);
    // Changes made between these two are told as one layout change rather than row by row: each
    // row change makes every persistent index be looked at (a view keeps one per open channel),
    // so many of them in a large tree cost far more than one remapping. Not while a proxy that
    // follows row changes is in use.
    void beginChanges();
    void endChanges();
    // Where a member of this text stands in its channel (-1: none). Members being in order, the
    // search is binary; a tree left unsorted (a stopped refresh) is searched through.
    int memberRow(int channel, const QByteArray &wire) const;

    // Starts an automatic update: those who came with the previous one are newcomers no more.
    // Costs the same whatever the tree's size.
    void beginUpdate();
    // Ends newcomers' bold altogether (a refresh).
    void forgetNewcomers();
    quint32 currentUpdate() const { return m_update; }

    void setWatched(const QStringList &callsigns);
    bool isWatched(const QString &callsign) const { return m_watched.contains(callsign); }

Q_SIGNALS:
    // The newcomers' bold went from every member that had it. Not a change of each row: a view
    // over a large tree could not afford one per member, and the rows' sizes stay as they were,
    // so repainting what is on screen is all a view needs to do.
    void newcomersFaded();

private:
    Channel *channelOf(const QModelIndex &index) const;
    // The member's text (nothing for a channel), and whether it came with the latest update.
    const QByteArray *memberWire(const QModelIndex &index) const;
    bool isNewcomer(const QModelIndex &index) const;
    void renumberFrom(std::size_t row);
    // Row changes, told at once, or followed for the layout change that ends a batch.
    void insertingRows(const QModelIndex &parent, int row);
    void removingRows(const QModelIndex &parent, int row);
    void rowsDone(bool inserted);
    void channelGoes(const Channel *channel);
    // The first node followed in the channel, made NoNext when none is.
    std::size_t &followedIn(const Channel *channel);
    void memberInserted(const Channel *channel, int row);
    void memberRemoved(const Channel *channel, int row);
    void memberMoved(const Channel *from, int row, const Channel *to, int toRow);

    Channels m_channels;
    QSet<QString> m_watched;
    quint32 m_update = 1;
    // Whether any member came with the current update.
    bool m_hasNewcomers = false;

    // A batch of changes: the persistent indexes as they stood, and where each node they name
    // is now (its channel, and its row among the members; -1 for a channel; no channel: gone).
    // The nodes of one channel are chained through next, from the first of them by channel.
    struct Followed
    {
        const Channel *channel = nullptr;
        int member = -1;
        std::size_t next = NoNext;
    };
    static constexpr std::size_t NoNext = ~std::size_t(0);
    bool m_batching = false;
    QModelIndexList m_batchFrom;
    std::vector<Followed> m_followed;
    QHash<const Channel *, std::size_t> m_firstFollowedIn;
};
