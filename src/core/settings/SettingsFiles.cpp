// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/SettingsFiles.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Picks the file to read and carries out each change as read, edit and write, stopping at the
// first failure. Once a change has written savePath, readPath() turns from the fallback to it.
QString SettingsFiles::readPath() const
{
    return fallbackPath.isEmpty() || QFileInfo::exists(savePath) ? savePath : fallbackPath;
}

Result<IniFile> SettingsFiles::read() const
{
    return IniFile::open(readPath());
}

Result<> SettingsFiles::write(const IniFile &ini) const
{
    // The per-user folder is ours to create; any other missing folder is a failure.
    if (!fallbackPath.isEmpty())
        makePrivateFolder(QFileInfo(savePath).absolutePath());
    return ini.save(savePath);
}

Result<IniFile> SettingsFiles::change(const std::function<Result<>(IniFile &)> &edit) const
{
    Result<IniFile> read = this->read();
    if (!read)
        return Result<IniFile>::failure(unsavedBecause(read.error()));
    // The edit works on a copy in memory, so its failure leaves the disk untouched.
    IniFile ini = *read;
    if (const Result<> edited = edit(ini); !edited)
        return Result<IniFile>::failure(edited.error());
    if (const Result<> written = write(ini); !written)
        return Result<IniFile>::failure(written.error());
    return ini;
}

QString SettingsFiles::unsavedBecause(const QString &readError)
{
    return QCoreApplication::translate("Settings",
                                       "%1. Settings are not saved to it, so that nothing it "
                                       "holds is lost.")
        .arg(readError);
}

bool makePrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    // Makes the parents only; the folder itself comes from mkdir, which sets its mode at creation.
    QDir().mkpath(info.absolutePath());
    ::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700);
    // Asks with a new QFileInfo, as info may have cached the earlier answer. This also covers a
    // failed mkdir.
    return QFileInfo(folder).isDir();
}
