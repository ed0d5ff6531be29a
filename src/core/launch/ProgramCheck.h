// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The checks of a program before it is started, the same for the launcher and for the options
// dialog that marks a game whose program cannot start.

// A file that exists, is no folder, and may be executed.
bool isExecutableFile(const QString &path);
// Why program cannot be started, judged from its file ("no such file", "not executable", "no
// such program on the path", ...); empty when it looks runnable. A name without a slash is
// looked for on the search path.
QString programProblem(const QString &program);
// Whether the program a game's command line starts (gameProgram) looks runnable.
bool gameCommandRuns(const QString &commandLine);
