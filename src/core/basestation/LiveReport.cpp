// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/LiveReport.h"

#include "core/basestation/StatusReportWorker.h"

namespace {

// Fetches a status report in one blocking call and gathers the channels the parser hands over into
// a list beside the summary.
class ChannelCollector final : public StatusReportSink
{
public:
    explicit ChannelCollector(ChannelList &channels) : m_channels(channels) {}

    bool addChannel(const StatusReport &report) override
    {
        // Implicitly shared copies: the parser's next block writes into buffers of its own.
        m_channels.append({report.channelName, report.channelMembers});
        return true;
    }
    bool showServerSummary(const StatusReport &) override { return true; }

private:
    // Belongs to the caller and must outlive the collector.
    ChannelList &m_channels;
};

} // namespace

LiveReport fetchLiveReport(const QString &address, int timeoutMs, quint16 port,
                           const StopRequested &stopRequested)
{
    LiveReport live;
    if (!fetchStatusReport(live.summary, address, timeoutMs, port, stopRequested))
        return live;
    ChannelCollector collector(live.channels);
    // Channels collected before a failed parse stay in the list, so ok has to be checked first.
    live.ok = parseStatusReport(live.summary, collector);
    // Cleared only after the parse, which works on this same report.
    live.summary.reportLines.clear();
    live.summary.channelMembers.clear();
    return live;
}
