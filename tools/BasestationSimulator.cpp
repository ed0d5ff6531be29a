// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/BasestationSimulator.h"

#include <QFile>
#include <QTcpSocket>

namespace {

// Answers basestation requests over TCP from the built-in samples, made-up channels or a rotation
// of reports. Each connection goes to serve(), which waits for a whole request header, lets
// response() pick the reply by target, writes it and closes. The two rotation setters clear each
// other's list and reset the shared turn counter, so at most one rotation is active and it starts
// at its first entry. A rotation replaces statusReport() for status requests only; member details
// still come from the samples and the channel list.
QByteArray sample(const char *name)
{
    QFile file(QStringLiteral(":/samples/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<BasestationSimulator::Channel> madeUpChannels(int channels, int members)
{
    QList<BasestationSimulator::Channel> result;
    result.reserve(channels);
    for (int c = 0; c < channels; ++c) {
        BasestationSimulator::Channel channel{"/Channel " + QByteArray::number(c), {}};
        for (int m = 0; m < members; ++m) {
            const int n = c * members + m;
            channel.members.append({"Player" + QByteArray::number(n),
                                    "10." + QByteArray::number((n >> 16) & 255) + "." +
                                        QByteArray::number((n >> 8) & 255) + "." +
                                        QByteArray::number(n & 255),
                                    2300 + m});
        }
        result.append(channel);
    }
    return result;
}

} // namespace

BasestationSimulator::BasestationSimulator(int channels, int membersPerChannel, QObject *parent)
    : QObject(parent), m_name("Made-up basestation"),
      m_channels(madeUpChannels(channels, membersPerChannel))
{
    // Without made-up channels m_channels is empty and the samples supply both kinds of reply. If
    // the report sample cannot be opened, statusReport() falls back to a generated report with a
    // channel count of 0.
    if (channels <= 0) {
        m_sampleReport = sample("status-report.txt");
        m_sampleDetails = sample("member-details.txt");
    }
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so the queue is drained
        // until it gives null.
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool BasestationSimulator::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void BasestationSimulator::setStatusReports(const QList<QByteArray> &reports)
{
    m_turns = reports;
    m_turnFiles.clear();
    m_nextTurn = 0;
}

void BasestationSimulator::setStatusReportFiles(const QStringList &paths)
{
    m_turnFiles = paths;
    m_turns.clear();
    m_nextTurn = 0;
}

QByteArray BasestationSimulator::madeUpReport(int channels, int membersPerChannel,
                                              int changedPercent)
{
    BasestationSimulator simulator(channels, membersPerChannel);
    if (changedPercent > 0) {
        // The position counts on across channels: 5 percent replaces positions 0 to 4, 100 to 104
        // and so on. The name is built after the increment, so position 0 becomes Newcomer1.
        int position = 0;
        for (Channel &channel : simulator.m_channels)
            for (Member &member : channel.members)
                if (position++ % 100 < changedPercent)
                    member.callsign = "Newcomer" + QByteArray::number(position);
    }
    return simulator.statusReport();
}

QByteArray BasestationSimulator::statusReport() const
{
    if (!m_sampleReport.isEmpty())
        return m_sampleReport;
    // The report stands in the header part: the lines before the first empty line.
    QByteArray report = "tarnbyname \"" + m_name + "\"\r\n";
    report += "channelcount " + QByteArray::number(m_channels.size()) + "\r\n";
    for (const Channel &channel : m_channels) {
        report += "channel \"" + channel.name + "\"\r\n";
        report += "membercount " + QByteArray::number(channel.members.size()) + "\r\n";
        for (const Member &member : channel.members)
            report += "member \"" + member.callsign + "\"\r\n";
    }
    return report + "\r\n";
}

QByteArray BasestationSimulator::memberDetail(const QByteArray &channel) const
{
    // The sample details list every member; a lookup searches them for its callsign.
    QByteArray body = m_sampleDetails;
    // An unknown channel is not an error: it gets a 200 reply holding just the sample details,
    // which are empty when the channels are made up.
    for (const Channel &c : m_channels) {
        if (c.name != channel)
            continue;
        for (const Member &member : c.members)
            body += "name = \"" + member.callsign + "\", address = " + member.address + ":" +
                    QByteArray::number(member.port) + ", codec = gsm\r\n";
    }
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

QByteArray BasestationSimulator::response(const QByteArray &request)
{
    const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
    if (words.size() < 2)
        return "HTTP/1.0 400 Bad Request\r\n\r\n";
    // Decoded before any comparison, so "/Channel%203?opts=-D-R" matches the channel stored as
    // "/Channel 3".
    const QByteArray target = QByteArray::fromPercentEncoding(words.at(1));
    if (target == "/?opts=-L-R") {
        if (!m_turnFiles.isEmpty()) {
            // The counter only grows and the remainder wraps it: two files are served as 0, 1, 0,
            // 1. A file that cannot be opened still uses up its turn and gives an empty reply.
            QFile file(m_turnFiles.at(m_nextTurn++ % m_turnFiles.size()));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        if (!m_turns.isEmpty())
            return m_turns.at(m_nextTurn++ % m_turns.size());
        return statusReport();
    }
    // The ten characters cut off are the suffix just tested, which leaves the channel name with
    // its leading slash as m_channels keeps it.
    if (target.endsWith("?opts=-D-R"))
        return memberDetail(target.chopped(10));
    return "HTTP/1.0 404 Not Found\r\n\r\n";
}

void BasestationSimulator::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // Requests are small; anything longer than this is not ours to answer.
        if (socket->bytesAvailable() > 65536) {
            socket->abort();
            return;
        }
        // Peeking leaves a partial request in the socket's buffer, so the next readyRead sees it
        // again together with the new bytes. Only a request with its closing empty line is taken
        // out.
        const QByteArray request = socket->peek(socket->bytesAvailable());
        if (!request.contains("\r\n\r\n"))
            return;
        socket->readAll();
        Q_EMIT requestReceived(request.left(request.indexOf("\r\n")));
        socket->write(response(request));
        // Bytes still waiting to be written are sent before the socket closes, so the reply is not
        // cut short; abort() above would drop them.
        socket->disconnectFromHost();
    });
}
