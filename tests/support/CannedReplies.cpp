// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CannedReplies.h"

// Builds the bytes that tests have a basestation send. statusReportOf() turns the short channel
// notation into report lines and leaves their framing to statusReport(), while memberDetail()
// makes a whole reply by itself.
QByteArray statusReport(const QList<QByteArray> &lines)
{
    return lines.join("\r\n") + "\r\n\r\n";
}

QByteArray statusReportOf(const QStringList &channels, const QByteArray &serverName)
{
    QList<QByteArray> lines{"tarnbyname \"" + serverName + "\"",
                            "channelcount " + QByteArray::number(channels.size())};
    for (const QString &channel : channels) {
        const QStringList parts = channel.split(QLatin1Char(':'));
        // "/Lobby:Ace,Jon" gives membercount 2 and two member lines; a channel without a colon
        // gets membercount 0.
        const QStringList members = parts.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        lines << "channel \"" + parts.at(0).toUtf8() + "\""
              << "membercount " + QByteArray::number(members.size());
        for (const QString &member : members)
            lines << "member \"" + member.toUtf8() + "\"";
    }
    return statusReport(lines);
}

QByteArray memberDetail(const QByteArray &callsign, const QByteArray &address)
{
    return "HTTP/1.0 200 OK\r\n\r\nname = \"" + callsign + "\", address = " + address + "\r\n";
}
