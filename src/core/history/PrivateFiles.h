// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "core/Result.h"

// The history is other people's presence: its folder is the user's alone (0700), and so are the
// database and the files SQLite keeps beside it (0600), from the first byte written. A history
// left readable by others (made by an older version) is narrowed.
//
// Makes the database's folder (and any missing parents, as usual) and an empty database file
// where there is none; SQLite gives its -wal and -shm files the database file's mode.
Result<> makeHistoryPrivate(const QString &databasePath);
