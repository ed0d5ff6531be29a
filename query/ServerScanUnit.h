#pragma once

#include <QMutex>
#include <QThread>

#include "query/ReportParser.h"

// The status report worker: one per refresh. Fetches the report on its own thread, parses it and
// hands each channel and the summary to the receiver on the receiver's thread, waiting for each.
class TTarnbyGetInfo final : public QThread, private TReportDelivery
{
    Q_OBJECT

public:
    // receiver's thread runs the deliveries; context is the QObject that lives there (the window).
    TTarnbyGetInfo(const QString &Address, TReportDelivery *receiver, QObject *context,
                   quint16 port = 18009);
    ~TTarnbyGetInfo() override;

    const QString Address;
    TStatusReport Report;

    // No delivery reaches the receiver after this returns; call it on the receiver's thread
    // before the receiver goes away.
    void detach();

    // How many workers exist now (running, or ended and not yet released), so the program can
    // end without waiting for one.
    static int runningCount();

protected:
    void run() override;

private:
    void FetchReport();
    bool AddChannelToTree(const TStatusReport &report) override;
    bool ShowServerInfo(const TStatusReport &report) override;
    template <typename Delivery> bool deliver(Delivery delivery);

    TReportDelivery *m_receiver;
    QObject *m_context;
    QMutex m_gate;
    bool m_detached = false;
    quint16 m_port;
};
