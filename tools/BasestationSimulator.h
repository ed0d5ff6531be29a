#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>

// A stand-in basestation: answers the status report and the member detail reports of a made-up
// set of channels, for trying the program and for benchmarks. Never for the internet.
class BasestationSimulator final : public QObject
{
    Q_OBJECT

public:
    struct Member
    {
        QByteArray callsign;
        QByteArray address;
        int port;
    };
    struct Channel
    {
        QByteArray name;
        QList<Member> members;
    };

    // The shipped sample reports, or channels x members made-up ones when channels is given.
    explicit BasestationSimulator(int channels = 0, int membersPerChannel = 0,
                                  QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }

    QByteArray statusReport() const;
    QByteArray memberDetail(const QByteArray &channel) const;
    QByteArray response(const QByteArray &request) const;

private:
    void serve(QTcpSocket *socket);

    QByteArray m_name;
    QByteArray m_sampleReport;
    QByteArray m_sampleDetails;
    QList<Channel> m_channels;
    QTcpServer m_server;
};
