// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launch/ProgramCheck.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "core/launch/GameLauncher.h"

// Judges a program by its file alone, starting nothing. gameCommandRuns takes the program from
// GameLauncher, whose splitting of unquoted paths calls back into isExecutableFile.
bool isExecutableFile(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

QString programProblem(const QString &program)
{
    if (program.isEmpty())
        return QStringLiteral("empty command line");
    // QFileInfo would resolve a bare name against the current folder.
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program).isEmpty()
                   ? QStringLiteral("no such program on the path")
                   : QString();
    const QFileInfo file(program);
    if (!file.exists())
        return QStringLiteral("no such file");
    // Folders usually carry execute permission, so the check below would pass them.
    if (file.isDir())
        return QStringLiteral("is a folder");
    if (!file.isExecutable())
        return QStringLiteral("not executable");
    return {};
}

bool gameCommandRuns(const QString &commandLine)
{
    // A blank line gives an empty program, hence false.
    return programProblem(gameProgram(commandLine)).isEmpty();
}
