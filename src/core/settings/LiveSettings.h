// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "core/Result.h"
#include "core/settings/SettingsFiles.h"

// The live view's settings, each in a section of its own that is written only when the user
// changes it, so a file from before stays as it was: [auto-refresh] (on or off, the interval),
// [watch] (the callsigns watched, as the tree shows them), [history] and [tray] (on or off).
// Every change goes into the file
// as it is on disk now, so two copies of the program on one file keep each other's changes.
class LiveSettings final
{
public:
    static constexpr int DefaultIntervalSeconds = 30;
    // A hand-edited interval is taken into this range: past about 24 days the timer overflows.
    static constexpr int MinIntervalSeconds = 1;
    static constexpr int MaxIntervalSeconds = 24 * 60 * 60;

    explicit LiveSettings(const SettingsFiles &files);

    void load();
    // Writes [auto-refresh], atomically. Fails with "Unable to write to <path>" when the file
    // cannot be written, and when it is there but cannot be read.
    Result<> saveAutoRefresh() const;
    // Adds the callsign to the watch list or takes it out, in the file as it is now; the list in
    // memory becomes the file's. Fails as saveAutoRefresh() does, the change then made in memory
    // alone.
    Result<> setWatched(const QString &callsign, bool watch);
    // Write [history] and [tray], and fail, as saveAutoRefresh() does.
    Result<> saveKeepHistory() const;
    Result<> saveKeepInTray() const;

    static bool isWatchable(const QString &callsign) { return !callsign.isEmpty(); }
    bool isWatched(const QString &callsign) const { return watched.contains(callsign); }

    // How a callsign stands in [watch], and back: see the README's Settings section.
    static QString storedCallsign(const QString &callsign);
    static QString callsignOf(const QString &stored);

    bool autoRefresh = false;
    int intervalSeconds = DefaultIntervalSeconds;
    QStringList watched;
    bool keepHistory = false;
    bool keepInTray = false;

private:
    Result<> saveSwitch(const QString &section, bool on) const;

    SettingsFiles m_files;
};
