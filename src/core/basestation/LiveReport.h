// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/basestation/HttpExchange.h"
#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportParser.h"
#include "core/basestation/TreeMerge.h"

// A whole status report at once, for updating a tree that is already filled.
struct LiveReport
{
    // The exchange succeeded and the parse reached the summary.
    bool ok = false;
    StatusReport summary;
    ChannelList channels;
};

// Fetches and parses the status report as the refresh worker does, collecting the channels
// instead of delivering them one by one. Blocking: run it off the UI thread.
LiveReport fetchLiveReport(const QString &address, int timeoutMs = Protocol::TimeLimitMs,
                           quint16 port = Protocol::Port, const StopRequested &stopRequested = {});
