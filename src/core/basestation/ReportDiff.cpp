// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/ReportDiff.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include <QHash>
#include <QSet>

namespace {

// Which channel of the other report a channel is, by name, occurrence by occurrence.
QHash<QByteArray, QList<qsizetype>> channelsByName(const ChannelList &channels)
{
    QHash<QByteArray, QList<qsizetype>> byName;
    byName.reserve(channels.size());
    for (qsizetype c = 0; c < channels.size(); ++c)
        byName[channels.at(c).name].append(c);
    return byName;
}

// The members one channel gained and lost, an equal callsign counted as often as it stands.
void compareMembers(const QByteArray &channel, const QList<QByteArray> &before,
                    const QList<QByteArray> &after, QList<MemberChange> &added,
                    QList<MemberChange> &gone)
{
    // A channel nobody entered or left, the most common case, costs a comparison.
    if (before == after)
        return;
    QHash<QByteArray, qsizetype> balance;
    balance.reserve(before.size() + after.size());
    for (const QByteArray &callsign : after)
        ++balance[callsign];
    for (const QByteArray &callsign : before)
        --balance[callsign];
    for (auto it = balance.cbegin(); it != balance.cend(); ++it) {
        for (qsizetype n = it.value(); n > 0; --n)
            added.append({it.key(), channel, {}});
        for (qsizetype n = it.value(); n < 0; ++n)
            gone.append({it.key(), channel, {}});
    }
}

bool byChannel(const MemberChange &a, const MemberChange &b)
{
    return std::tie(a.channel, a.callsign) < std::tie(b.channel, b.callsign);
}

bool byCallsign(const MemberChange &a, const MemberChange &b)
{
    return std::tie(a.callsign, a.previousChannel, a.channel) <
           std::tie(b.callsign, b.previousChannel, b.channel);
}

// Whether each change's callsign stands anywhere in these channels.
void markElsewhere(QList<MemberChange> &changes, const ChannelList &channels)
{
    if (changes.isEmpty())
        return;
    QSet<QByteArray> wanted;
    for (const MemberChange &change : std::as_const(changes))
        wanted.insert(change.callsign);
    QSet<QByteArray> found;
    for (const ChannelEntry &channel : channels)
        for (const QByteArray &callsign : channel.members)
            if (wanted.contains(callsign))
                found.insert(callsign);
    for (MemberChange &change : changes)
        change.elsewhere = found.contains(change.callsign);
}

} // namespace

ReportDiff diffReports(const ChannelList &previous, const ChannelList &report)
{
    ReportDiff diff;
    QList<MemberChange> added;
    QList<MemberChange> gone;
    // Channels of one name count as one: which of them is which, no report says.
    const QHash<QByteArray, QList<qsizetype>> previousByName = channelsByName(previous);
    const QHash<QByteArray, QList<qsizetype>> reportByName = channelsByName(report);
    const auto membersOf = [](const ChannelList &channels, const QList<qsizetype> &places) {
        if (places.size() == 1)
            return channels.at(places.constFirst()).members;
        QList<QByteArray> members;
        for (qsizetype place : places)
            members += channels.at(place).members;
        return members;
    };
    for (const ChannelEntry &channel : report)
        diff.memberCount += channel.members.size();
    for (auto it = reportByName.cbegin(); it != reportByName.cend(); ++it) {
        const auto before = previousByName.constFind(it.key());
        compareMembers(it.key(),
                       before == previousByName.cend() ? QList<QByteArray>()
                                                       : membersOf(previous, *before),
                       membersOf(report, *it), added, gone);
    }
    for (auto it = previousByName.cbegin(); it != previousByName.cend(); ++it)
        if (!reportByName.contains(it.key()))
            compareMembers(it.key(), membersOf(previous, *it), {}, added, gone);

    // A callsign gone from one channel and added to another moved; pairs are made in order of
    // callsign and channel, so that they do not depend on the reports' order.
    std::sort(added.begin(), added.end(), byCallsign);
    std::sort(gone.begin(), gone.end(), byCallsign);
    qsizetype g = 0;
    for (const MemberChange &arrival : std::as_const(added)) {
        while (g < gone.size() && gone.at(g).callsign < arrival.callsign)
            diff.left.append(gone.at(g++));
        if (g < gone.size() && gone.at(g).callsign == arrival.callsign)
            diff.moved.append({arrival.callsign, arrival.channel, gone.at(g++).channel});
        else
            diff.came.append(arrival);
    }
    while (g < gone.size())
        diff.left.append(gone.at(g++));
    std::sort(diff.came.begin(), diff.came.end(), byChannel);
    std::sort(diff.left.begin(), diff.left.end(), byChannel);
    std::sort(diff.moved.begin(), diff.moved.end(), byCallsign);
    markElsewhere(diff.came, previous);
    markElsewhere(diff.left, report);
    return diff;
}

std::optional<ChannelList> ReportSequence::previousFor(const QString &address) const
{
    if (!m_last || address != m_address)
        return std::nullopt;
    return m_last;
}

std::optional<ChannelList> ReportSequence::add(const QString &address, const ChannelList &report)
{
    m_address = address;
    return std::exchange(m_last, report);
}

void ReportSequence::clear()
{
    m_address.clear();
    m_last.reset();
}
