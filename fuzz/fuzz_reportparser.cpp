// Report bytes in, cut into lines as the exchange cuts them; the deliveries must keep the
// parser's invariants, and every parse must end.
#include <cstdlib>

#include "query/ReportParser.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class CheckingDelivery final : public TReportDelivery
{
public:
    explicit CheckingDelivery(int failAt) : m_failAt(failAt) {}

    bool AddChannelToTree(const TStatusReport &report) override
    {
        ++channels;
        check(channels <= report.ChannelsSeen);
        check(!summaryDelivered);
        check(report.RawChannelName.startsWith(report.ChannelName));
        check(report.ChannelName.isEmpty() ||
              static_cast<unsigned char>(report.ChannelName.back()) > 32);
        check(report.ChannelMembers.size() <= report.ReportLines.size());
        for (const QByteArray &member : report.ChannelMembers)
            check(!member.contains('\0'));
        return ++m_calls != m_failAt;
    }

    bool ShowServerInfo(const TStatusReport &report) override
    {
        check(!summaryDelivered);
        summaryDelivered = true;
        check(report.ChannelsSeen <= report.ReportLines.size());
        check(report.MembersSeen <= report.ReportLines.size());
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
    TStatusReport report;
    const QByteArray text(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        report.ReportLines.append(line);
    }
    CheckingDelivery delivery(failAt);
    const bool complete = ParseReport(report, delivery);
    check(complete == (delivery.summaryDelivered && failAt != delivery.channels + 1));
    return 0;
}
