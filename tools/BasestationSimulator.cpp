#include "tools/BasestationSimulator.h"

#include <QTcpSocket>

namespace {

QList<BasestationSimulator::Channel> demoChannels()
{
    return {
        {"/Lobby",
         {{"ACE", "192.0.2.7", 2300},
          {"Bob", "198.51.100.23", 47624},
          {"kestrel", "203.0.113.5", 2300}}},
        {"/Quiet Corner", {}},
        {"/DEFAULT", {{"Newcomer", "192.0.2.44", 6112}}},
        {"/Racing", {{"Bobby", "198.51.100.77", 28960}, {"zephyr", "203.0.113.90", 27015}}},
        {"/ladder-finals", {{"Mira", "192.0.2.150", 7777}, {"Oskar", "198.51.100.8", 7777}}},
    };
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
    : QObject(parent), m_name("Demo basestation"),
      m_channels(channels > 0 ? madeUpChannels(channels, membersPerChannel) : demoChannels())
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

bool BasestationSimulator::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QByteArray BasestationSimulator::statusReport() const
{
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
    QByteArray body;
    for (const Channel &c : m_channels) {
        if (c.name != channel)
            continue;
        for (const Member &member : c.members)
            body += "name = \"" + member.callsign + "\", address = " + member.address + ":" +
                    QByteArray::number(member.port) + ", codec = gsm\r\n";
    }
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body;
}

QByteArray BasestationSimulator::response(const QByteArray &request) const
{
    const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
    if (words.size() < 2)
        return "HTTP/1.0 400 Bad Request\r\n\r\n";
    const QByteArray target = QByteArray::fromPercentEncoding(words.at(1));
    if (target == "/?opts=-L-R")
        return statusReport();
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
        const QByteArray request = socket->peek(socket->bytesAvailable());
        if (!request.contains("\r\n\r\n"))
            return;
        socket->readAll();
        socket->write(response(request));
        socket->disconnectFromHost();
    });
}
