#pragma once

#include <QString>
#include <QStringList>

#include "core/settings/Result.h"
#include "core/settings/Settings.h"

// The live view's settings, each in a section of its own that is written only when the user
// changes it, so a file from before stays as it was: [auto-refresh] (on or off, the interval),
// [watch] (the callsigns watched, as the tree shows them), [history] and [tray] (on or off).
class LiveSettings final
{
public:
    static constexpr int DefaultIntervalSeconds = 30;

    explicit LiveSettings(const SettingsFiles &files);

    void load();
    // Each writes its section into the file as it is on disk now, atomically. Fail with
    // "Unable to write to <path>" when the file cannot be written.
    Result<> saveAutoRefresh() const;
    Result<> saveWatchList() const;
    Result<> saveKeepHistory() const;
    Result<> saveKeepInTray() const;

    bool isWatched(const QString &callsign) const { return watched.contains(callsign); }

    bool autoRefresh = false;
    int intervalSeconds = DefaultIntervalSeconds;
    QStringList watched;
    bool keepHistory = false;
    bool keepInTray = false;

private:
    SettingsFiles m_files;
};
