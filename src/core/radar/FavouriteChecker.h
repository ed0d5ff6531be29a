// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "core/basestation/Protocol.h"
#include "core/radar/CheckSchedule.h"
#include "core/radar/Clock.h"
#include "core/radar/FavouriteStatus.h"

class QThread;

// Checks the favourites in the background, each once per interval on a thread of its own: at
// most two fetching at a time (and two more parsing what they fetched), started a little apart,
// backed off after failures. A check still fetching after SlowCheckMs gives its place to the
// next, so a silent or trickling favourite never holds up the others; each favourite has one
// check at a time. Removing a favourite cancels its
// check, and what it would have told is dropped.
class FavouriteChecker final : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxAtOnce = 2;
    static constexpr int SlowCheckMs = 2000;
    static constexpr int DefaultIntervalSeconds = 60;
    static constexpr int MinIntervalSeconds = 30;

    explicit FavouriteChecker(const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~FavouriteChecker() override;

    void setFavourites(const QStringList &addresses);
    QStringList favourites() const { return m_addresses; }
    void setWatched(const QStringList &callsigns) { m_watched = callsigns; }
    // Taken into [MinIntervalSeconds, 24 h].
    void setIntervalSeconds(int seconds);
    int intervalSeconds() const { return int(m_schedule.intervalMs() / 1000); }
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }
    // Spread (the window): checks start apart. Not spread (the command line): as fast as two at
    // a time allow.
    void setSpread(bool spread);

    // Checks from now on, as they fall due; stop() ends the timer, and the checks under way.
    void start();
    void stop();
    // Starts the checks that are due now.
    void poll();

    // Checks the favourite as soon as a place is free, whenever it was due.
    void checkNow(const QString &address);
    // A report of this favourite that came another way (the window shows it): it counts as the
    // favourite's check.
    void takeReport(const QString &address, FavouriteStatus status);

    FavouriteStatus status(const QString &address) const { return m_statuses.value(address); }
    bool isChecking(const QString &address) const;
    int checksUnderWay() const { return int(m_running.size()); }
    const CheckSchedule &schedule() const { return m_schedule; }

Q_SIGNALS:
    void checkStarted(const QString &address);
    void checked(const QString &address, const FavouriteStatus &status);

private:
    struct Check
    {
        QString address;
        QThread *thread = nullptr;
        std::shared_ptr<std::atomic_bool> stop;
        std::shared_ptr<FavouriteStatus> result;
        std::shared_ptr<std::atomic_bool> fetched;
        QElapsedTimer running;
        bool cancelled = false;
    };

    void startCheck(const QString &address);
    void finishCheck(QThread *thread);
    // Checks that keep another from starting: fetching (and not yet slow), and parsing.
    int checksFetching() const;
    int checksParsing() const;
    void updateStartGap();
    void pollIfRunning();

    const Clock &m_clock;
    QStringList m_addresses;
    QStringList m_watched;
    QHash<QString, FavouriteStatus> m_statuses;
    CheckSchedule m_schedule;
    QList<Check> m_running;
    QTimer m_timer;
    int m_timeLimitMs = Protocol::TimeLimitMs;
    bool m_spread = true;
};
