// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/FavouriteSettings.h"

#include <algorithm>
#include <optional>

#include "core/settings/IniFile.h"
#include "core/settings/LiveSettings.h"

namespace {

const QString section = QStringLiteral("favourites");
const QString nameSuffix = QStringLiteral(".name");
const QString intervalKey = QStringLiteral("interval");
const QString rejoinKey = QStringLiteral("rejoin-minutes");
const QString quietKey = QStringLiteral("quiet-hours");
const QString gatheringKey = QStringLiteral("gathering");

std::optional<int> numberIn(const IniFile &ini, const QString &key, int lowest, int highest)
{
    bool ok = false;
    const int value = ini.readString(section, key, QString()).trimmed().toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

FriendAlerts::Rules rulesIn(const IniFile &ini)
{
    FriendAlerts::Rules rules;
    rules.rejoinMinutes = numberIn(ini, rejoinKey, 0, 24 * 60).value_or(rules.rejoinMinutes);
    rules.gatheringSize = numberIn(ini, gatheringKey, 0, 1000).value_or(0);
    const QStringList hours =
        ini.readString(section, quietKey, QString()).trimmed().split(QLatin1Char('-'));
    if (hours.size() == 2) {
        const QTime from = QTime::fromString(hours.at(0).trimmed(), QStringLiteral("H:mm"));
        const QTime to = QTime::fromString(hours.at(1).trimmed(), QStringLiteral("H:mm"));
        if (from.isValid() && to.isValid()) {
            rules.quietFrom = from;
            rules.quietTo = to;
        }
    }
    return rules;
}

QList<Favourite> readFavourites(const IniFile &ini)
{
    QList<Favourite> favourites;
    QList<int> numbers;
    for (const QString &key : ini.readSection(section)) {
        bool ok = false;
        const int number = key.toInt(&ok);
        if (!ok || number < 0 || numbers.contains(number))
            continue;
        // Names and addresses may hold what the file would change; they are kept as callsigns are.
        const QString address = LiveSettings::callsignOf(ini.readString(section, key, QString()));
        if (address.trimmed().isEmpty() ||
            std::any_of(favourites.cbegin(), favourites.cend(),
                        [&](const Favourite &f) { return f.address == address; }))
            continue;
        const QString name =
            LiveSettings::callsignOf(ini.readString(section, key + nameSuffix, QString()));
        const auto at = std::lower_bound(numbers.cbegin(), numbers.cend(), number);
        favourites.insert(at - numbers.cbegin(), Favourite{address, name});
        numbers.insert(at - numbers.cbegin(), number);
    }
    return favourites;
}

} // namespace

FavouriteSettings::FavouriteSettings(const SettingsFiles &files) : m_files(files)
{}

void FavouriteSettings::load()
{
    const IniFile ini(m_files.readPath());
    m_favourites = readFavourites(ini);
    intervalSeconds = numberIn(ini, intervalKey, 1, 24 * 60 * 60).value_or(0);
    alertRules = rulesIn(ini);
}

qsizetype FavouriteSettings::indexOf(const QString &address) const
{
    for (qsizetype i = 0; i < m_favourites.size(); ++i) {
        if (m_favourites.at(i).address == address)
            return i;
    }
    return -1;
}

Result<> FavouriteSettings::add(const Favourite &favourite)
{
    if (favourite.address.trimmed().isEmpty())
        return {};
    return apply([&](QList<Favourite> &list) {
        if (std::none_of(list.cbegin(), list.cend(),
                         [&](const Favourite &f) { return f.address == favourite.address; }))
            list.append(favourite);
    });
}

Result<> FavouriteSettings::remove(const QString &address)
{
    return apply([&](QList<Favourite> &list) {
        list.removeIf([&](const Favourite &f) { return f.address == address; });
    });
}

Result<> FavouriteSettings::rename(const QString &address, const QString &name)
{
    return apply([&](QList<Favourite> &list) {
        for (Favourite &favourite : list) {
            if (favourite.address == address)
                favourite.name = name;
        }
    });
}

Result<> FavouriteSettings::move(const QString &address, qsizetype to)
{
    return apply([&](QList<Favourite> &list) {
        const auto found = std::find_if(list.cbegin(), list.cend(),
                                        [&](const Favourite &f) { return f.address == address; });
        if (found == list.cend())
            return;
        list.move(found - list.cbegin(), std::clamp<qsizetype>(to, 0, list.size() - 1));
    });
}

Result<> FavouriteSettings::saveAlertRules(const FriendAlerts::Rules &rules)
{
    Result<IniFile> read = m_files.read();
    alertRules = rules;
    if (!read)
        return Result<>::from(read);
    IniFile ini = *read;
    ini.writeString(section, rejoinKey, QString::number(rules.rejoinMinutes));
    if (rules.quietFrom && rules.quietTo)
        ini.writeString(section, quietKey,
                        rules.quietFrom->toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
                            rules.quietTo->toString(QStringLiteral("HH:mm")));
    else
        ini.deleteKey(section, quietKey);
    ini.writeString(section, gatheringKey, QString::number(rules.gatheringSize));
    return m_files.write(ini);
}

Result<> FavouriteSettings::apply(const Change &change)
{
    Result<IniFile> read = m_files.read();
    if (!read) {
        change(m_favourites);
        return Result<>::from(read);
    }
    IniFile ini = *read;
    QList<Favourite> inFile = readFavourites(ini);
    change(inFile);
    // The favourites' keys go; any other key of the section stays.
    for (const QString &key : ini.readSection(section)) {
        bool number = false;
        key.section(QLatin1Char('.'), 0, 0).toInt(&number);
        if (number)
            ini.deleteKey(section, key);
    }
    for (qsizetype i = 0; i < inFile.size(); ++i) {
        const Favourite &favourite = inFile.at(i);
        const QString key = QString::number(i);
        ini.writeString(section, key, LiveSettings::storedCallsign(favourite.address));
        if (!favourite.name.isEmpty())
            ini.writeString(section, key + nameSuffix,
                            LiveSettings::storedCallsign(favourite.name));
    }
    if (const Result<> saved = m_files.write(ini); !saved) {
        change(m_favourites);
        return saved;
    }
    m_favourites = inFile;
    return {};
}
