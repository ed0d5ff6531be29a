// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/FavouriteStatus.h"

// Maps a state to the words shown for it, and the exact text of a failure to a state; neither
// function reads or changes a stored status.
QString FavouriteStatus::stateName(State state)
{
    switch (state) {
    case State::NotChecked:
        return QStringLiteral("not checked");
    case State::Up:
        return QStringLiteral("up");
    case State::Unresolved:
        return QStringLiteral("unresolved");
    case State::Refused:
        return QStringLiteral("refused");
    case State::TimedOut:
        return QStringLiteral("timed out");
    case State::Unreachable:
        return QStringLiteral("unreachable");
    }
    // Reached only by a value outside the enumeration; without a default label a compiler can warn
    // when a new state has no words.
    return {};
}

FavouriteStatus::State FavouriteStatus::stateForFailure(const QString &failure)
{
    // The exchange tells its failure in words; these are the ones that say more than "down".
    if (failure == QLatin1String("no such host") || failure == QLatin1String("no IPv4 address") ||
        failure == QLatin1String("the address is not valid"))
        return State::Unresolved;
    if (failure == QLatin1String("connection refused"))
        return State::Refused;
    if (failure == QLatin1String("no answer in time") ||
        failure == QLatin1String("the name lookup took too long"))
        return State::TimedOut;
    // Messages are matched whole and case-sensitively, so one reworded where it is made ends up
    // here.
    return State::Unreachable;
}
