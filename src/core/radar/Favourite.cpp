// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/Favourite.h"

namespace {

bool portFrom(const QString &text, quint16 &port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 65535 || text.startsWith(QLatin1Char('+')))
        return false;
    port = quint16(value);
    return true;
}

} // namespace

FavouriteEndpoint endpointOf(const QString &address)
{
    FavouriteEndpoint endpoint;
    const QString text = address.trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return endpoint;
        endpoint.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() &&
            (!rest.startsWith(QLatin1Char(':')) || !portFrom(rest.mid(1), endpoint.port)))
            return endpoint;
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        endpoint.host = text.left(colon);
        if (!portFrom(text.mid(colon + 1), endpoint.port))
            return endpoint;
    } else {
        // A bare IPv6 address has several colons and no port.
        endpoint.host = text;
    }
    endpoint.valid = !endpoint.host.isEmpty();
    return endpoint;
}
