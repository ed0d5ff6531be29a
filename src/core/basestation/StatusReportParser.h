// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/basestation/PackedLines.h"

// The worker's fields that the parser reads and writes.
struct StatusReport
{
    qint32 channelsSeen = 0;
    qint32 channelCount = 0;
    qint32 membersSeen = 0;
    QString serverAddress; // filled by the fetch
    QByteArray serverName;
    PackedLines reportLines; // input
    QByteArray rawChannelName;
    QByteArray channelName;
    QList<QByteArray> channelMembers;
    bool reportTruncated = false;
    bool fetched = false; // the exchange succeeded
    QString failure;      // why it did not, in the user's words
};

// What the window shows of a report, as values that cross threads: one block per channel in
// report order, then the summary.
struct ChannelBlock
{
    QByteArray name; // trimmed at its end
    QList<QByteArray> members;
};

struct ServerSummary
{
    qint32 channelsSeen = 0;
    qint32 channelCount = 0;
    qint32 membersSeen = 0;
    QString serverAddress;
    QByteArray serverName;
    bool reportTruncated = false;
    bool fetched = false;
};

inline ServerSummary summaryOf(const StatusReport &report)
{
    return {report.channelsSeen, report.channelCount,    report.membersSeen, report.serverAddress,
            report.serverName,   report.reportTruncated, report.fetched};
}

// Where the parser delivers; it knows nothing of threads or windows.
class StatusReportSink
{
public:
    virtual ~StatusReportSink() = default;
    // Each returns false when the delivery failed; the parse then ends at once.
    virtual bool addChannel(const StatusReport &report) = 0;
    virtual bool showServerSummary(const StatusReport &report) = 0;
};

// Reads report.reportLines, hands each channel block to addChannel as soon as it is read
// and the summary to showServerSummary at the end. Returns true when it got as far as delivering
// the summary successfully; a count that does not convert or a delivery that fails or throws
// ends the parse with false, keeping what was delivered before.
bool parseStatusReport(StatusReport &report, StatusReportSink &delivery);
