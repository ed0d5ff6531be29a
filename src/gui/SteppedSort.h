#pragma once

#include <QList>

class QTreeWidgetItem;

// A stable sort of tree nodes by their own order, done in steps of bounded work so that the
// UI thread can sort 20,000 members between its turns: runs of RunLength sorted one per step,
// then merged pairwise into a second list a part of a pair at a time.
class SteppedSort final
{
public:
    static constexpr qsizetype RunLength = 512;

    void start(QList<QTreeWidgetItem *> nodes);
    // Work under way, or done and not yet cleared.
    bool isActive() const { return !m_nodes.isEmpty(); }
    bool isSorted() const { return m_sortedRun >= m_nodes.size(); }
    // One step; nothing once sorted.
    void step();
    // The nodes in order, once sorted.
    const QList<QTreeWidgetItem *> &nodes() const { return m_nodes; }
    void clear();

private:
    void sortRun();
    void mergePart();

    QList<QTreeWidgetItem *> m_nodes;
    QList<QTreeWidgetItem *> m_merged;
    // The length of the sorted runs (0 while runs are being sorted), the start of the next run
    // or pair of runs, and how far the merge of that pair has come in each run.
    qsizetype m_sortedRun = 0;
    qsizetype m_position = 0;
    qsizetype m_left = -1;
    qsizetype m_right = 0;
};
