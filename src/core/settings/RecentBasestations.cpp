// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/RecentBasestations.h"

#include "core/settings/IniFile.h"

namespace {

// Keeps the short list of recently used basestation addresses: withRecentBasestation() builds the
// new list in memory, and the read and write functions carry it from and to its section of an
// IniFile. Saving the result is left to the caller.
const QString recentSection = QStringLiteral("recent-basestations");

} // namespace

QStringList readRecentBasestations(const IniFile &ini)
{
    QStringList addresses;
    for (const QString &key : ini.readSection(recentSection)) {
        const QString address = ini.readString(recentSection, key, QString());
        if (!address.isEmpty() && !addresses.contains(address))
            addresses.append(address);
        // Counted after the filter, so blanks and repeats do not use up places.
        if (addresses.size() == MaxRecentBasestations)
            break;
    }
    return addresses;
}

void writeRecentBasestations(IniFile &ini, const QStringList &addresses)
{
    // Without this a shorter list would leave the higher-numbered keys of the longer one in place.
    ini.deleteKeys(recentSection);
    for (int i = 0; i < addresses.size(); ++i)
        ini.writeString(recentSection, QString::number(i), addresses.at(i));
}

QStringList withRecentBasestation(const QStringList &recent, const QString &address)
{
    if (address.isEmpty())
        return recent;
    // With A, B, C, D, E stored, using C gives C, A, B, D, E, and using F gives F, A, B, C, D.
    QStringList addresses{address};
    for (const QString &earlier : recent) {
        if (addresses.size() == MaxRecentBasestations)
            break;
        if (earlier != address)
            addresses.append(earlier);
    }
    return addresses;
}
