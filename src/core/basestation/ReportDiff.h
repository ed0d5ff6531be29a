// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// One channel of a status report or of the tree, as the basestation sent its texts.
struct ChannelEntry
{
    QByteArray name;
    QList<QByteArray> members;
};
using ChannelList = QList<ChannelEntry>;

// A member that came to a channel (Channel is where), left one (Channel is where it was), or
// changed channel (from PreviousChannel to Channel). Elsewhere: the callsign was on the
// basestation before it came (in another channel), or still is after it left.
struct MemberChange
{
    QByteArray callsign;
    QByteArray channel;
    QByteArray previousChannel;
    bool elsewhere = false;

    friend bool operator==(const MemberChange &, const MemberChange &) = default;
};

// Who came, left and moved between two whole reports of a basestation, decided once for the
// whole program. A callsign is one person only where its bytes are equal: letter case and
// encoding count. Channels are told apart by their names. A member who leaves one channel and
// comes to another moved; a callsign in several channels is a member in each. The lists depend
// only on what the two reports hold, not on their order: came and left are in order of channel
// then callsign, moved in order of callsign, then the channel it left, then the one it came to,
// each by bytes.
struct ReportDiff
{
    QList<MemberChange> came;
    QList<MemberChange> left;
    QList<MemberChange> moved;
    // The members of the new report, a callsign counted in each channel it is in.
    qsizetype memberCount = 0;

    friend bool operator==(const ReportDiff &, const ReportDiff &) = default;
};
Q_DECLARE_METATYPE(ReportDiff)

ReportDiff diffReports(const ChannelList &previous, const ChannelList &report);

// A basestation's whole reports in turn, for diffing each against the one before. A failed
// fetch adds nothing, so the next whole report is told against the last one that came; another
// address starts afresh.
class ReportSequence final
{
public:
    // The last whole report of this address, if there is one.
    std::optional<ChannelList> previousFor(const QString &address) const;
    // Returns the report it held before, for the caller to let go where it likes: a large one
    // takes long to free.
    std::optional<ChannelList> add(const QString &address, const ChannelList &report);
    void clear();

private:
    QString m_address;
    std::optional<ChannelList> m_last;
};
