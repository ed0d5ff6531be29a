// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTime>

#include "core/radar/FavouriteStatus.h"

// What to tell the user about watched friends across the favourites, kept quiet: a friend who
// left a basestation and comes back within a few minutes is not announced again; the arrivals of
// one check make one notice; quiet hours hold the notices until they end; and a gathering (at
// least N watched friends on one basestation) is told once, until it breaks up. The first check
// of a basestation only learns who is there, and a check that failed changes nothing.
class FriendAlerts final
{
public:
    struct Rules
    {
        int rejoinMinutes = 3;
        // Notices are held from quietFrom until quietTo (across midnight when quietFrom is the
        // later); off while either is unset.
        std::optional<QTime> quietFrom;
        std::optional<QTime> quietTo;
        // 0: no gathering alert.
        int gatheringSize = 0;
    };

    struct Notice
    {
        enum class Kind
        {
            Arrival,
            Gathering
        };
        Kind kind = Kind::Arrival;
        QString text;
        QString address;  // the favourite
        QString callsign; // the first who came, for Show and Join Game
        QString channel;  // where that one is

        bool operator==(const Notice &other) const = default;
    };

    FriendAlerts();
    explicit FriendAlerts(const Rules &rules) : m_rules(rules) {}
    void setRules(const Rules &rules) { m_rules = rules; }
    const Rules &rules() const { return m_rules; }

    // A check of the favourite at address, named name, ended at now. Returns what to tell now;
    // in quiet hours that is nothing, and the notices wait for releaseHeld().
    QList<Notice> takeCheck(const QString &address, const QString &name,
                            const FavouriteStatus &status, const QDateTime &now);
    // The notices held through quiet hours, once now is outside them; empty inside them.
    QList<Notice> releaseHeld(const QDateTime &now);
    qsizetype heldCount() const { return m_held.size(); }
    void forget(const QString &address);

    bool isQuiet(const QTime &time) const;
    // "Mira came to /ladder-finals on Ladder Night", "Mira and Jon came to Ladder Night",
    // "Mira, Jon and 3 others came to Ladder Night".
    static QString arrivalText(const QList<FriendOnline> &came, const QString &name);

private:
    struct Basestation
    {
        QSet<QString> present;
        QHash<QString, QDateTime> leftAt;
        bool gathered = false;
    };

    Rules m_rules;
    QHash<QString, Basestation> m_basestations;
    QList<Notice> m_held;
};
