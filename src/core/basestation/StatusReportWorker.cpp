// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/StatusReportWorker.h"

#include "core/basestation/HttpExchange.h"
#include "core/basestation/Protocol.h"

namespace {

class SignalSink final : public StatusReportSink
{
public:
    explicit SignalSink(StatusReportWorker &worker) : m_worker(worker) {}

    bool addChannel(const StatusReport &report) override
    {
        // A worker asked to stop sends nothing more.
        if (m_worker.isInterruptionRequested())
            return false;
        Q_EMIT m_worker.channelArrived({report.channelName, report.channelMembers});
        return true;
    }
    bool showServerSummary(const StatusReport &report) override
    {
        if (m_worker.isInterruptionRequested())
            return false;
        Q_EMIT m_worker.summaryArrived(summaryOf(report));
        return true;
    }

private:
    StatusReportWorker &m_worker;
};

} // namespace

StatusReportWorker::StatusReportWorker(const QString &address, quint16 port, QObject *parent)
    : QThread(parent), address(address), m_port(port)
{
    // Queued connections copy their arguments through the meta-type system, so both types are
    // registered before the thread can emit anything.
    qRegisterMetaType<ChannelBlock>();
    qRegisterMetaType<ServerSummary>();
}

StatusReportWorker::~StatusReportWorker()
{
    // run() uses the members of this object, so the thread has to be joined before they are
    // destroyed.
    requestInterruption();
    wait();
}

void StatusReportWorker::run()
{
    // An exception leaving run() would end the program; the refresh just ends here, and the
    // finished signal still comes.
    try {
        fetchReport();
        SignalSink sink(*this);
        parseStatusReport(report, sink);
    } catch (...) {
    }
}

void StatusReportWorker::fetchReport()
{
    report.channelsSeen = 0;
    report.membersSeen = 0;
    fetchStatusReport(report, address, Protocol::TimeLimitMs, m_port,
                      [this] { return isInterruptionRequested(); });
}

bool fetchStatusReport(StatusReport &report, const QString &address, int timeoutMs, quint16 port,
                       const StopRequested &stopRequested)
{
    const HttpResponse response =
        httpGet(address, QByteArrayLiteral("/?opts=-L-R"), QByteArray(Protocol::StatusReportAgent),
                timeoutMs, port, stopRequested);
    report.fetched = response.ok;
    // After a failed exchange reportLines stays as it was; run() parses all the same, and the
    // summary then carries fetched as false.
    if (response.ok)
        report.reportLines = response.headerLines;
    report.serverAddress = response.serverAddress;
    report.failure = response.failure;
    return response.ok;
}
