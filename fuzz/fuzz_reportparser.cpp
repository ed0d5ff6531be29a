// SPDX-License-Identifier: GPL-3.0-or-later
// Report bytes in, cut into lines as the exchange cuts them; the deliveries must keep the
// parser's invariants, and every parse must end.
#include <cstdlib>

#include "core/basestation/StatusReportParser.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class CheckingDelivery final : public StatusReportSink
{
public:
    explicit CheckingDelivery(int failAt) : m_failAt(failAt) {}

    bool addChannel(const StatusReport &report) override
    {
        ++channels;
        check(channels <= report.channelsSeen);
        check(!summaryDelivered);
        check(report.rawChannelName.startsWith(report.channelName));
        check(report.channelName.isEmpty() ||
              static_cast<unsigned char>(report.channelName.back()) > 32);
        check(report.channelMembers.size() <= report.reportLines.size());
        // A callsign may hold a NUL (it is kept, not dropped), never the end of its line.
        for (const QByteArray &member : report.channelMembers)
            check(!member.contains('\n'));
        return ++m_calls != m_failAt;
    }

    bool showServerSummary(const StatusReport &report) override
    {
        check(!summaryDelivered);
        summaryDelivered = true;
        check(report.channelsSeen <= report.reportLines.size());
        check(report.membersSeen <= report.reportLines.size());
        return ++m_calls != m_failAt;
    }

    int channels = 0;
    bool summaryDelivered = false;

private:
    int m_failAt;
    int m_calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks a delivery that fails (0: none fails).
    const int failAt = data[0] % 8;
    StatusReport report;
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Empty text still splits into one empty line, so the parser gets at least one.
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        report.reportLines.append(line);
    }
    CheckingDelivery delivery(failAt);
    const bool complete = parseStatusReport(report, delivery);
    // A summary after n channels is call n + 1. With two channels and failAt 3 it is delivered but
    // refused, so the parse must return false although summaryDelivered is set.
    check(complete == (delivery.summaryDelivered && failAt != delivery.channels + 1));
    return 0;
}
