/*
 * Fetches a status report in one blocking call and turns it into a summary and a channel list. The
 * parser works on the summary and hands channels to a collector, which appends them to the result.
 */
#include "query/LiveReport.h"

#include "query/HttpExchange.h"

namespace {

class ChannelCollector final : public TReportDelivery
{
public:
    explicit ChannelCollector(TChannelList &channels) : m_channels(channels) {}

    bool AddChannelToTree(const TStatusReport &report) override
    {
        // Implicitly shared copies: the parser's next block writes into buffers of its own.
        m_channels.append({report.ChannelName, report.ChannelMembers});
        return true;
    }
    bool ShowServerInfo(const TStatusReport &) override { return true; }

private:
    TChannelList &m_channels;
};

} // namespace

TLiveReport FetchLiveReport(const QString &address, int timeoutMs, quint16 port)
{
    TLiveReport live;
    const THttpResponse response =
        HttpGet(address, QByteArrayLiteral("/?opts=-L-R"),
                QByteArrayLiteral("Mozilla/4.0 (compatible; Win32)"), timeoutMs, port);
    live.Summary.ServerAddress = response.ServerAddress;
    live.Summary.Fetched = response.Ok;
    // The summary already holds the resolved address, so a failed fetch still reports it when the
    // host was found.
    if (!response.Ok)
        return live;
    live.Summary.ReportLines = response.HeaderLines;
    ChannelCollector collector(live.Channels);
    live.Ok = ParseReport(live.Summary, collector);
    // These were only needed for parsing; the channels keep their own copies.
    live.Summary.ReportLines.clear();
    live.Summary.ChannelMembers.clear();
    return live;
}
