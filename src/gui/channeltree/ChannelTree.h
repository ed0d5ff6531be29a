// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPalette>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include "core/basestation/StatusReportParser.h"
#include "core/basestation/TreeMerge.h"
#include "gui/channeltree/ChannelTreeModel.h"
#include "gui/channeltree/TreeFill.h"
#include "gui/channeltree/TreeMergeSteps.h"
#include "gui/channeltree/TreeSearch.h"

class ChannelFilterField;
class ChannelTreeView;
class EventLoopSlice;
class QAction;

// A node of the channel tree as values: a channel, or a member and its channel.
struct TreeNodeValue
{
    // The texts as the basestation sent them, for queries back to it; callsign is empty for a
    // channel.
    QByteArray channel;
    QByteArray callsign;
    // What the tree shows of the node.
    QString text;
    bool isMember = false;
};

// The channel tree: the basestation's channels and their members, filled by a refresh in slices
// of bounded time and sorted in the user's language order, kept current by automatic updates
// merged in place, with the watched members marked and the newcomers in bold. It speaks in
// values and signals; the rest of the window never sees its nodes.
class ChannelTree final : public QObject
{
    Q_OBJECT

public:
    // Drives the form's tree view, and puts the filter's field above it.
    explicit ChannelTree(ChannelTreeView &view, QObject *parent = nullptr);
    ~ChannelTree() override;

    // Basestations send bytes; shown as UTF-8 when they are, else byte for byte.
    static QString textFromWire(const QByteArray &wireText);

    // A refresh: the old tree goes at once, the channels arrive one block at a time and are
    // inserted a slice per turn of the event loop, in report order. endFill says no more come:
    // the tree is then sorted over a few turns, its first channel selected, and fillFinished
    // follows.
    void beginFill();
    void addBlock(const ChannelBlock &block);
    void endFill();
    // Blocks arrived and not yet in the tree.
    bool hasBlocksWaiting() const;
    // Stops a fill where it is; what is in the tree stays.
    void abandonFill();

    std::optional<TreeNodeValue> currentNode() const;
    // The whole tree in its order.
    ChannelList channels() const;
    qsizetype channelCount() const;
    // Selects the member and brings it into view; false when the tree does not have it.
    bool selectMember(const QByteArray &channel, const QByteArray &callsign);
    // The current node's channel, selected in place of a member; nothing without a current node.
    std::optional<QString> selectCurrentChannel();
    // The current node's text to the clipboard.
    void copyCurrentName() const;
    void expandAll();
    void collapseAll();

    // Selects every match in turn; returns how many there were.
    qsizetype selectMatches(const TreeSearch &search);
    qsizetype countMatches(const TreeSearch &search) const;
    // Selects the next (previous) match after the current node, wrapping at the ends.
    void selectNextMatch(const TreeSearch &search, bool forward);

    // Edit > Filter: shows the filter's field above the tree.
    QAction *filterAction() const { return m_filterAction; }

    // Members whose shown text is one of these carry the watch mark.
    void setWatched(const QStringList &callsigns);

    // An automatic update: the merge is applied over a few turns, during which the tree neither
    // paints nor takes input; the row at the top of the view stays there and a selected member
    // that moved stays selected. mergeFinished follows. The merge must be made against
    // channels() as the tree holds them now.
    void startMerge(const TreeMerge &merge);
    bool isMerging() const { return m_merging.has_value(); }
    // Ends a merge where it is; the tree is then no whole report.
    void abandonMerge();
    // Greys the tree as old, while it stays usable.
    void setStale(bool stale);
    // The pointer rests on the tree, a popup is open or a click was just made: rows should not
    // move now.
    bool isUserAtTree() const;

Q_SIGNALS:
    void currentNodeChanged();
    // Double-click anywhere in the tree, or Enter in it: the current member is asked for.
    void memberChosen();
    // The tree's context menu is asked for at that global position; the node under the pointer
    // is current by then.
    void menuRequested(const QPoint &globalPosition);
    // Every block that arrived so far is in the tree.
    void blocksInserted();
    void sortingStarted();
    void fillFinished();
    void mergeFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followSelection();
    void fillStep();
    // True once the tree's content, for those who take it, is made.
    bool takeContentStep(const EventLoopSlice &slice);
    void finishFill();
    void replaceContent(ChannelList content) const;
    // Frees this on the discard thread: a large tree's memory took frames to free on this one.
    void discard(std::shared_ptr<void> garbage) const;
    QModelIndex shownIndex(const QModelIndex &node) const;
    void selectNode(const QModelIndex &node);
    void expandOrCollapseAll(bool expand);
    void showMenu(const QPoint &position);
    void mergeStep();
    void endMerge();

    ChannelTreeView &m_view;
    ChannelTreeModel m_model;
    ChannelFilterField *m_filterField = nullptr;
    QPersistentModelIndex m_currentNode;
    QAction *m_filterAction = nullptr;

    // The fill, a turn's share at a time, and the previous refreshes' nodes, deleted off the UI
    // thread: the latest and the one before.
    TreeFill m_fill;
    bool m_fillEnding = false;
    bool m_sorting = false;
    // After the sort: the view lays the rows out in a turn of its own, then the content is
    // taken a turn's share at a time.
    bool m_filled = false;
    bool m_laidOut = false;
    ChannelList m_takenContent;
    int m_nextContentRow = 0;
    QTimer m_fillTimer;
    mutable QThreadPool m_discardPool;
    QFuture<void> m_discarding;
    QFuture<void> m_discardedBefore;
    // The tree's content as last handed out, while the model has not changed since, and the
    // one handed out before: kept until those who took it have it no more, then freed on the
    // discard thread.
    mutable ChannelList m_content;
    mutable bool m_contentValid = false;
    mutable ChannelList m_retiredContent;

    // A merge under way, and what puts the view back where it was.
    struct Merging
    {
        std::unique_ptr<TreeMergeSteps> steps;
        QPersistentModelIndex anchor;
        int anchorTop = 0;
        bool updates = true;
    };
    std::optional<Merging> m_merging;
    QTimer m_mergeTimer;
    QElapsedTimer m_lastClick;
    bool m_stale = false;
    QPalette m_freshPalette;
};
