// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/history/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFile::Permissions OthersMask = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Takes away what the group and the others may do; what the owner may do stays.
bool narrow(const QString &path)
{
    const QFile::Permissions now = QFile::permissions(path);
    if (!(now & OthersMask))
        return true;
    return QFile::setPermissions(path, now & ~OthersMask);
}

} // namespace

Result<> makeHistoryPrivate(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    const QString folder = database.absolutePath();
    if (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        // Created 0700 in one step: the umask only ever takes bits away.
        if (!QDir().mkpath(parent) ||
            !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return Result<>::failure(QStringLiteral("the folder cannot be made"));
    } else if (!narrow(folder)) {
        return Result<>::failure(QStringLiteral("the folder cannot be made private"));
    }

    if (!database.exists()) {
        // An empty file is a new database to SQLite; made here, it is 0600 before it holds
        // anything.
        QFile file(databasePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFile::ReadOwner | QFile::WriteOwner) &&
            !database.exists())
            return Result<>::failure(file.errorString());
        return {};
    }
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString path = databasePath + suffix;
        if (QFileInfo::exists(path) && !narrow(path))
            return Result<>::failure(QStringLiteral("%1 cannot be made private").arg(path));
    }
    return {};
}
