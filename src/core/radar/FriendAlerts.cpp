// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/FriendAlerts.h"

#include "core/text/OutsideText.h"

namespace {

// Names from a basestation inside our sentences: bounded, and kept from reordering the words
// around them.
constexpr qsizetype NameLength = 64;

// The name is cut before it is isolated, so whatever isolated() puts around it is neither counted
// in the limit nor cut off.
QString shown(const QString &name)
{
    return OutsideText::isolated(OutsideText::bounded(name, NameLength));
}

} // namespace

FriendAlerts::FriendAlerts() = default;

QString FriendAlerts::arrivalText(const QList<FriendOnline> &came, const QString &name)
{
    switch (came.size()) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("%1 came to %2 on %3")
            .arg(shown(came.at(0).callsign), shown(came.at(0).channel), shown(name));
    case 2:
        return QStringLiteral("%1 and %2 came to %3")
            .arg(shown(came.at(0).callsign), shown(came.at(1).callsign), shown(name));
    case 3:
        return QStringLiteral("%1, %2 and %3 came to %4")
            .arg(shown(came.at(0).callsign), shown(came.at(1).callsign), shown(came.at(2).callsign),
                 shown(name));
    default:
        // Four arrivals are the fewest that get here, so "others" is always a plural: of five, two
        // are named and 5 - 2 = 3 are counted.
        return QStringLiteral("%1, %2 and %3 others came to %4")
            .arg(shown(came.at(0).callsign), shown(came.at(1).callsign))
            .arg(came.size() - 2)
            .arg(shown(name));
    }
}

bool FriendAlerts::isQuiet(const QTime &time) const
{
    // Equal times count as off, not as a whole day of quiet.
    if (!m_rules.quietFrom || !m_rules.quietTo || *m_rules.quietFrom == *m_rules.quietTo)
        return false;
    const QTime from = *m_rules.quietFrom;
    const QTime to = *m_rules.quietTo;
    // The start belongs to the quiet hours, the end does not. With 23:00 to 08:00 the start is the
    // later, so 23:30 passes by the first test and 07:59 by the second, while 08:00 is no longer
    // quiet.
    return from < to ? time >= from && time < to : time >= from || time < to;
}

QList<FriendAlerts::Notice> FriendAlerts::takeCheck(const QString &address, const QString &name,
                                                    const FavouriteStatus &status,
                                                    const QDateTime &now)
{
    // Who is on a basestation that did not answer is not known: nobody left.
    if (!status.answered())
        return {};
    // Must be asked before the next line, where operator[] creates the entry for an unknown
    // address.
    const bool first = !m_basestations.contains(address);
    Basestation &basestation = m_basestations[address];

    QSet<QString> present;
    QList<FriendOnline> came;
    for (const FriendOnline &online : status.friends) {
        // A callsign listed twice counts once, both as an arrival and towards a gathering.
        if (present.contains(online.callsign))
            continue;
        present.insert(online.callsign);
        if (first || basestation.present.contains(online.callsign))
            continue;
        // The time is that of the check that first missed the friend. With 3 minutes the limit is
        // 180000 ms: back after 179 s is silent, back after exactly 180 s is announced.
        const auto left = basestation.leftAt.constFind(online.callsign);
        const bool flapping = left != basestation.leftAt.cend() &&
                              left->msecsTo(now) < qint64(m_rules.rejoinMinutes) * 60 * 1000;
        if (!flapping)
            came.append(online);
    }
    // Compares with the previous check, so it has to run before present is replaced. Somebody who
    // stays away is no longer in that set and keeps the first time.
    for (const QString &callsign : std::as_const(basestation.present)) {
        if (!present.contains(callsign))
            basestation.leftAt.insert(callsign, now);
    }
    for (const QString &callsign : std::as_const(present))
        basestation.leftAt.remove(callsign);
    basestation.present = present;

    QList<Notice> notices;
    if (!came.isEmpty())
        notices.append({Notice::Kind::Arrival, arrivalText(came, name), address,
                        came.constFirst().callsign, came.constFirst().channel});
    const bool gathered = m_rules.gatheringSize > 0 && present.size() >= m_rules.gatheringSize;
    if (gathered && !basestation.gathered) {
        // There is a first friend: the size asked for is above 0 and present was filled from this
        // same list.
        const FriendOnline &one = status.friends.constFirst();
        notices.append(
            {Notice::Kind::Gathering,
             QStringLiteral("%1 of your friends are on %2").arg(present.size()).arg(shown(name)),
             address, one.callsign, one.channel});
    }
    // Set on each answered check, so only the step up to the size tells: with a size of 3, counts
    // of 2, 3, 4, 2, 3 give a notice at both 3s.
    basestation.gathered = gathered;

    // What is known of the basestation is already updated, so quiet hours delay the notices
    // without the next check repeating them.
    if (isQuiet(now.time())) {
        m_held.append(notices);
        return {};
    }
    return notices;
}

QList<FriendAlerts::Notice> FriendAlerts::releaseHeld(const QDateTime &now)
{
    if (isQuiet(now.time()))
        return {};
    // The swap empties the store, so a notice is handed out once. takeCheck() does not return held
    // notices, even after quiet hours; they come only from here.
    QList<Notice> held;
    held.swap(m_held);
    return held;
}

void FriendAlerts::forget(const QString &address)
{
    // If the address is checked again, that counts as a first check, which announces no arrivals.
    m_basestations.remove(address);
    m_held.removeIf([&](const Notice &notice) { return notice.address == address; });
}
