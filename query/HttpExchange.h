#pragma once

#include <QByteArray>
#include <QString>

#include "query/PackedLines.h"

struct THttpResponse
{
    bool Ok = false;         // false: resolution, connection, status >= 400, limits, time limit
    PackedLines HeaderLines; // the header part's lines, status line and fields included
    QByteArray Body;
    QString ServerAddress; // first IPv4 address the host resolved to; empty if not resolved
};

// One GET to http://host:18009<pathAndQuery>, HTTP/1.0, blocking: needs no event loop on the
// calling thread and returns within timeoutMs. agent empty = the default
// "Mozilla/3.0 (compatible)". The port parameter is for tests; the program always uses 18009.
// A host, path or agent holding a control character fails at once, before anything is sent.
THttpResponse HttpGet(const QString &host, const QByteArray &pathAndQuery,
                      const QByteArray &agent = {}, int timeoutMs = 10000, quint16 port = 18009);
