// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class QHostAddress;
class QObject;

// A basestation on 127.0.0.1 for tests: reads each request up to its empty line, records the
// raw request bytes, and answers with canned bytes chosen by the request's path and query.
// It runs on a thread of its own, so a client under test may block the test's thread.
class LoopbackBasestation final
{
public:
    enum class Behaviour
    {
        CloseAfterWriting, // write the bytes, then close
        StaySilent,        // read the request, never answer, never close
        WriteAndStayOpen,  // write the bytes, never close
        Trickle,           // write one byte per trickle interval, close after the last
        Endless            // write the bytes, then the endless filler until the client goes
    };

    struct Reply
    {
        QByteArray bytes;
        Behaviour behaviour = Behaviour::CloseAfterWriting;
    };

    // Port 0 picks a free port. A fixed port (the program's 18009) is retried for a few
    // seconds while another test still holds it.
    explicit LoopbackBasestation(quint16 port = 0);
    // Listens on another loopback address (127.0.0.2, ...), for a second basestation on the
    // program's fixed port.
    LoopbackBasestation(const QHostAddress &address, quint16 port);
    ~LoopbackBasestation();
    LoopbackBasestation(const LoopbackBasestation &) = delete;
    LoopbackBasestation &operator=(const LoopbackBasestation &) = delete;

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    // pathAndQuery as the request line carries it, e.g. "/?opts=-L-R".
    void setResponse(const QByteArray &pathAndQuery, const QByteArray &bytes,
                     Behaviour behaviour = Behaviour::CloseAfterWriting);
    // For requests whose path has no response of its own; at first an empty close.
    void setDefaultResponse(const QByteArray &bytes,
                            Behaviour behaviour = Behaviour::CloseAfterWriting);
    void setTrickleInterval(int milliseconds);      // 100 at first
    void setEndlessFiller(const QByteArray &bytes); // 64 KiB of 'x' at first

    // Complete requests (up to and including the empty line), in order of arrival.
    QList<QByteArray> requests() const;
    int connectionCount() const;
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    // Used by the server thread.
    Reply replyFor(const QByteArray &pathAndQuery) const;
    void recordRequest(const QByteArray &request);
    void recordConnection();
    int trickleInterval() const;
    QByteArray endlessFiller() const;

private:
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread and owns the server and its sockets
    quint16 m_port = 0;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_requestArrived;
    QHash<QByteArray, Reply> m_replies;
    Reply m_defaultReply;
    QList<QByteArray> m_requests;
    int m_connections = 0;
    int m_trickleMs = 100;
    QByteArray m_filler = QByteArray(64 * 1024, 'x');
};
