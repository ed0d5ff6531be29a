#pragma once

#include <QByteArray>
#include <QString>

class QThreadPool;

struct TTarnbyUserInfo
{
    QString Address = QStringLiteral("0.0.0.0");
    qint32 Port = 0;
};

// Searches a member detail body for the callsign's entry: its address and port, or
// "0.0.0.0" and 0 (never one without the other). Pure; uses a matcher of its own.
TTarnbyUserInfo FindMemberAddress(const QByteArray &body, const QByteArray &callsign);

// Fetches the member detail report of the channel and searches it. Blocking, so the window
// runs it off the UI thread; safe on several threads at once. Every failure gives the fallback.
TTarnbyUserInfo LookupUserInfo(const QByteArray &callsign, const QString &basestationAddress,
                               const QByteArray &channelText, int timeoutMs = 10000,
                               quint16 port = 18009);

// The threads lookups run on: a thread for each lookup, however many earlier ones still wait
// on a silent basestation, so the lookup of the member now selected starts at once. Abandoned
// lookups end within their own time limit.
QThreadPool *lookupThreadPool();
