// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QHostAddress>
#include <QObject>
#include <QThread>

#include "tools/BasestationSimulator.h"

// The simulator answers from a thread of its own, as a basestation would from its own process,
// so its work is not counted against the window's event loop.
class SimulatorThread
{
public:
    explicit SimulatorThread(const std::function<BasestationSimulator *()> &make)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, &make] {
                m_simulator = make();
                if (!m_simulator->listen(QHostAddress::LocalHost, 0))
                    qFatal("simulator: no port");
            },
            Qt::BlockingQueuedConnection);
    }
    SimulatorThread(int channels, int members)
        : SimulatorThread(
              [channels, members] { return new BasestationSimulator(channels, members); })
    {}
    ~SimulatorThread()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { delete m_simulator; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_simulator->port(); }
    const BasestationSimulator &simulator() const { return *m_simulator; }

private:
    QThread m_thread;
    QObject m_context;
    BasestationSimulator *m_simulator = nullptr;
};
