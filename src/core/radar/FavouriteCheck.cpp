// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/FavouriteCheck.h"

#include <QElapsedTimer>
#include <QSet>

#include "core/basestation/StatusReportParser.h"
#include "core/basestation/StatusReportWorker.h"
#include "core/basestation/WireText.h"

namespace {

// Watched callsigns are matched by their bytes first, in either form a name may come in, so
// that most members are never decoded.
class WatchedNames
{
public:
    explicit WatchedNames(const QStringList &watched) : m_watched(watched.cbegin(), watched.cend())
    {
        for (const QString &callsign : watched) {
            m_forms.insert(callsign.toUtf8());
            m_forms.insert(callsign.toLatin1());
        }
    }

    void collect(const QByteArray &channel, const QList<QByteArray> &members,
                 QList<FriendOnline> &friends) const
    {
        for (const QByteArray &member : members) {
            if (!m_forms.contains(member))
                continue;
            const QString callsign = textFromWire(member);
            if (m_watched.contains(callsign))
                friends.append({callsign, textFromWire(channel)});
        }
    }

private:
    QSet<QString> m_watched;
    QSet<QByteArray> m_forms;
};

class FriendsSink final : public StatusReportSink
{
public:
    FriendsSink(const WatchedNames &watched, FavouriteStatus &status)
        : m_watched(watched), m_status(status)
    {}

    bool addChannel(const StatusReport &report) override
    {
        m_watched.collect(report.channelName, report.channelMembers, m_status.friends);
        return true;
    }
    bool showServerSummary(const StatusReport &report) override
    {
        m_status.serverName = textFromWire(report.serverName);
        m_status.memberCount = report.membersSeen;
        return true;
    }

private:
    const WatchedNames &m_watched;
    FavouriteStatus &m_status;
};

} // namespace

FavouriteStatus checkFavourite(const FavouriteEndpoint &endpoint, const QStringList &watched,
                               int timeLimitMs, const StopRequested &stopRequested,
                               const std::function<void()> &fetched)
{
    FavouriteStatus status;
    if (!endpoint.valid) {
        status.state = FavouriteStatus::State::Unresolved;
        status.reason = QStringLiteral("the address is not valid");
        return status;
    }
    QElapsedTimer clock;
    clock.start();
    StatusReport report;
    const bool answered =
        fetchStatusReport(report, endpoint.host, timeLimitMs, endpoint.port, stopRequested);
    if (fetched)
        fetched();
    if (!answered) {
        status.state = FavouriteStatus::stateForFailure(report.failure);
        status.reason = report.failure;
        return status;
    }
    status.responseMs = clock.elapsed();
    const WatchedNames names(watched);
    FriendsSink sink(names, status);
    if (!parseStatusReport(report, sink)) {
        status = FavouriteStatus{};
        status.state = FavouriteStatus::State::Unreachable;
        status.reason = QStringLiteral("the answer was not a status report");
        return status;
    }
    status.state = FavouriteStatus::State::Up;
    return status;
}

FavouriteStatus statusOfReport(const QByteArray &serverName, const ChannelList &channels,
                               const QStringList &watched)
{
    FavouriteStatus status;
    status.state = FavouriteStatus::State::Up;
    status.serverName = textFromWire(serverName);
    const WatchedNames names(watched);
    for (const ChannelEntry &channel : channels) {
        status.memberCount += int(channel.members.size());
        names.collect(channel.name, channel.members, status.friends);
    }
    return status;
}
