// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QStringList>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/TreeMerge.h"
#include "core/radar/Favourite.h"
#include "core/radar/FavouriteStatus.h"

// One check of a favourite, blocking, on the calling thread: fetches the status report within
// timeLimitMs (or until stopRequested), parses it and keeps the server's name, its member count
// and the watched callsigns on it; the report itself is dropped before it returns. checkedAt is
// left for the caller, whose clock it is. fetched, when given, is called once the exchange has
// ended and before the parse, on the calling thread.
FavouriteStatus checkFavourite(const FavouriteEndpoint &endpoint, const QStringList &watched,
                               int timeLimitMs = Protocol::TimeLimitMs,
                               const StopRequested &stopRequested = {},
                               const std::function<void()> &fetched = {});

// The same from a report the window already has, so that its basestation is not fetched twice.
FavouriteStatus statusOfReport(const QByteArray &serverName, const ChannelList &channels,
                               const QStringList &watched);
