// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QString>

#include "core/Result.h"
#include "core/settings/IniFile.h"

// Where the settings file is read from and saved to, and the one way to read and write it.
struct SettingsFiles
{
    QString savePath;
    // Read while savePath does not exist yet: the file beside a program whose folder takes no
    // saves. Empty when the settings live in savePath alone.
    QString fallbackPath;

    QString readPath() const;

    // The file as it is now. Fails when it is there and cannot be read, so that nothing saves
    // over what it could not see.
    Result<IniFile> read() const;
    // Saves ini to savePath atomically; the per-user folder is made first where it is missing.
    // The first save of a read-only copy's settings carries the whole file over.
    Result<> write(const IniFile &ini) const;

    // The one way a part of the settings is saved: the file as it is now, changed by edit, then
    // written atomically, so that what other copies of the program saved meanwhile stays. An
    // edit that fails leaves the file alone. Gives the file as written, or the message for the
    // user: "Unable to read <path>: ... Settings are not saved to it, ...", or why edit or the
    // write failed.
    Result<IniFile> change(const std::function<Result<>(IniFile &)> &edit) const;
    // The message for a file that is there but could not be read.
    static QString unsavedBecause(const QString &readError);
};

// Makes folder, its parents as needed, the folder itself open to this user alone (0700). A folder
// that exists is left as it is. False when it is not there afterwards.
bool makePrivateFolder(const QString &folder);
