#pragma once

#include "query/ReportParser.h"
#include "query/TreeMerge.h"

// A whole status report at once, for updating a tree that is already filled.
struct TLiveReport
{
    // The exchange succeeded and the parse reached the summary.
    bool Ok = false;
    TStatusReport Summary;
    TChannelList Channels;
};

// Fetches and parses the status report as the refresh worker does, collecting the channels
// instead of delivering them one by one. Blocking: run it off the UI thread.
TLiveReport FetchLiveReport(const QString &address, int timeoutMs = 10000, quint16 port = 18009);
