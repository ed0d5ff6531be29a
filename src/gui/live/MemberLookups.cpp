// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/live/MemberLookups.h"

#include <QFutureWatcher>
#include <QtConcurrent>

// Runs each lookup on the shared pool and emits its answer on this object's thread, provided its
// serial is still the latest. Forgetting only raises the serial; stopping also sets the flag that
// running lookups poll.
MemberLookups::MemberLookups(QObject *parent) : QObject(parent)
{}

MemberLookups::~MemberLookups()
{
    stopAll();
    // The lookups' threads hold no reference to this object, but none outlives it.
    for (QFutureWatcherBase *lookup :
         findChildren<QFutureWatcherBase *>(Qt::FindDirectChildrenOnly)) {
        // Disconnected before the wait, so no finished handler runs on an object being destroyed.
        lookup->disconnect(this);
        lookup->waitForFinished();
    }
}

void MemberLookups::lookUp(const QString &basestation, quint16 port, const QByteArray &channel,
                           const QByteArray &callsign, Then then)
{
    // If a second lookup raises the serial from 1 to 2, the first still runs, but its answer is
    // dropped.
    const quint64 serial = ++m_serial;
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    auto *watcher = new QFutureWatcher<MemberAddress>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, then] {
        watcher->deleteLater();
        if (serial == m_serial)
            Q_EMIT answered(watcher->result(), then);
    });
    watcher->setFuture(QtConcurrent::run(lookupThreadPool(), [=] {
        return lookUpMemberAddress(callsign, basestation, channel, Protocol::TimeLimitMs, port,
                                   [stop] { return stop->load(); });
    }));
}

void MemberLookups::forget()
{
    ++m_serial;
}

void MemberLookups::stopAll()
{
    forget();
    m_stop->store(true);
    // Later lookups need a flag still false; running ones hold the old.
    m_stop = std::make_shared<std::atomic<bool>>(false);
}
