// SPDX-License-Identifier: GPL-3.0-or-later
// The settings loader on any file bytes. A save over a damaged file keeps every loaded setting
// (the games it writes, as keys 0 to n-1, are the loaded ones), and after that save the file is a
// fixed point: a load, a save and a second load give the same model.
// Written values are one line without blanks (blank, tab, vertical tab, form feed, ^Z) at their
// ends, so a value compares as it reads back.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include "core/settings/IniFile.h"
#include "core/settings/Settings.h"

namespace {

// Names the failed property in the crash report.
void checkAt(bool condition, int line)
{
    if (!condition) {
        std::fprintf(stderr, "property at fuzz_settings.cpp:%d does not hold\n", line);
        std::abort();
    }
}
#define check(condition) checkAt((condition), __LINE__)

struct Snapshot
{
    QString address;
    QString password;
    QList<Game> games;
    bool operator==(const Snapshot &) const = default;
};

QString asWritten(const QString &value)
{
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    qsizetype begin = 0;
    qsizetype end = line.size();
    const auto blank = [&](qsizetype at) {
        return QStringView(u" \t\v\f\x1a").contains(line.at(at));
    };
    while (begin < end && blank(begin))
        ++begin;
    while (end > begin && blank(end - 1))
        --end;
    return line.mid(begin, end - begin);
}

Snapshot asWritten(const Snapshot &snapshot)
{
    Snapshot written = snapshot;
    written.address = asWritten(snapshot.address);
    for (Game &game : written.games) {
        for (QString *value : {&game.name, &game.joinCommand, &game.hostCommand, &game.joinOptions,
                               &game.hostOptions})
            *value = asWritten(*value);
    }
    return written;
}

struct Files
{
    QTemporaryDir dir;
    QString settings = dir.filePath(QStringLiteral("tarnbytool.ini"));
    QString key = dir.filePath(QStringLiteral("config/password.key"));
};

Files &files()
{
    static Files instance;
    check(instance.dir.isValid());
    return instance;
}

Snapshot load()
{
    Settings model(files().settings, files().key);
    model.load();
    return Snapshot{model.basestationAddress(), model.basestationPassword(), model.games().games()};
}

std::unique_ptr<Settings> modelOf(const Snapshot &snapshot)
{
    auto model = std::make_unique<Settings>(files().settings, files().key);
    model->setBasestationAddress(snapshot.address);
    model->setBasestationPassword(snapshot.password);
    model->games().setGames(snapshot.games);
    return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(files().settings);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    const Snapshot first = load();
    check(bool(modelOf(first)->save()));
    const Snapshot second = load();
    const Snapshot expected = asWritten(first);
    check(second.address == expected.address && second.password == expected.password);
    // Every loaded game is written back, key "i" giving game i.
    check(second.games.size() >= first.games.size());
    for (const Game &game : expected.games)
        check(second.games.contains(game));

    check(bool(modelOf(second)->save()));
    const Snapshot third = load();
    check(third == asWritten(second));

    check(bool(modelOf(third)->save()));
    check(load() == third);
    // With no password the bytes are fixed too (a password takes a fresh nonce every save).
    const QByteArray bytes = IniFile(files().settings).toBytes();
    check(bool(modelOf(third)->save()));
    if (third.password.isEmpty())
        check(IniFile(files().settings).toBytes() == bytes);
    return 0;
}
