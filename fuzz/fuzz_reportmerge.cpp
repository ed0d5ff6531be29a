// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's merge of a previous tree and a new report. The input holds both: lines, a
// line "=" between the two; a line "#name" starts a channel, other lines are its members.
// The merged tree holds the report's channels and members, and who came, left and moved
// accounts for every change in the member count.
#include <algorithm>
#include <cstdint>

#include "core/basestation/TreeMerge.h"
#include "fuzz/FuzzCheck.h"

namespace {

ChannelList channelsOf(const QList<QByteArray> &lines)
{
    ChannelList channels;
    for (const QByteArray &line : lines) {
        if (line.startsWith('#'))
            channels.append({line.mid(1), {}});
        else if (!channels.isEmpty())
            channels.last().members.append(line);
        else
            channels.append({QByteArray(), {line}});
    }
    return channels;
}

qsizetype memberCount(const ChannelList &channels)
{
    qsizetype count = 0;
    for (const ChannelEntry &channel : channels)
        count += channel.members.size();
    return count;
}

// Channel names with their members, each sorted: equal for the same tree in any order.
QList<QByteArray> sortedNodes(const ChannelList &channels)
{
    QList<QByteArray> nodes;
    for (const ChannelEntry &channel : channels) {
        QList<QByteArray> members = channel.members;
        std::sort(members.begin(), members.end());
        nodes.append(channel.name + '\0' + members.join('\0'));
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> lines =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    const qsizetype split = lines.indexOf("=");
    const ChannelList previous = channelsOf(split < 0 ? lines : lines.mid(0, split));
    const ChannelList report = channelsOf(split < 0 ? QList<QByteArray>{} : lines.mid(split + 1));

    const TreeMerge merged = mergeReport(previous, report, true);
    FUZZ_CHECK(!merged.stale);
    FUZZ_CHECK(sortedNodes(merged.tree()) == sortedNodes(report));
    FUZZ_CHECK(memberCount(previous) - merged.left.size() + merged.came.size() ==
               memberCount(report));

    const TreeMerge failed = mergeReport(previous, report, false);
    FUZZ_CHECK(failed.stale && failed.came.isEmpty() && failed.left.isEmpty() &&
               failed.moved.isEmpty());
    FUZZ_CHECK(sortedNodes(failed.tree()) == sortedNodes(previous));
    return 0;
}
