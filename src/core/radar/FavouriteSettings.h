// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QList>

#include "core/Result.h"
#include "core/radar/Favourite.h"
#include "core/radar/FriendAlerts.h"
#include "core/settings/SettingsFiles.h"

// The favourites in the settings file's [favourites] section, in their order: "0=address" and,
// for a favourite the user named, "0.name=name"; "interval=" seconds between checks, set by
// hand (0 when not set: the checker's default); the quiet rules of the friend alerts, also by
// hand: "rejoin-minutes=3", "quiet-hours=23:00-08:00", "gathering=3". The section is written only
// once the user adds a favourite, so a file from before stays as it was. Every change goes into the
// file as it is on disk now: another copy's favourites added meanwhile stay, and the list in memory
// becomes the file's.
class FavouriteSettings final
{
public:
    explicit FavouriteSettings(const SettingsFiles &files);

    void load();
    const QList<Favourite> &favourites() const { return m_favourites; }
    bool contains(const QString &address) const { return indexOf(address) >= 0; }
    qsizetype indexOf(const QString &address) const;

    // Each fails with the file's message ("Unable to write to <path>"), the change then made in
    // memory alone. Adding an address already there, or an empty one, changes nothing.
    Result<> add(const Favourite &favourite);
    Result<> remove(const QString &address);
    Result<> rename(const QString &address, const QString &name);
    // Moves the favourite to position to (clamped into the list).
    Result<> move(const QString &address, qsizetype to);
    // Writes the quiet rules' keys; quiet hours off takes their key out.
    Result<> saveAlertRules(const FriendAlerts::Rules &rules);

    int intervalSeconds = 0;
    FriendAlerts::Rules alertRules;

private:
    using Change = std::function<void(QList<Favourite> &)>;
    Result<> apply(const Change &change);

    SettingsFiles m_files;
    QList<Favourite> m_favourites;
};
