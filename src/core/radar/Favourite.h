// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "core/basestation/Protocol.h"

// Where a favourite is asked: its host, and the port, the basestation's own unless the address
// names another ("host:18010", "[::1]:18010").
struct FavouriteEndpoint
{
    QString host;
    quint16 port = Protocol::Port;
    bool valid = false;

    bool operator==(const FavouriteEndpoint &other) const
    {
        return valid && other.valid && port == other.port &&
               host.compare(other.host, Qt::CaseInsensitive) == 0;
    }
};

FavouriteEndpoint endpointOf(const QString &address);

// A basestation the user keeps an eye on. The name is the user's own; empty, the pane shows the
// basestation's name from its report, or the address until one is known.
struct Favourite
{
    QString address;
    QString name;

    bool operator==(const Favourite &other) const = default;
};
