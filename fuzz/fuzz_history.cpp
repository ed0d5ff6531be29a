// SPDX-License-Identifier: GPL-3.0-or-later
// The history's reader on any database file: opened, then asked what the Activity window asks.
// A damaged or hostile file fails with a message or answers; it never crashes or hangs.
#include <cstdint>
#include <limits>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "core/history/HistoryStore.h"
#include "fuzz/FuzzCheck.h"

namespace {

const QString Base = QStringLiteral("base.example");
constexpr qint64 Day = 24 * 3600 * 1000LL;
// The seed's events lie around this time (December 2026).
constexpr qint64 Now = 1796000000000LL;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The SQLite driver is a plugin, found through the application.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    HistoryStore store(path, QStringLiteral("fuzz"));
    if (!store.open())
        return 0;
    for (const QString &filter : {QString(), QStringLiteral("mi")})
        if (const auto log = store.log(Base, filter, 1000))
            FUZZ_CHECK(log->size() <= 1000);
    (void)store.counts(Base, Now - 7 * Day, Now);
    (void)store.lastSeen(Base, QStringLiteral("Mira"), Now);
    (void)store.weekStrip(Base, QStringLiteral("Mira"), Now - 30 * Day, Now);
    (void)store.weekStrip(Base, {QStringLiteral("Mira"), QStringLiteral("Ann")}, Now - 30 * Day,
                          Now, 1);
    return 0;
}
