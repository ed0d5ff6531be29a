// SPDX-License-Identifier: GPL-3.0-or-later
// Takes docs/activity.png: the Activity window over a made-up day and month of history, with
// Mira selected. Rendered on the offscreen platform.
#include <cstdio>

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "core/history/History.h"
#include "gui/activity/ActivityWindow.h"

namespace {

constexpr qint64 Minute = 60 * 1000;

// An evening crowd: fewer members by day, more from 18:00, most around 21:00.
QList<QByteArray> crowdAt(const QDateTime &when, int day)
{
    const int hour = when.time().hour();
    const int size = hour < 8 ? 3 : hour < 18 ? 6 + hour % 3 : 12 + 2 * (4 - std::abs(21 - hour));
    QList<QByteArray> members;
    for (int i = 0; i < size; ++i)
        members << "player" + QByteArray::number(i);
    // Mira is on most evenings from 20:00 to 23:00, Oskar on weekend afternoons.
    if (hour >= 20 && hour < 23 && day % 5 != 0)
        members << "Mira";
    if (hour >= 14 && hour < 18 && when.date().dayOfWeek() >= 6)
        members << "Oskar";
    return members;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/activity.png");

    QTemporaryDir folder;
    History history(folder.filePath(QStringLiteral("history.sqlite")));
    const QString basestation = QStringLiteral("127.0.0.1");
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = now.addDays(-30);
    int reports = 0;
    for (QDateTime when = start; when <= now; when = when.addSecs(5 * 60)) {
        const int day = int(start.daysTo(when));
        const QList<QByteArray> members = crowdAt(when, day);
        // Newcomers sit in the lobby; the rest play.
        ChannelList channels{{"/Lobby", members.mid(0, 2)}, {"/Racing", members.mid(2)}};
        history.record(basestation, channels, when.toMSecsSinceEpoch());
        ++reports;
    }
    QEventLoop loop;
    int recorded = 0;
    QObject::connect(&history, &History::recorded, &loop, [&] {
        if (++recorded == reports)
            loop.quit();
    });
    loop.exec();
    if (history.hasFailed())
        return 1;

    ActivityWindow window;
    window.setHistory(&history);
    window.setKeeping(true);
    window.setBasestation(basestation);
    window.setWatched({QStringLiteral("Mira")});
    window.setSelectedMember(QStringLiteral("Mira"));
    QObject::connect(&window, &ActivityWindow::reloaded, &loop, &QEventLoop::quit);
    window.resize(980, 560);
    window.show();
    loop.exec();
    QApplication::processEvents();
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
