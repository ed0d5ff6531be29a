// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/HttpExchange.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include "core/basestation/HttpResponseReader.h"
#include "core/basestation/Protocol.h"

namespace {

constexpr qint64 ReadChunkBytes = 64 * 1024;
// The longest single wait: a request to stop is seen within it.
constexpr int WaitSliceMs = 20;

// Such a byte in the request line or a header field would end it early and let the text
// after it pass for more request lines.
bool hasControlCharacter(QByteArrayView text)
{
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// The deadline and the request to stop of one exchange.
class Waits
{
public:
    Waits(int timeoutMs, const StopRequested &stopRequested)
        : m_deadline(qMax(0, timeoutMs)), m_stopRequested(stopRequested)
    {}

    bool over() const { return m_deadline.hasExpired() || (m_stopRequested && m_stopRequested()); }
    // The next wait: at most a slice, at most what the deadline leaves.
    int sliceMs() const
    {
        return int(qBound<qint64>(0, m_deadline.remainingTime(), qint64(WaitSliceMs)));
    }
    // Runs loop until something quits it or the exchange is over, looking every slice.
    void exec(QEventLoop &loop) const
    {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            if (over())
                loop.quit();
        });
        timer.start(WaitSliceMs);
        loop.exec();
    }

private:
    // A negative time would make the deadline endless.
    QDeadlineTimer m_deadline;
    const StopRequested &m_stopRequested;
};

// A dotted address stands for itself (no reverse lookup); a name is resolved within the
// deadline. The connection goes to the first IPv4 address, also where IPv6 ones come first.
// Without one, failure says why.
QHostAddress firstIpv4Address(const QString &host, const Waits &waits, QString &failure)
{
    QHostAddress literal;
    if (literal.setAddress(host)) {
        if (literal.protocol() == QAbstractSocket::IPv4Protocol)
            return literal;
        failure = QStringLiteral("no IPv4 address");
        return {};
    }

    // A local event loop waits for the lookup, so the caller's thread needs none of its own.
    QEventLoop loop;
    QObject context;
    QHostInfo result;
    bool resolved = false;
    const int lookupId = QHostInfo::lookupHost(host, &context, [&](const QHostInfo &info) {
        result = info;
        resolved = true;
        loop.quit();
    });
    if (!resolved && !waits.over())
        waits.exec(loop);
    if (!resolved) {
        QHostInfo::abortHostLookup(lookupId);
        failure = QStringLiteral("the name lookup took too long");
        return {};
    }
    for (const QHostAddress &address : result.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    failure = result.error() == QHostInfo::NoError ? QStringLiteral("no IPv4 address")
                                                   : QStringLiteral("no such host");
    return {};
}

// The socket's error as a user would say it.
QString connectFailure(const QTcpSocket &socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("the connection was closed");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("the network is unreachable");
    default:
        return socket.errorString();
    }
}

QString readFailure(HttpResponseReader::Failure failure)
{
    switch (failure) {
    case HttpResponseReader::Failure::ErrorStatus:
        return QStringLiteral("an HTTP error status");
    case HttpResponseReader::Failure::HeaderUnfinished:
        return QStringLiteral("the answer broke off");
    case HttpResponseReader::Failure::LineTooLong:
        return QStringLiteral("a line is longer than %1 KiB")
            .arg(HttpResponseReader::MaxLineBytes / 1024);
    case HttpResponseReader::Failure::HeaderTooLarge:
    case HttpResponseReader::Failure::BodyTooLarge:
        return QStringLiteral("the report is larger than %1 MiB")
            .arg(HttpResponseReader::MaxPartBytes / (1024 * 1024));
    case HttpResponseReader::Failure::None:
        return {};
    default:
        return QStringLiteral("the answer was not understood");
    }
}

// A waitForConnected() that times out drops the connection attempt, so it cannot wait in
// slices; a local event loop can.
bool connectSocket(QTcpSocket &socket, const QHostAddress &address, quint16 port,
                   const Waits &waits)
{
    QEventLoop loop;
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHost(address, port);
    if (socket.state() == QAbstractSocket::ConnectingState ||
        socket.state() == QAbstractSocket::HostLookupState)
        waits.exec(loop);
    return socket.state() == QAbstractSocket::ConnectedState;
}

QByteArray requestBytes(const QString &host, const QByteArray &pathAndQuery,
                        const QByteArray &agent)
{
    QByteArray request;
    request += "GET " + pathAndQuery + " HTTP/1.0\r\n";
    request += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
    request +=
        "User-Agent: " + (agent.isEmpty() ? QByteArray(Protocol::DefaultAgent) : agent) + "\r\n";
    request += "Host: " + host.toUtf8() + "\r\n";
    request += "\r\n";
    return request;
}

void readAvailable(QTcpSocket &socket, HttpResponseReader &reader)
{
    while (!reader.atEnd() && socket.bytesAvailable() > 0)
        reader.feed(socket.read(ReadChunkBytes));
}

// Runs the exchange on a connected socket; false when the time limit ran out first or the
// request could not be sent.
bool exchange(QTcpSocket &socket, const QByteArray &request, HttpResponseReader &reader,
              const Waits &waits)
{
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (socket.state() != QAbstractSocket::ConnectedState || waits.over())
            return false;
        socket.waitForBytesWritten(waits.sliceMs());
    }
    for (;;) {
        readAvailable(socket, reader);
        if (reader.atEnd())
            return true;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            reader.finish();
            return true;
        }
        if (waits.over())
            return false;
        socket.waitForReadyRead(waits.sliceMs());
    }
}

} // namespace

HttpResponse httpGet(const QString &host, const QByteArray &pathAndQuery, const QByteArray &agent,
                     int timeoutMs, quint16 port, const StopRequested &stopRequested)
{
    HttpResponse response;
    if (hasControlCharacter(host.toUtf8()) || hasControlCharacter(pathAndQuery) ||
        hasControlCharacter(agent)) {
        response.failure = QStringLiteral("the address is not valid");
        return response;
    }
    const Waits waits(timeoutMs, stopRequested);
    const QHostAddress address = firstIpv4Address(host, waits, response.failure);
    if (address.isNull())
        return response;
    response.serverAddress = address.toString();

    QTcpSocket socket;
    // Keeps what the socket holds unread small whatever the basestation sends.
    socket.setReadBufferSize(ReadChunkBytes);
    if (!connectSocket(socket, address, port, waits)) {
        response.failure =
            waits.over() ? QStringLiteral("no answer in time") : connectFailure(socket);
        return response;
    }

    HttpResponseReader reader;
    const bool inTime = exchange(socket, requestBytes(host, pathAndQuery, agent), reader, waits);
    socket.abort();
    if (!inTime || reader.failed()) {
        response.failure =
            inTime ? readFailure(reader.failure()) : QStringLiteral("no answer in time");
        return response;
    }
    response.ok = true;
    response.headerLines = reader.headerLines();
    response.body = reader.body();
    return response;
}
