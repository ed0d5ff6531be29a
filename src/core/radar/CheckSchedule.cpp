// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/CheckSchedule.h"

#include <algorithm>

qint64 CheckSchedule::delayAfter(qint64 intervalMs, int failures)
{
    qint64 delay = intervalMs;
    for (int i = 0; i < failures && delay < MaxBackOffMs; ++i)
        delay *= 2;
    return std::max(intervalMs, std::min(delay, MaxBackOffMs));
}

void CheckSchedule::setAddresses(const QStringList &addresses, qint64 nowMs)
{
    QList<Entry> entries;
    for (const QString &address : addresses) {
        if (std::any_of(entries.cbegin(), entries.cend(),
                        [&](const Entry &e) { return e.address == address; }))
            continue;
        const Entry *known = find(address);
        entries.append(known ? *known : Entry{address, nowMs});
    }
    m_entries = entries;
}

std::optional<QString> CheckSchedule::next(qint64 nowMs) const
{
    if (m_lastStartMs && nowMs < *m_lastStartMs + m_startGapMs)
        return std::nullopt;
    const Entry *first = nullptr;
    for (const Entry &entry : m_entries) {
        if (!entry.running && entry.dueMs <= nowMs && (!first || entry.dueMs < first->dueMs))
            first = &entry;
    }
    if (!first)
        return std::nullopt;
    return first->address;
}

void CheckSchedule::started(const QString &address, qint64 nowMs)
{
    if (Entry *entry = find(address)) {
        entry->running = true;
        m_lastStartMs = nowMs;
    }
}

void CheckSchedule::finished(const QString &address, bool answered, qint64 nowMs)
{
    Entry *entry = find(address);
    if (!entry)
        return;
    entry->running = false;
    entry->failures = answered ? 0 : entry->failures + 1;
    entry->dueMs = nowMs + delayAfter(m_intervalMs, entry->failures);
}

void CheckSchedule::makeDue(const QString &address, qint64 nowMs)
{
    Entry *entry = find(address);
    if (entry && !entry->running)
        entry->dueMs = std::min(entry->dueMs, nowMs);
}

void CheckSchedule::abandoned(const QString &address)
{
    if (Entry *entry = find(address))
        entry->running = false;
}

qint64 CheckSchedule::dueMs(const QString &address) const
{
    const Entry *entry = find(address);
    return entry ? entry->dueMs : -1;
}

int CheckSchedule::failures(const QString &address) const
{
    const Entry *entry = find(address);
    return entry ? entry->failures : 0;
}

CheckSchedule::Entry *CheckSchedule::find(const QString &address)
{
    return const_cast<Entry *>(std::as_const(*this).find(address));
}

const CheckSchedule::Entry *CheckSchedule::find(const QString &address) const
{
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const Entry &e) { return e.address == address; });
    return found == m_entries.cend() ? nullptr : &*found;
}
