#include "query/ServerScanUnit.h"

#include <atomic>
#include <exception>
#include <memory>

#include <QSemaphore>

#include "query/HttpExchange.h"

namespace {
std::atomic<int> s_alive{0};
}

TTarnbyGetInfo::TTarnbyGetInfo(const QString &Address, TReportDelivery *receiver, QObject *context,
                               quint16 port)
    : Address(Address), m_receiver(receiver), m_context(context), m_port(port)
{
    ++s_alive;
}

TTarnbyGetInfo::~TTarnbyGetInfo()
{
    wait();
    --s_alive;
}

int TTarnbyGetInfo::runningCount()
{
    return s_alive.load();
}

void TTarnbyGetInfo::run()
{
    // An exception leaving run() would end the program; the refresh just ends here, and the
    // finished signal still reaches the window.
    try {
        FetchReport();
        ParseReport(Report, *this);
    } catch (...) {
    }
}

void TTarnbyGetInfo::FetchReport()
{
    Report.ChannelsSeen = 0;
    Report.MembersSeen = 0;
    const THttpResponse response =
        HttpGet(Address, QByteArrayLiteral("/?opts=-L-R"),
                QByteArrayLiteral("Mozilla/4.0 (compatible; Win32)"), 10000, m_port);
    Report.Fetched = response.Ok;
    if (response.Ok)
        Report.ReportLines = response.HeaderLines;
    Report.ServerAddress = response.ServerAddress;
}

void TTarnbyGetInfo::detach()
{
    QMutexLocker lock(&m_gate);
    m_detached = true;
}

template <typename Delivery> bool TTarnbyGetInfo::deliver(Delivery delivery)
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

bool TTarnbyGetInfo::AddChannelToTree(const TStatusReport &report)
{
    return deliver([&] { return m_receiver->AddChannelToTree(report); });
}

bool TTarnbyGetInfo::ShowServerInfo(const TStatusReport &report)
{
    return deliver([&] { return m_receiver->ShowServerInfo(report); });
}
