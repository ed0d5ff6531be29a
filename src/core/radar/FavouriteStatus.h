// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// A watched callsign found on a favourite, and the channel it is in, as the tree shows them.
struct FriendOnline
{
    QString callsign;
    QString channel;

    bool operator==(const FriendOnline &other) const = default;
};

// What one check of a favourite kept: only what the pane, the command line and the watch list
// show, never the report's tree.
struct FavouriteStatus
{
    enum class State
    {
        NotChecked,
        Up,
        Unresolved,  // the address names no host we can reach by IPv4
        Refused,     // the host said no to the connection
        TimedOut,    // no whole answer within the time limit
        Unreachable, // any other failure: the network, a broken or unreadable answer
    };

    State state = State::NotChecked;
    QString reason;     // why it is not up, in the user's words
    QString serverName; // from the report; empty when none came
    int memberCount = 0;
    QList<FriendOnline> friends;
    qint64 responseMs = -1; // how long the exchange took; -1 when it did not answer
    QDateTime checkedAt;

    bool answered() const { return state == State::Up; }
    // "up", "unresolved", "refused", "timed out", "unreachable", "not checked": the words the
    // pane shows and the command line prints.
    static QString stateName(State state);
    // The state a failed exchange's reason stands for.
    static State stateForFailure(const QString &failure);
};

Q_DECLARE_METATYPE(FavouriteStatus)
