// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "core/basestation/PackedLines.h"
#include "core/basestation/Protocol.h"

struct HttpResponse
{
    bool ok = false;         // false: resolution, connection, status >= 400, limits, time limit
    PackedLines headerLines; // the header part's lines, status line and fields included
    QByteArray body;
    QString serverAddress; // first IPv4 address the host resolved to; empty if not resolved
    // Why the exchange failed, in the user's words ("connection refused"); empty when it did not.
    QString failure;
};

// Asked between the short waits of an exchange: true ends the exchange as failed. Called on the
// exchange's own thread.
using StopRequested = std::function<bool()>;

// One GET to http://host:18009<pathAndQuery>, HTTP/1.0, blocking: needs no event loop on the
// calling thread and returns within timeoutMs, or within a few milliseconds of stopRequested
// turning true. agent empty = the default "Mozilla/3.0 (compatible)". The port parameter is for
// tests; the program always uses 18009. A host, path or agent holding a control character fails
// at once, before anything is sent.
HttpResponse httpGet(const QString &host, const QByteArray &pathAndQuery,
                     const QByteArray &agent = {}, int timeoutMs = Protocol::TimeLimitMs,
                     quint16 port = Protocol::Port, const StopRequested &stopRequested = {});
