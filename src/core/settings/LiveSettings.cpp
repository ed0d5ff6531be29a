#include "core/settings/LiveSettings.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/settings/IniFile.h"
#include "core/settings/Settings.h"

namespace {

const QString autoRefreshSection = QStringLiteral("auto-refresh");
const QString enabledKey = QStringLiteral("enabled");
const QString intervalKey = QStringLiteral("interval");
const QString watchSection = QStringLiteral("watch");
const QString historySection = QStringLiteral("history");
const QString traySection = QStringLiteral("tray");

QString switchText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Values are read trimmed: a callsign with blanks at an end is kept in double quotes.
QString stored(const QString &callsign)
{
    const bool quote = callsign != callsign.trimmed() ||
                       (callsign.size() >= 2 && callsign.startsWith(QLatin1Char('"')) &&
                        callsign.endsWith(QLatin1Char('"')));
    return quote ? QLatin1Char('"') + callsign + QLatin1Char('"') : callsign;
}

QString callsignOf(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// As the settings store saves: the per-user folder is ours to create, and the first save of a
// read-only copy's settings carries the whole file over.
Result<> save(const IniFile &ini, const SettingsFiles &files)
{
    const QString folder = QFileInfo(files.savePath).absolutePath();
    if (!files.fallbackPath.isEmpty() && !QFileInfo::exists(folder)) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return ini.save(files.savePath);
}

} // namespace

LiveSettings::LiveSettings(const SettingsFiles &files) : m_files(files)
{}

void LiveSettings::load()
{
    const IniFile ini(m_files.readPath());
    auto isOn = [&ini](const QString &section) {
        return ini.readString(section, enabledKey, QString()).trimmed() == QStringLiteral("1");
    };
    autoRefresh = isOn(autoRefreshSection);
    keepHistory = isOn(historySection);
    keepInTray = isOn(traySection);
    bool ok = false;
    const int seconds = ini.readString(autoRefreshSection, intervalKey, QString()).toInt(&ok);
    intervalSeconds = ok && seconds > 0 ? seconds : DefaultIntervalSeconds;

    watched.clear();
    for (const QString &key : ini.readSection(watchSection)) {
        const QString callsign = callsignOf(ini.readString(watchSection, key, QString()));
        if (!callsign.isEmpty() && !watched.contains(callsign))
            watched.append(callsign);
    }
}

Result<> LiveSettings::saveAutoRefresh() const
{
    IniFile ini(m_files.readPath());
    ini.writeString(autoRefreshSection, enabledKey, switchText(autoRefresh));
    ini.writeString(autoRefreshSection, intervalKey, QString::number(intervalSeconds));
    return save(ini, m_files);
}

Result<> LiveSettings::saveWatchList() const
{
    IniFile ini(m_files.readPath());
    ini.deleteKeys(watchSection);
    for (int i = 0; i < watched.size(); ++i)
        ini.writeString(watchSection, QString::number(i), stored(watched.at(i)));
    return save(ini, m_files);
}

Result<> LiveSettings::saveKeepHistory() const
{
    IniFile ini(m_files.readPath());
    ini.writeString(historySection, enabledKey, switchText(keepHistory));
    return save(ini, m_files);
}

Result<> LiveSettings::saveKeepInTray() const
{
    IniFile ini(m_files.readPath());
    ini.writeString(traySection, enabledKey, switchText(keepInTray));
    return save(ini, m_files);
}
