#include "core/basestation/LiveReport.h"

#include "core/basestation/HttpExchange.h"
#include "core/basestation/Protocol.h"

namespace {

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
    ChannelList &m_channels;
};

} // namespace

LiveReport fetchLiveReport(const QString &address, int timeoutMs, quint16 port,
                           const StopRequested &stopRequested)
{
    LiveReport live;
    const HttpResponse response =
        httpGet(address, QByteArrayLiteral("/?opts=-L-R"), QByteArray(Protocol::StatusReportAgent),
                timeoutMs, port, stopRequested);
    live.summary.serverAddress = response.serverAddress;
    live.summary.fetched = response.ok;
    if (!response.ok)
        return live;
    live.summary.reportLines = response.headerLines;
    ChannelCollector collector(live.channels);
    live.ok = parseStatusReport(live.summary, collector);
    live.summary.reportLines.clear();
    live.summary.channelMembers.clear();
    return live;
}
