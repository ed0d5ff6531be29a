// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThread>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportParser.h"

// The status report worker: one per refresh. Fetches the report on its own thread and parses
// it, sending each channel block and then the summary as values; it never waits for their
// receiver. Its waits on the basestation are short, so requestInterruption() ends the run
// within a few milliseconds; the destructor asks that and joins the thread.
class StatusReportWorker final : public QThread
{
    Q_OBJECT

public:
    explicit StatusReportWorker(const QString &address, quint16 port = Protocol::Port,
                                QObject *parent = nullptr);
    ~StatusReportWorker() override;

    const QString address;
    // The worker's own fields; read them only once the thread has finished.
    StatusReport report;

Q_SIGNALS:
    void channelArrived(const ChannelBlock &block);
    // The parse reached its end; after a parse that failed part-way, none comes.
    void summaryArrived(const ServerSummary &summary);

protected:
    void run() override;

private:
    void fetchReport();

    quint16 m_port;
};

// Asks the basestation for its status report and puts what came into report: the lines to parse,
// the server's address, whether the exchange succeeded (returned too). Blocking.
bool fetchStatusReport(StatusReport &report, const QString &address, int timeoutMs, quint16 port,
                       const StopRequested &stopRequested = {});

Q_DECLARE_METATYPE(ChannelBlock)
Q_DECLARE_METATYPE(ServerSummary)
