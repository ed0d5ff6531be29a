// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/AddressSettings.h"

#include "core/settings/IniFile.h"
#include "core/settings/RecentBasestations.h"

namespace {

const QString hostSection = QStringLiteral("host");
const QString addressKey = QStringLiteral("address");

} // namespace

void AddressSettings::load(const IniFile &ini)
{
    m_stored = ini.readString(hostSection, addressKey, defaultAddress());
    m_address = m_session.value_or(*m_stored);
    m_recent = readRecentBasestations(ini);
}

void AddressSettings::setSessionAddress(const QString &address, const IniFile &ini)
{
    if (!m_stored)
        m_stored = ini.readString(hostSection, addressKey, defaultAddress());
    m_session = address;
    m_address = address;
}

void AddressSettings::choose(const QString &address)
{
    m_session.reset();
    m_address = address;
}

QString AddressSettings::toStore() const
{
    if (m_session && m_address == *m_session)
        return m_stored.value_or(defaultAddress());
    return m_address;
}

QString AddressSettings::writeAddress(IniFile &ini) const
{
    // The address as the file holds it now: another copy may have changed it since.
    const QString fileAddress = ini.readString(hostSection, addressKey, defaultAddress());
    if (isChanged() || !ini.readSection(hostSection).contains(addressKey, Qt::CaseInsensitive))
        ini.writeString(hostSection, addressKey, toStore());
    return fileAddress;
}

void AddressSettings::writeRecent(IniFile &ini, const QString &replaced) const
{
    // A file that never had the list gets none until an address change starts it. The change
    // goes into the list as the file holds it, which other copies may have changed.
    if (m_stored && isChanged())
        writeRecentBasestations(
            ini, withRecentBasestation(withRecentBasestation(readRecentBasestations(ini), replaced),
                                       toStore()));
}

bool AddressSettings::isChanged() const
{
    return !m_stored || toStore() != *m_stored;
}

void AddressSettings::saved(const IniFile &ini)
{
    m_recent = readRecentBasestations(ini);
    m_stored = toStore();
    if (m_session && m_address != *m_session)
        m_session.reset();
}
