// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history/History.h"

#include <ctime>
#include <memory>

#include <QDateTime>
#include <QUuid>

#include "core/history/HistoryRecorder.h"

namespace {

// Counts only the time this thread spends on the processor, so waiting for the disk or a lock is
// left out.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

constexpr qint64 KeepMs = qint64(HistoryStore::KeepDays) * 24 * 3600 * 1000;
// How often a copy that runs for days deletes what has expired.
constexpr qint64 PruneEveryMs = 3600 * 1000;

} // namespace

// Lives on the history's thread: the store and what the recorder remembers of each basestation.
class HistoryWriter final : public QObject
{
public:
    HistoryWriter(const QString &path, History &history) : m_path(path), m_history(history) {}
    ~HistoryWriter() override
    {
        if (m_store)
            m_store->releaseLeases();
    }

    // The store, opened on first use; null when it cannot be opened.
    HistoryStore *store(QString &error)
    {
        if (!m_store) {
            m_store = std::make_unique<HistoryStore>(m_path, QUuid::createUuid().toString());
            m_opened = m_store->open();
            if (m_opened && !m_store->upgradeNote().isEmpty()) {
                QMetaObject::invokeMethod(&m_history,
                                          [history = &m_history, note = m_store->upgradeNote()] {
                                              Q_EMIT history->upgraded(note);
                                          });
            }
        }
        if (!m_opened) {
            error = m_opened.error();
            return nullptr;
        }
        pruneWhenDue();
        return m_store.get();
    }

    // Starts deleting what has expired when an hour has passed since the last time.
    void pruneWhenDue()
    {
        const qint64 now = m_history.now();
        if (m_pruning ||
            (m_lastPrune >= 0 && now - m_lastPrune < PruneEveryMs && now >= m_lastPrune))
            return;
        m_pruning = true;
        m_lastPrune = now;
        QMetaObject::invokeMethod(
            this, [this, before = now - KeepMs] { pruneSlice(before); }, Qt::QueuedConnection);
    }

    HistoryRecorder recorder;

private:
    // One slice, then the next behind whatever was asked meanwhile.
    void pruneSlice(qint64 before)
    {
        const Result<bool> more = m_store->pruneSlice(before);
        if (more && *more) {
            QMetaObject::invokeMethod(
                this, [this, before] { pruneSlice(before); }, Qt::QueuedConnection);
            return;
        }
        m_pruning = false;
        QMetaObject::invokeMethod(&m_history, [history = &m_history, more] {
            if (!more)
                history->reportFailureFromWriter(more.error());
            Q_EMIT history->pruned();
        });
    }

    QString m_path;
    History &m_history;
    std::unique_ptr<HistoryStore> m_store;
    Result<> m_opened;
    qint64 m_lastPrune = -1;
    bool m_pruning = false;
};

History::History(const QString &path, QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_writer = new HistoryWriter(path, *this);
    m_thread.setObjectName(QStringLiteral("history"));
    m_writer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
}

History::~History()
{
    // Behind every report already sent, so that none is lost at the program's end.
    QMetaObject::invokeMethod(m_writer, [thread = &m_thread] { thread->quit(); });
    // Remaining jobs still write m_openError and post to this object, so its members must outlive
    // them.
    m_thread.wait();
}

void History::setClock(std::function<qint64()> clock)
{
    // Read on the history's thread too: set before anything is recorded.
    m_clock = std::move(clock);
}

qint64 History::now() const
{
    return m_clock();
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
    m_failure = message;
    Q_EMIT failed(message);
}

void History::reportFailureFromWriter(const QString &message)
{
    reportFailure(message);
}

void History::record(const QString &basestation, const ChannelList &report, qint64 time)
{
    if (time < 0)
        time = now();
    HistoryWriter *writer = m_writer;
    post([this, writer, basestation, report, time](HistoryStore *store) {
        const qint64 started = threadCpuNs();
        Result<> written = Result<>::failure(m_openError);
        if (store) {
            written =
                Result<>::from(store->write(writer->recorder.record(basestation, report, time)));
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
        // Done even if the delete failed; the next report then simply starts a new session.
        writer->recorder.reset();
        QMetaObject::invokeMethod(this, [this, done] {
            if (!done)
                reportFailure(done.error());
            else
                Q_EMIT cleared();
        });
    });
}
