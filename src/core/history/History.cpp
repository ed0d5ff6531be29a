// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history/History.h"

#include <ctime>
#include <memory>

#include <QDateTime>
#include <QUuid>

#include "core/history/HistoryRecorder.h"

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

// Lives on the history's thread: the store and what the recorder remembers of each basestation.
class HistoryWriter final : public QObject
{
public:
    explicit HistoryWriter(const QString &path) : m_path(path) {}

    // The store, opened (and pruned) on first use; null when it cannot be opened.
    HistoryStore *store(QString &error)
    {
        if (!m_store) {
            m_store = std::make_unique<HistoryStore>(m_path, QStringLiteral("history-") +
                                                                 QUuid::createUuid().toString());
            m_opened = m_store->open();
            if (m_opened) {
                const qint64 keep = qint64(HistoryStore::KeepDays) * 24 * 3600 * 1000;
                m_opened = m_store->prune(QDateTime::currentMSecsSinceEpoch() - keep);
            }
        }
        if (!m_opened) {
            error = m_opened.error();
            return nullptr;
        }
        return m_store.get();
    }

    HistoryRecorder recorder;

private:
    QString m_path;
    std::unique_ptr<HistoryStore> m_store;
    Result<> m_opened;
};

History::History(const QString &path, QObject *parent)
    : QObject(parent), m_writer(new HistoryWriter(path))
{
    m_thread.setObjectName(QStringLiteral("history"));
    m_writer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
}

History::~History()
{
    // Behind every report already sent, so that none is lost at the program's end.
    QMetaObject::invokeMethod(m_writer, [thread = &m_thread] { thread->quit(); });
    m_thread.wait();
}

void History::post(std::function<void(HistoryStore *)> job)
{
    HistoryWriter *writer = m_writer;
    QMetaObject::invokeMethod(m_writer, [this, writer, job] {
        QString error;
        HistoryStore *store = writer->store(error);
        if (!store)
            m_openError = error;
        job(store);
    });
}

void History::reportFailure(const QString &message)
{
    if (m_failed)
        return;
    m_failed = true;
    Q_EMIT failed(message);
}

void History::record(const QString &basestation, const ChannelList &report, qint64 time)
{
    if (time < 0)
        time = QDateTime::currentMSecsSinceEpoch();
    HistoryWriter *writer = m_writer;
    post([this, writer, basestation, report, time](HistoryStore *store) {
        const qint64 started = threadCpuNs();
        Result<> written = Result<>::failure(m_openError);
        if (store) {
            written = store->write(writer->recorder.record(basestation, report, time));
            // A lost report leaves a hole: the next one starts a fresh stretch.
            if (!written)
                writer->recorder.forget(basestation);
        }
        const qint64 spent = threadCpuNs() - started;
        QMetaObject::invokeMethod(this, [this, written, spent] {
            if (!written)
                reportFailure(written.error());
            Q_EMIT recorded(spent);
        });
    });
}

void History::clear()
{
    HistoryWriter *writer = m_writer;
    post([this, writer](HistoryStore *store) {
        const Result<> done = store ? store->clear() : Result<>::failure(m_openError);
        writer->recorder.reset();
        QMetaObject::invokeMethod(this, [this, done] {
            if (!done)
                reportFailure(done.error());
            else
                Q_EMIT cleared();
        });
    });
}
