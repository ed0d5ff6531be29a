// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/FavouriteChecker.h"

#include <algorithm>

#include <QThread>

#include "core/radar/FavouriteCheck.h"

namespace {

constexpr int PollMs = 250;
// Spread checks start at most this far apart, whatever the interval and the favourites.
constexpr qint64 LongestStartGapMs = 1000;

} // namespace

FavouriteChecker::FavouriteChecker(const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock)
{
    qRegisterMetaType<FavouriteStatus>();
    m_schedule.setIntervalMs(qint64(DefaultIntervalSeconds) * 1000);
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &FavouriteChecker::poll);
}

FavouriteChecker::~FavouriteChecker()
{
    for (const Check &check : std::as_const(m_running))
        *check.stop = true;
    for (const Check &check : std::as_const(m_running)) {
        check.thread->wait();
        delete check.thread;
    }
}

void FavouriteChecker::setFavourites(const QStringList &addresses)
{
    m_addresses = addresses;
    m_schedule.setAddresses(addresses, m_clock.nowMs());
    for (Check &check : m_running) {
        if (!addresses.contains(check.address) && !check.cancelled) {
            check.cancelled = true;
            *check.stop = true;
        }
    }
    for (auto it = m_statuses.begin(); it != m_statuses.end();) {
        if (addresses.contains(it.key()))
            ++it;
        else
            it = m_statuses.erase(it);
    }
    updateStartGap();
}

void FavouriteChecker::setIntervalSeconds(int seconds)
{
    m_schedule.setIntervalMs(qint64(std::clamp(seconds, MinIntervalSeconds, 24 * 60 * 60)) * 1000);
    updateStartGap();
}

void FavouriteChecker::setSpread(bool spread)
{
    m_spread = spread;
    updateStartGap();
}

void FavouriteChecker::updateStartGap()
{
    // Spread over half the interval, so that every favourite is checked well within it.
    const qint64 count = std::max<qint64>(1, m_addresses.size());
    m_schedule.setStartGapMs(
        m_spread ? std::min(LongestStartGapMs, m_schedule.intervalMs() / (2 * count)) : 0);
}

void FavouriteChecker::start()
{
    m_timer.start();
    poll();
}

void FavouriteChecker::stop()
{
    m_timer.stop();
    for (Check &check : m_running) {
        check.cancelled = true;
        *check.stop = true;
    }
}

void FavouriteChecker::poll()
{
    while (checksFetching() < MaxAtOnce && checksParsing() < MaxAtOnce) {
        const std::optional<QString> next = m_schedule.next(m_clock.nowMs());
        if (!next)
            return;
        startCheck(*next);
    }
}

int FavouriteChecker::checksFetching() const
{
    return int(std::count_if(m_running.cbegin(), m_running.cend(), [](const Check &check) {
        return !check.cancelled && !*check.fetched && !check.running.hasExpired(SlowCheckMs);
    }));
}

int FavouriteChecker::checksParsing() const
{
    return int(std::count_if(m_running.cbegin(), m_running.cend(), [](const Check &check) {
        return !check.cancelled && *check.fetched;
    }));
}

bool FavouriteChecker::isChecking(const QString &address) const
{
    return std::any_of(m_running.cbegin(), m_running.cend(), [&](const Check &check) {
        return check.address == address && !check.cancelled;
    });
}

void FavouriteChecker::startCheck(const QString &address)
{
    m_schedule.started(address, m_clock.nowMs());
    Check check;
    check.address = address;
    check.stop = std::make_shared<std::atomic_bool>(false);
    check.result = std::make_shared<FavouriteStatus>();
    check.fetched = std::make_shared<std::atomic_bool>(false);
    const FavouriteEndpoint endpoint = endpointOf(address);
    check.thread = QThread::create([this, endpoint, watched = m_watched, limit = m_timeLimitMs,
                                    stop = check.stop, result = check.result,
                                    fetched = check.fetched] {
        // Its place is free for the next fetch while this one parses.
        const auto placeFree = [this, fetched] {
            *fetched = true;
            QMetaObject::invokeMethod(this, &FavouriteChecker::pollIfRunning, Qt::QueuedConnection);
        };
        // An exception leaving the thread would end the program; the check just fails.
        try {
            *result = checkFavourite(
                endpoint, watched, limit, [stop] { return stop->load(); }, placeFree);
        } catch (...) {
            *result = FavouriteStatus{};
            result->state = FavouriteStatus::State::Unreachable;
            result->reason = QStringLiteral("the check failed");
        }
    });
    QThread *thread = check.thread;
    connect(thread, &QThread::finished, this, [this, thread] { finishCheck(thread); });
    check.running.start();
    m_running.append(check);
    thread->start();
    Q_EMIT checkStarted(address);
}

void FavouriteChecker::finishCheck(QThread *thread)
{
    const auto found =
        std::find_if(m_running.begin(), m_running.end(),
                     [thread](const Check &check) { return check.thread == thread; });
    if (found == m_running.end())
        return;
    const Check check = *found;
    m_running.erase(found);
    thread->wait();
    thread->deleteLater();
    if (check.cancelled) {
        m_schedule.abandoned(check.address);
    } else {
        FavouriteStatus status = *check.result;
        status.checkedAt = m_clock.now();
        m_schedule.finished(check.address, status.answered(), m_clock.nowMs());
        m_statuses.insert(check.address, status);
        Q_EMIT checked(check.address, status);
    }
    // Its place is free now.
    pollIfRunning();
}

void FavouriteChecker::pollIfRunning()
{
    if (m_timer.isActive())
        poll();
}

void FavouriteChecker::checkNow(const QString &address)
{
    m_schedule.makeDue(address, m_clock.nowMs());
    poll();
}

void FavouriteChecker::takeReport(const QString &address, FavouriteStatus status)
{
    if (!m_addresses.contains(address))
        return;
    status.checkedAt = m_clock.now();
    m_schedule.finished(address, status.answered(), m_clock.nowMs());
    m_statuses.insert(address, status);
    Q_EMIT checked(address, status);
}
