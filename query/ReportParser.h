#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "query/PackedLines.h"

// The worker's fields that the parser reads and writes.
struct TStatusReport
{
    qint32 ChannelsSeen = 0;
    qint32 ChannelCount = 0;
    qint32 MembersSeen = 0;
    QString ServerAddress; // filled by the fetch
    QByteArray ServerName;
    PackedLines ReportLines; // input
    QByteArray RawChannelName;
    QByteArray ChannelName;
    QList<QByteArray> ChannelMembers;
    bool ReportTruncated = false;
    bool Fetched = false; // the exchange succeeded
};

class TReportDelivery
{
public:
    virtual ~TReportDelivery() = default;
    // Each returns false when the delivery failed; the parse then ends at once.
    virtual bool AddChannelToTree(const TStatusReport &report) = 0;
    virtual bool ShowServerInfo(const TStatusReport &report) = 0;
};

// Reads report.ReportLines, hands each channel block to AddChannelToTree as soon as it is read
// and the summary to ShowServerInfo at the end. Returns true when it got as far as delivering
// the summary successfully; a count that does not convert or a delivery that fails or throws
// ends the parse with false, keeping what was delivered before.
bool ParseReport(TStatusReport &report, TReportDelivery &delivery);
