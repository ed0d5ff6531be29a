// SPDX-License-Identifier: GPL-3.0-or-later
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
    QString listenError() const { return m_server.errorString(); }

    // Status reports served in turn, one per request, starting again after the last: a
    // basestation whose members come and go. Each is the header part, up to its empty line.
    void setStatusReports(const QList<QByteArray> &reports);
    // The same from files, read anew at every request, so editing one changes the next answer.
    void setStatusReportFiles(const QStringList &paths);
    // A made-up report of the given channels and members per channel, with the members of every
    // hundredth position replaced by others: a report that changed by changedPercent of them.
    static QByteArray madeUpReport(int channels, int membersPerChannel, int changedPercent = 0);

    QByteArray statusReport() const;
    QByteArray memberDetail(const QByteArray &channel) const;
    QByteArray response(const QByteArray &request);

Q_SIGNALS:
    // A whole request arrived; its first line, without the line end.
    void requestReceived(const QByteArray &requestLine);

private:
    void serve(QTcpSocket *socket);

    QByteArray m_name;
    QByteArray m_sampleReport;
    QByteArray m_sampleDetails;
    QList<Channel> m_channels;
    QList<QByteArray> m_turns;
    QStringList m_turnFiles;
    qsizetype m_nextTurn = 0;
    QTcpServer m_server;
};
