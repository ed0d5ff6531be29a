// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/live/ReportRefresh.h"

#include "gui/channeltree/ChannelTree.h"

ReportRefresh::ReportRefresh(ChannelTree &tree, QObject *parent) : QObject(parent), m_tree(tree)
{
    connect(&m_tree, &ChannelTree::blocksInserted, this, &ReportRefresh::showArrivedSummary);
    connect(&m_tree, &ChannelTree::fillFinished, this, &ReportRefresh::treeFilled);
}

ReportRefresh::~ReportRefresh() = default;

void ReportRefresh::start(const QString &address)
{
    abandon();
    m_tree.beginFill();
    m_running = true;
    m_address = address;
    m_complete = false;
    m_failure.clear();
    const quint64 serial = ++m_serial;
    m_worker = std::make_unique<StatusReportWorker>(address, m_port);
    // What a stopped worker had sent may still be on its way: its serial tells it apart.
    connect(m_worker.get(), &StatusReportWorker::channelArrived, this,
            [this, serial](const ChannelBlock &block) {
                if (serial == m_serial)
                    m_tree.addBlock(block);
            });
    connect(m_worker.get(), &StatusReportWorker::summaryArrived, this,
            [this, serial](const ServerSummary &summary) {
                if (serial != m_serial)
                    return;
                m_arrivedSummary = summary;
                // Shown once the channels that came before it are in the tree.
                if (!m_tree.hasBlocksWaiting())
                    showArrivedSummary();
            });
    connect(m_worker.get(), &QThread::finished, this, [this, serial] {
        if (serial == m_serial)
            workerFinished();
    });
    m_worker->start();
}

void ReportRefresh::abandon()
{
    if (!m_running)
        return;
    ++m_serial;
    m_worker.reset();
    m_tree.abandonFill();
    m_arrivedSummary.reset();
    m_running = false;
}

void ReportRefresh::showArrivedSummary()
{
    if (!m_arrivedSummary)
        return;
    m_complete = m_arrivedSummary->fetched;
    Q_EMIT summaryArrived(*std::exchange(m_arrivedSummary, std::nullopt));
}

void ReportRefresh::workerFinished()
{
    // The worker's own fields are ours to read once its thread has ended.
    if (!m_worker->report.fetched)
        m_failure = m_worker->report.failure;
    m_worker.reset();
    m_tree.endFill();
}

void ReportRefresh::treeFilled()
{
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT finished(m_address, m_complete, m_failure);
}
