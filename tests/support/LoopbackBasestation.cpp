// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoopbackBasestation.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Runs a small TCP server on its own thread, so a test can block while it is being answered. The
// test sets replies and reads the records under m_mutex, which the server's thread also takes to
// look up and record. Each accepted socket goes to serve(), which gathers one request, records it
// and hands the matching reply to answer(). The server, sockets and timers belong to m_context and
// are created and deleted on that thread.
constexpr qsizetype MaxRequestBytes = 1024 * 1024;
constexpr qint64 EndlessBacklogBytes = 256 * 1024;

// The path and query stand between the request line's first and last blank; a channel name
// may hold blanks of its own.
QByteArray pathOf(const QByteArray &request)
{
    // "GET /a b HTTP/1.0" gives "/a b". A line with fewer than two blanks gives an empty path.
    const QByteArray line = request.left(request.indexOf('\n')).trimmed();
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first < 0 || last <= first)
        return {};
    return line.mid(first + 1, last - first - 1);
}

// Gives the offset just past the first blank line, or -1 while none has come. Bare LF line ends
// count too, and whichever blank line ends first wins.
qsizetype requestEnd(const QByteArray &buffer)
{
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 4 <= lf + 2))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

void answer(LoopbackBasestation *station, QTcpSocket *socket,
            const LoopbackBasestation::Reply &reply)
{
    using Behaviour = LoopbackBasestation::Behaviour;
    switch (reply.behaviour) {
    case Behaviour::CloseAfterWriting:
        socket->write(reply.bytes);
        // Closes only after the bytes still queued have been written.
        socket->disconnectFromHost();
        break;
    case Behaviour::StaySilent:
        break;
    case Behaviour::WriteAndStayOpen:
        socket->write(reply.bytes);
        break;
    case Behaviour::Trickle: {
        // As a child of the socket, the timer ends with it when the client leaves early.
        auto *timer = new QTimer(socket);
        auto position = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, position, reply] {
            // The close takes a tick of its own: a reply of 3 bytes is written in three ticks and
            // closed on the fourth.
            if (*position >= reply.bytes.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(reply.bytes.mid((*position)++, 1));
        });
        timer->start(station->trickleInterval());
        break;
    }
    case Behaviour::Endless: {
        const QByteArray filler = station->endlessFiller();
        // Refills the queue only up to the backlog limit, so a client that reads slowly does not
        // make memory grow without end. Each bytesWritten signal tops it up again.
        auto topUp = [socket, filler] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < EndlessBacklogBytes) {
                socket->write(filler);
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        socket->write(reply.bytes);
        topUp();
        break;
    }
    }
}

void serve(LoopbackBasestation *station, QTcpSocket *socket)
{
    station->recordConnection();
    // Shared with the handler below, since a request may arrive in several pieces and this
    // function returns before the first.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [=] {
        const QByteArray bytes = socket->readAll();
        // One answer per connection: later bytes are read and dropped.
        if (*answered)
            return;
        *buffer += bytes;
        const qsizetype end = requestEnd(*buffer);
        if (end < 0) {
            if (buffer->size() > MaxRequestBytes)
                socket->abort();
            return;
        }
        *answered = true;
        const QByteArray request = buffer->left(end);
        // Recorded before the answer goes out, so a client that has its reply can count on finding
        // the request in requests().
        station->recordRequest(request);
        answer(station, socket, station->replyFor(pathOf(request)));
    });
}

} // namespace

LoopbackBasestation::LoopbackBasestation(quint16 port)
    : LoopbackBasestation(QHostAddress(QHostAddress::LocalHost), port)
{}

LoopbackBasestation::LoopbackBasestation(const QHostAddress &address, quint16 port)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();

    // With port 0 the system picks a free port and one try is enough. A fixed port may still be
    // taken, so it is tried every 100 ms for up to 10 seconds.
    const QDeadlineTimer deadline(port == 0 ? 0 : 10000);
    for (;;) {
        // The server must be made on the thread that will run it. The blocking call also means
        // m_port is settled before it is read below.
        QMetaObject::invokeMethod(
            m_context,
            [this, address, port] {
                auto *server = new QTcpServer(m_context);
                QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
                    while (QTcpSocket *socket = server->nextPendingConnection()) {
                        socket->setParent(m_context);
                        serve(this, socket);
                    }
                });
                if (server->listen(address, port))
                    m_port = server->serverPort();
                else
                    delete server;
            },
            Qt::BlockingQueuedConnection);
        if (m_port != 0 || deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
}

LoopbackBasestation::~LoopbackBasestation()
{
    // Sockets and their timers go on their own thread; the empty context after it ended.
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // A copy, because each deleted child removes itself from the context's own list.
            const QObjectList children = m_context->children();
            qDeleteAll(children);
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

// The key must match the path and query exactly as the client sends them. A later call for the
// same key replaces the reply for requests still to come.
void LoopbackBasestation::setResponse(const QByteArray &pathAndQuery, const QByteArray &bytes,
                                      Behaviour behaviour)
{
    QMutexLocker locker(&m_mutex);
    m_replies.insert(pathAndQuery, Reply{bytes, behaviour});
}

void LoopbackBasestation::setDefaultResponse(const QByteArray &bytes, Behaviour behaviour)
{
    QMutexLocker locker(&m_mutex);
    m_defaultReply = Reply{bytes, behaviour};
}

void LoopbackBasestation::setTrickleInterval(int milliseconds)
{
    QMutexLocker locker(&m_mutex);
    m_trickleMs = milliseconds;
}

void LoopbackBasestation::setEndlessFiller(const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    // An empty filler would never fill the backlog, and the loop in answer() would not end.
    m_filler = bytes.isEmpty() ? QByteArray(1, 'x') : bytes;
}

QList<QByteArray> LoopbackBasestation::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

// Counts accepted sockets, also those that never send a full request, so it can exceed the number
// of requests.
int LoopbackBasestation::connectionCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_connections;
}

// Counts all requests since the start, not since the call, so it returns at once if enough have
// come. The wait releases the mutex, which lets recordRequest() add the next one.
bool LoopbackBasestation::waitForRequests(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_mutex);
    while (m_requests.size() < count) {
        if (!m_requestArrived.wait(&m_mutex, deadline))
            return false;
    }
    return true;
}

LoopbackBasestation::Reply LoopbackBasestation::replyFor(const QByteArray &pathAndQuery) const
{
    QMutexLocker locker(&m_mutex);
    // A path with no reply of its own gets the default one.
    return m_replies.value(pathAndQuery, m_defaultReply);
}

void LoopbackBasestation::recordRequest(const QByteArray &request)
{
    QMutexLocker locker(&m_mutex);
    m_requests.append(request);
    m_requestArrived.wakeAll();
}

void LoopbackBasestation::recordConnection()
{
    QMutexLocker locker(&m_mutex);
    ++m_connections;
}

// Read once as a trickled reply starts, so a change affects later replies only.
int LoopbackBasestation::trickleInterval() const
{
    QMutexLocker locker(&m_mutex);
    return m_trickleMs;
}

QByteArray LoopbackBasestation::endlessFiller() const
{
    QMutexLocker locker(&m_mutex);
    return m_filler;
}
