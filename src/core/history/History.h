// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QThread>

#include "core/basestation/TreeMerge.h"
#include "core/history/HistoryStore.h"
#include "core/history/HistoryTypes.h"

class HistoryWriter;

// The history of who came and went, written and read on a thread of its own so that neither a
// write nor a slow query holds up the window. The file is opened (and a file of the first layout
// converted) when first needed; what is older than the days kept is deleted then and every hour
// after, in slices that let the queries asked meanwhile go first. A failing file costs the history
// only: failed() says so once, and the program goes on.
class History final : public QObject
{
    Q_OBJECT

public:
    explicit History(const QString &path = HistoryStore::defaultPath(), QObject *parent = nullptr);
    ~History() override;

    bool hasFailed() const { return m_failed; }
    // The first failure's message, once there was one.
    QString failure() const { return m_failure; }
    // The clock the history records and prunes by; tests set one of their own.
    void setClock(std::function<qint64()> clock);
    qint64 now() const;

    // One whole report of a basestation, as it came at time (the clock's now when not given).
    void record(const QString &basestation, const ChannelList &report, qint64 time = -1);
    // Deletes everything recorded; cleared() or failed() follows.
    void clear();

    // Runs a query on the history's thread and hands the answer to reply on context's thread,
    // unless context is gone by then.
    template <typename T>
    void ask(QObject *context, std::function<Result<T>(HistoryStore &)> query,
             std::function<void(const Result<T> &)> reply)
    {
        post([this, query, reply, guard = QPointer<QObject>(context)](HistoryStore *store) {
            Result<T> answer = store ? query(*store) : Result<T>::failure(m_openError);
            QMetaObject::invokeMethod(this, [this, guard, reply, answer] {
                if (!answer)
                    reportFailure(answer.error());
                if (guard)
                    reply(answer);
            });
        });
    }

Q_SIGNALS:
    // The first failure of this run, as the user is to read it.
    void failed(const QString &message);
    // A report has been written (or failed to be); threadCpuNs is the writer thread's time on it.
    void recorded(qint64 threadCpuNs);
    void cleared();
    // What had expired is deleted (or failed to be: failed() says so).
    void pruned();
    // A file of an earlier version was converted: what the user is told.
    void upgraded(const QString &note);

private:
    // Runs job on the history's thread with the store, or null when it cannot be opened.
    void post(std::function<void(HistoryStore *)> job);
    void reportFailure(const QString &message);
    friend class HistoryWriter;
    void reportFailureFromWriter(const QString &message);

    std::function<qint64()> m_clock;
    QThread m_thread;
    HistoryWriter *m_writer = nullptr;
    bool m_failed = false;
    QString m_failure;
    // Written on the history's thread before any answer that reads it is sent.
    QString m_openError;
};
