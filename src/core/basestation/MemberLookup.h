// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/Protocol.h"

class QThreadPool;

struct MemberAddress
{
    QString address = QStringLiteral("0.0.0.0");
    qint32 port = 0;
    // Why the basestation could not be asked, in the user's words; empty when it answered.
    QString failure;
};

// Searches a member detail body for the callsign's entry: its address and port, or
// "0.0.0.0" and 0 (never one without the other). Pure; uses a matcher of its own.
MemberAddress findMemberAddress(const QByteArray &body, const QByteArray &callsign);

// Fetches the member detail report of the channel and searches it. Blocking, so the window
// runs it off the UI thread; safe on several threads at once. Every failure gives the fallback,
// and so does a lookup that stopRequested ends early.
MemberAddress lookUpMemberAddress(const QByteArray &callsign, const QString &basestationAddress,
                                  const QByteArray &channelText,
                                  int timeoutMs = Protocol::TimeLimitMs,
                                  quint16 port = Protocol::Port,
                                  const StopRequested &stopRequested = {});

// The threads lookups run on: a thread for each lookup, however many earlier ones still wait
// on a silent basestation, so the lookup of the member now selected starts at once. Abandoned
// lookups end within their own time limit, or when their caller asks them to stop.
QThreadPool *lookupThreadPool();
