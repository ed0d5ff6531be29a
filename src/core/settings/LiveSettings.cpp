// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/LiveSettings.h"

#include <algorithm>

#include "core/settings/IniFile.h"

namespace {

// Loads and saves the live view's switches, its refresh interval and its list of watched
// callsigns. load() fills the public fields from one reading of the file, while the save methods
// pass SettingsFiles::change() a lambda that edits the IniFile it is given. Callsigns go out
// through storedCallsign() and come back through callsignOf(), so a change to one needs the
// matching change to the other.
const QString autoRefreshSection = QStringLiteral("auto-refresh");
const QString enabledKey = QStringLiteral("enabled");
const QString intervalKey = QStringLiteral("interval");
const QString watchSection = QStringLiteral("watch");
const QString historySection = QStringLiteral("history");
const QString traySection = QStringLiteral("tray");

bool isQuoted(const QString &value)
{
    // The length check keeps a lone quote character, which both starts and ends with a quote, from
    // counting as a pair.
    return value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
           value.endsWith(QLatin1Char('"'));
}

// What a value loses on its way through the file: a line break ends it, and blanks, tabs and ^Z
// at its ends are trimmed.
bool needsEscape(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Entries that decode to nothing, such as a bare pair of quotes, are dropped, and a repeated
// callsign keeps its first place.
QStringList readWatched(const IniFile &ini)
{
    QStringList watched;
    for (const QString &key : ini.readSection(watchSection)) {
        const QString callsign =
            LiveSettings::callsignOf(ini.readString(watchSection, key, QString()));
        if (LiveSettings::isWatchable(callsign) && !watched.contains(callsign))
            watched.append(callsign);
    }
    return watched;
}

void writeWatched(IniFile &ini, const QStringList &watched)
{
    // The old keys go first: a list cut from three entries to two would otherwise leave key 2
    // behind, and readWatched() would bring its callsign back.
    ini.deleteKeys(watchSection);
    for (int i = 0; i < watched.size(); ++i)
        ini.writeString(watchSection, QString::number(i),
                        LiveSettings::storedCallsign(watched.at(i)));
}

} // namespace

// A callsign stands as it is, unless the file would change it: then it is quoted, and inside
// the quotes a control character or a backslash is \xHH.
QString LiveSettings::storedCallsign(const QString &callsign)
{
    const bool escape = std::any_of(callsign.begin(), callsign.end(), needsEscape);
    // A callsign that itself has quotes around it gets a second pair, since callsignOf() would
    // strip the only one.
    if (!escape && callsign == callsign.trimmed() && !isQuoted(callsign))
        return callsign;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : callsign) {
        // The backslash is escaped so that text which merely looks like an escape survives: \x09
        // with a blank after it is stored as "\x5cx09 " and does not come back as a tab.
        if (needsEscape(c) || c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString LiveSettings::callsignOf(const QString &stored)
{
    if (!isQuoted(stored))
        return stored;
    const QString inner = stored.mid(1, stored.size() - 2);
    QString callsign;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // Near the end mid() gives fewer than two characters, so an escape cut short fails the
        // size test and stays plain text.
        const QString digits = inner.mid(i + 2, 2);
        const bool hex =
            digits.size() == 2 && std::all_of(digits.begin(), digits.end(), [](QChar d) {
                return d.isDigit() || QStringLiteral("abcdefABCDEF").contains(d);
            });
        const QChar code(digits.toUShort(nullptr, 16));
        // Any other backslash, one from a file written before escapes included, is itself.
        if (inner.at(i) == QLatin1Char('\\') && inner.mid(i + 1, 1) == QLatin1String("x") && hex &&
            (needsEscape(code) || code == QLatin1Char('\\'))) {
            callsign += code;
            // Together with the loop's own step this passes all four characters of \xHH.
            i += 3;
        } else {
            callsign += inner.at(i);
        }
    }
    return callsign;
}

LiveSettings::LiveSettings(const SettingsFiles &files) : m_files(files)
{}

void LiveSettings::load()
{
    const IniFile ini(m_files.readPath());
    // Only a 1, blanks around it aside, means on; a missing key or any other text means off.
    auto isOn = [&ini](const QString &section) {
        return ini.readString(section, enabledKey, QString()).trimmed() == QStringLiteral("1");
    };
    autoRefresh = isOn(autoRefreshSection);
    keepHistory = isOn(historySection);
    keepInTray = isOn(traySection);
    bool ok = false;
    // Read as 64 bits so that a large number reaches the clamp before it is narrowed to int:
    // 100000 becomes 86400, while 0, -5 and text give the default of 30.
    const qlonglong seconds =
        ini.readString(autoRefreshSection, intervalKey, QString()).toLongLong(&ok);
    intervalSeconds =
        ok && seconds > 0
            ? int(std::clamp<qlonglong>(seconds, MinIntervalSeconds, MaxIntervalSeconds))
            : DefaultIntervalSeconds;
    watched = readWatched(ini);
}

Result<> LiveSettings::saveAutoRefresh() const
{
    return Result<>::from(m_files.change([this](IniFile &ini) {
        ini.writeString(autoRefreshSection, enabledKey,
                        autoRefresh ? QStringLiteral("1") : QStringLiteral("0"));
        ini.writeString(autoRefreshSection, intervalKey, QString::number(intervalSeconds));
        return Result<>();
    }));
}

Result<> LiveSettings::setWatched(const QString &callsign, bool watch)
{
    if (!isWatchable(callsign))
        return {};
    const auto change = [&](QStringList &list) {
        if (watch && !list.contains(callsign))
            list.append(callsign);
        else if (!watch)
            list.removeAll(callsign);
    };
    // With A and B in the file but only A in memory, adding C leaves A, B and C in both, because
    // the edit starts from the file's list.
    QStringList inFile;
    const Result<IniFile> saved = m_files.change([&](IniFile &ini) {
        inFile = readWatched(ini);
        change(inFile);
        writeWatched(ini, inFile);
        return Result<>();
    });
    if (!saved) {
        // The same edit runs on the list in memory, so the user's choice holds for this session.
        change(watched);
        return Result<>::from(saved);
    }
    watched = inFile;
    return {};
}

Result<> LiveSettings::saveSwitch(const QString &section, bool on) const
{
    return Result<>::from(m_files.change([&](IniFile &ini) {
        ini.writeString(section, enabledKey, on ? QStringLiteral("1") : QStringLiteral("0"));
        return Result<>();
    }));
}

Result<> LiveSettings::saveKeepHistory() const
{
    return saveSwitch(historySection, keepHistory);
}

Result<> LiveSettings::saveKeepInTray() const
{
    return saveSwitch(traySection, keepInTray);
}
