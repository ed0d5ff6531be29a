// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WhoCommand.h"

#include <cstdio>

#include <QEventLoop>

#include "core/radar/FavouriteChecker.h"
#include "core/radar/FavouriteSettings.h"
#include "core/radar/WhoReport.h"
#include "core/settings/LiveSettings.h"

int runWho(const SettingsFiles &files, bool json)
{
    FavouriteSettings favourites(files);
    favourites.load();
    LiveSettings live(files);
    live.load();

    QStringList addresses;
    for (const Favourite &favourite : favourites.favourites())
        addresses << favourite.address;
    QList<WhoEntry> entries;
    if (!addresses.isEmpty()) {
        FavouriteChecker checker;
        checker.setSpread(false);
        checker.setWatched(live.watched);
        checker.setFavourites(addresses);
        QEventLoop loop;
        QStringList waiting = addresses;
        QObject::connect(&checker, &FavouriteChecker::checked, &loop, [&](const QString &address) {
            waiting.removeAll(address);
            if (waiting.isEmpty())
                loop.quit();
        });
        checker.start();
        loop.exec();
        checker.stop();
        for (const Favourite &favourite : favourites.favourites())
            entries.append({favourite, checker.status(favourite.address)});
    }

    const QByteArray out = json ? whoJson(entries) : whoText(entries);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return whoExitStatus(entries);
}
