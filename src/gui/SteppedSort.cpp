/*
 * Sorts a list of tree nodes bottom up, a bounded piece at each call. start() takes the list;
 * step() first sorts its runs of 512, then merges neighbouring runs into m_merged, doubling
 * m_sortedRun after each pass until it covers the list. The list holds plain pointers, so the
 * nodes must live until the sort is done and cleared.
 */
#include "gui/SteppedSort.h"

#include <algorithm>

#include <QTreeWidgetItem>

namespace {

bool before(const QTreeWidgetItem *a, const QTreeWidgetItem *b)
{
    return *a < *b;
}

// Nodes merged in one step: the last merge of 20,000 members done whole took most of a frame.
constexpr qsizetype MergeStep = 4 * SteppedSort::RunLength;

} // namespace

void SteppedSort::start(QList<QTreeWidgetItem *> nodes)
{
    clear();
    m_nodes = std::move(nodes);
}

void SteppedSort::clear()
{
    m_nodes.clear();
    m_merged.clear();
    m_sortedRun = 0;
    m_position = 0;
    m_left = -1;
}

void SteppedSort::step()
{
    if (isSorted())
        return;
    if (m_sortedRun == 0)
        sortRun();
    else
        mergePart();
}

void SteppedSort::sortRun()
{
    const qsizetype count = m_nodes.size();
    const auto begin = m_nodes.begin();
    std::stable_sort(begin + m_position, begin + std::min(count, m_position + RunLength), before);
    m_position += RunLength;
    if (m_position >= count) {
        m_sortedRun = RunLength;
        m_position = 0;
    }
}

void SteppedSort::mergePart()
{
    const qsizetype count = m_nodes.size();
    m_merged.resize(count);
    const qsizetype middle = std::min(count, m_position + m_sortedRun);
    const qsizetype end = std::min(count, m_position + 2 * m_sortedRun);
    if (m_left < 0) {
        m_left = m_position;
        m_right = middle;
    }
    // The output place follows from what both runs have given so far: with m_position 0, middle
    // 512, m_left 300 and m_right 700 it is 488, 300 from the left and 188 from the right.
    qsizetype out = m_left + m_right - middle;
    const qsizetype stop = std::min(end, out + MergeStep);
    while (out < stop) {
        // Equal nodes keep their order: the left run's first.
        if (m_right == end || (m_left < middle && !before(m_nodes[m_right], m_nodes[m_left])))
            m_merged[out++] = m_nodes[m_left++];
        else
            m_merged[out++] = m_nodes[m_right++];
    }
    if (out < end)
        return;
    m_left = -1;
    m_position = end;
    if (m_position >= count) {
        // A pass reads m_nodes until its last pair is merged, so the lists may change places only
        // here.
        std::swap(m_nodes, m_merged);
        m_sortedRun *= 2;
        m_position = 0;
    }
}
