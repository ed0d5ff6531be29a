#pragma once

#include <QMutex>
#include <QThread>

#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportParser.h"

// The status report worker: one per refresh. Fetches the report on its own thread, parses it and
// hands each channel and the summary to the receiver on the receiver's thread, waiting for each.
class StatusReportWorker final : public QThread, private StatusReportSink
{
    Q_OBJECT

public:
    // receiver's thread runs the deliveries; context is the QObject that lives there (the window).
    StatusReportWorker(const QString &address, StatusReportSink *receiver, QObject *context,
                       quint16 port = Protocol::Port);
    ~StatusReportWorker() override;

    const QString address;
    StatusReport report;

    // No delivery reaches the receiver after this returns; call it on the receiver's thread
    // before the receiver goes away.
    void detach();

    // How many workers exist now (running, or ended and not yet released), so the program can
    // end without waiting for one.
    static int runningCount();

protected:
    void run() override;

private:
    void fetchReport();
    bool addChannel(const StatusReport &report) override;
    bool showServerSummary(const StatusReport &report) override;
    template <typename Delivery> bool deliver(Delivery delivery);

    StatusReportSink *m_receiver;
    QObject *m_context;
    QMutex m_gate;
    bool m_detached = false;
    quint16 m_port;
};
