// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/PackedLines.h"

// Packs lines into one buffer as length-prefixed records that const_iterator decodes in order.
PackedLines::PackedLines(std::initializer_list<QByteArrayView> lines)
{
    for (QByteArrayView line : lines)
        append(line);
}

PackedLines::PackedLines(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines)
        append(line);
}

void PackedLines::append(QByteArrayView line)
{
    auto size = quint64(line.size());
    // Writes the low seven bits first: a 300-byte line gets the length bytes 0xAC, 0x02. An empty
    // line still takes one zero byte, so it is kept as a record.
    while (size >= 0x80) {
        m_bytes.append(char((size & 0x7f) | 0x80));
        size >>= 7;
    }
    m_bytes.append(char(size));
    m_bytes.append(line);
    ++m_count;
}

void PackedLines::clear()
{
    m_bytes.clear();
    m_count = 0;
}

QList<QByteArray> PackedLines::toList() const
{
    QList<QByteArray> lines;
    lines.reserve(m_count);
    for (QByteArrayView line : *this)
        lines.append(line.toByteArray());
    return lines;
}
