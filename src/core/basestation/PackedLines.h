// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <iterator>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Lines of text in one buffer, each behind its length (one byte for a line under 128 bytes),
// so a short line costs little more than its own bytes. A list of byte arrays costs an
// allocation and some fifty bytes of bookkeeping per line: a report of millions of short lines
// would take many times its size. Lines are read in order.
class PackedLines final
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QByteArrayView;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QByteArrayView;

        const_iterator() = default;
        QByteArrayView operator*() const { return QByteArrayView(m_line, m_size); }
        const_iterator &operator++()
        {
            m_record = m_line + m_size;
            decode();
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_record == other.m_record; }

    private:
        friend class PackedLines;
        const_iterator(const char *record, const char *stop) : m_record(record), m_stop(stop)
        {
            decode();
        }
        void decode()
        {
            if (m_record == m_stop)
                return;
            // The length in groups of 7 bits, lowest first; a set top bit means more follow.
            const char *at = m_record;
            qsizetype size = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(*at++);
                size |= qsizetype(byte & 0x7f) << shift;
                if (byte < 0x80)
                    break;
            }
            m_line = at;
            m_size = size;
        }

        const char *m_record = nullptr; // where the line's length stands; m_stop for end()
        const char *m_stop = nullptr;
        const char *m_line = nullptr;
        qsizetype m_size = 0;
    };

    PackedLines() = default;
    PackedLines(std::initializer_list<QByteArrayView> lines);
    explicit PackedLines(const QList<QByteArray> &lines);

    void append(QByteArrayView line);
    void clear();

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Valid until the list changes.
    const_iterator begin() const
    {
        return const_iterator(m_bytes.constData(), m_bytes.constData() + m_bytes.size());
    }
    const_iterator end() const
    {
        const char *stop = m_bytes.constData() + m_bytes.size();
        return const_iterator(stop, stop);
    }

    QList<QByteArray> toList() const;

    friend bool operator==(const PackedLines &a, const PackedLines &b)
    {
        return a.m_count == b.m_count && a.m_bytes == b.m_bytes;
    }

private:
    QByteArray m_bytes;
    qsizetype m_count = 0;
};
