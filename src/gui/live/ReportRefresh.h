// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QObject>

#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportWorker.h"

class ChannelTree;

// A refresh: one status report worker at a time, whose channels go into the tree as they come
// and whose summary follows them.
class ReportRefresh final : public QObject
{
    Q_OBJECT

public:
    explicit ReportRefresh(ChannelTree &tree, QObject *parent = nullptr);
    ~ReportRefresh() override;

    // The basestation port is fixed for users; tests and the demo may move it.
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // From the start of a refresh until the tree holds and sorts all it brought.
    bool isRunning() const { return m_running; }

    // A running refresh ends first, without showing more of it.
    void start(const QString &address);
    void abandon();

Q_SIGNALS:
    // After the channels that came before it are in the tree.
    void summaryArrived(const ServerSummary &summary);
    // The tree holds what came, sorted. A whole report came when complete is true; failure
    // says why none came, in the user's words (empty when the fetch was only stopped).
    void finished(const QString &address, bool complete, const QString &failure);

private:
    void showArrivedSummary();
    void workerFinished();
    void treeFilled();

    ChannelTree &m_tree;
    quint16 m_port = Protocol::Port;
    std::unique_ptr<StatusReportWorker> m_worker;
    bool m_running = false;
    quint64 m_serial = 0;
    QString m_address;
    std::optional<ServerSummary> m_arrivedSummary;
    bool m_complete = false;
    QString m_failure;
};
