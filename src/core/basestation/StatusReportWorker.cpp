#include "core/basestation/StatusReportWorker.h"

#include <atomic>
#include <exception>
#include <memory>

#include <QSemaphore>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/Protocol.h"

namespace {
std::atomic<int> s_alive{0};
}

StatusReportWorker::StatusReportWorker(const QString &address, StatusReportSink *receiver,
                                       QObject *context, quint16 port)
    : address(address), m_receiver(receiver), m_context(context), m_port(port)
{
    ++s_alive;
}

StatusReportWorker::~StatusReportWorker()
{
    wait();
    --s_alive;
}

int StatusReportWorker::runningCount()
{
    return s_alive.load();
}

void StatusReportWorker::run()
{
    // An exception leaving run() would end the program; the refresh just ends here, and the
    // finished signal still reaches the window.
    try {
        fetchReport();
        parseStatusReport(report, *this);
    } catch (...) {
    }
}

void StatusReportWorker::fetchReport()
{
    report.channelsSeen = 0;
    report.membersSeen = 0;
    const HttpResponse response =
        httpGet(address, QByteArrayLiteral("/?opts=-L-R"), QByteArray(Protocol::StatusReportAgent),
                Protocol::TimeLimitMs, m_port);
    report.fetched = response.ok;
    if (response.ok)
        report.reportLines = response.headerLines;
    report.serverAddress = response.serverAddress;
}

void StatusReportWorker::detach()
{
    QMutexLocker lock(&m_gate);
    m_detached = true;
}

template <typename Delivery> bool StatusReportWorker::deliver(Delivery delivery)
{
    // The semaphore is released when the posted call is destroyed, whether it ran or was
    // discarded with its receiver, so a receiver that goes away never leaves the worker waiting.
    QSemaphore done;
    auto release = std::shared_ptr<void>(nullptr, [&done](void *) { done.release(); });
    bool delivered = false;
    // An exception must not unwind through the receiver's event loop: it is carried back to
    // this thread and ends the run here.
    std::exception_ptr failure;
    {
        QMutexLocker lock(&m_gate);
        if (m_detached)
            return false;
        QMetaObject::invokeMethod(
            m_context,
            [&delivered, &failure, delivery, release] {
                try {
                    delivered = delivery();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::QueuedConnection);
    }
    release.reset();
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
    return delivered;
}

bool StatusReportWorker::addChannel(const StatusReport &report)
{
    return deliver([&] { return m_receiver->addChannel(report); });
}

bool StatusReportWorker::showServerSummary(const StatusReport &report)
{
    return deliver([&] { return m_receiver->showServerSummary(report); });
}
