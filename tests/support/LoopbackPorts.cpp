// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/LoopbackPorts.h"

#include <QTcpServer>

#include "tests/support/LoopbackBasestation.h"

QString favouriteAddressOf(const LoopbackBasestation &basestation)
{
    return QStringLiteral("127.0.0.1:%1").arg(basestation.port());
}

quint16 refusingPort()
{
    // A port just let go: nothing else takes it in the moment a test needs it.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}
