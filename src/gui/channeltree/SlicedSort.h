// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// A stable sort done in steps of bounded work, so that the UI thread can order tens of thousands
// of nodes between its turns: runs of RunLength sorted one per step, then merged pairwise into a
// second list a part of a pair at a time.
template <typename T, typename Less> class SlicedSort final
{
public:
    static constexpr std::size_t RunLength = 512;

    explicit SlicedSort(Less less = Less()) : m_less(std::move(less)) {}

    void start(std::vector<T> items)
    {
        clear();
        m_items = std::move(items);
    }
    bool isSorted() const { return m_sortedRun >= m_items.size(); }
    // One step; nothing once sorted.
    void step()
    {
        if (isSorted())
            return;
        if (m_sortedRun == 0)
            sortRun();
        else
            mergePart();
    }
    // The items in order, once sorted; the sort is empty afterwards.
    std::vector<T> take()
    {
        std::vector<T> items = std::move(m_items);
        clear();
        return items;
    }
    void clear()
    {
        m_items.clear();
        m_merged.clear();
        m_sortedRun = 0;
        m_position = 0;
        m_merging = false;
    }

private:
    // Items merged in one step: the last merge of 20,000 members done whole took most of a frame.
    static constexpr std::size_t MergeStep = 4 * RunLength;

    void sortRun()
    {
        const std::size_t count = m_items.size();
        const auto begin = m_items.begin();
        std::stable_sort(begin + m_position, begin + std::min(count, m_position + RunLength),
                         m_less);
        m_position += RunLength;
        if (m_position >= count) {
            m_sortedRun = RunLength;
            m_position = 0;
        }
    }

    void mergePart()
    {
        const std::size_t count = m_items.size();
        if (m_merged.size() != count)
            m_merged.resize(count);
        const std::size_t middle = std::min(count, m_position + m_sortedRun);
        const std::size_t end = std::min(count, m_position + 2 * m_sortedRun);
        if (!m_merging) {
            m_merging = true;
            m_left = m_position;
            m_right = middle;
        }
        std::size_t out = m_left + m_right - middle;
        const std::size_t stop = std::min(end, out + MergeStep);
        while (out < stop) {
            // Equal items keep their order: the left run's first.
            if (m_right == end || (m_left < middle && !m_less(m_items[m_right], m_items[m_left])))
                m_merged[out++] = std::move(m_items[m_left++]);
            else
                m_merged[out++] = std::move(m_items[m_right++]);
        }
        if (out < end)
            return;
        m_merging = false;
        m_position = end;
        if (m_position >= count) {
            std::swap(m_items, m_merged);
            m_sortedRun *= 2;
            m_position = 0;
        }
    }

    Less m_less;
    std::vector<T> m_items;
    std::vector<T> m_merged;
    // The length of the sorted runs (0 while runs are being sorted), the start of the next run
    // or pair of runs, and how far the merge of that pair has come in each run.
    std::size_t m_sortedRun = 0;
    std::size_t m_position = 0;
    bool m_merging = false;
    std::size_t m_left = 0;
    std::size_t m_right = 0;
};
