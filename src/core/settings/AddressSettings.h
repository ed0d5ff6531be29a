// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class IniFile;

// The basestation's part of the settings file: [host] address and [recent-basestations]. The
// address in use is the file's, or one given for this run only (the command line's
// --basestation), which saves leave out until the user sets another.
class AddressSettings final
{
public:
    QString address() const { return m_address; }
    // The address the user entered. The file keeps its own while this is the session's.
    void setAddress(const QString &address) { m_address = address; }
    // For this run only. ini: the file, read when no load has read it yet.
    void setSessionAddress(const QString &address, const IniFile &ini);
    // The user chose this address (a recent basestation): the next save stores it, even when
    // it is the session's.
    void choose(const QString &address);
    // Newest first, as the file held them at the last load or save.
    QStringList recent() const { return m_recent; }

    void load(const IniFile &ini);
    // Writes the address where the user changed it (and where the file has none). Gives the
    // address the file held, for writeRecent.
    QString writeAddress(IniFile &ini) const;
    // Puts a changed address in front of the recent ones with replaced behind it. Written after
    // the other sections, so that a file's sections keep their order.
    void writeRecent(IniFile &ini, const QString &replaced) const;
    void saved(const IniFile &ini);

private:
    QString toStore() const;
    bool isChanged() const;

    QString m_address = defaultAddress();
    QStringList m_recent;
    // The address the file held when this copy last read or wrote it; unknown before that, so
    // a copy that never read the file leaves the recent list alone.
    std::optional<QString> m_stored;
    std::optional<QString> m_session;

    static QString defaultAddress() { return QStringLiteral("127.0.0.1"); }
};
