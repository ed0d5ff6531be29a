// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launch/LaunchResult.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Why program cannot be started, judged from its file; empty when the file looks runnable.
QString fileProblem(const QString &program)
{
    if (program.isEmpty())
        return QStringLiteral("empty command line");
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program).isEmpty()
                   ? QStringLiteral("no such program on the path")
                   : QString();
    const QFileInfo file(program);
    if (!file.exists())
        return QStringLiteral("no such file");
    if (file.isDir())
        return QStringLiteral("is a folder");
    if (!file.isExecutable())
        return QStringLiteral("not executable");
    return {};
}

// For a file that looks runnable (a script whose interpreter is missing, say). QProcess says
// "execv: No such file or directory"; the user needs only the system's words.
QString systemAnswer(const QString &errorString)
{
    const QString answer = errorString.section(QStringLiteral(": "), -1);
    return answer.isEmpty() ? QStringLiteral("the system could not run it")
                            : QStringLiteral("the system could not run it (%1)").arg(answer);
}

} // namespace

LaunchResult LaunchResult::success(const QString &program)
{
    return LaunchResult{true, program, QString()};
}

LaunchResult LaunchResult::failure(const QString &program, const QString &reason)
{
    return LaunchResult{false, program, reason};
}

QString LaunchResult::message() const
{
    return QStringLiteral("Could not start %1: %2").arg(program, reason);
}

LaunchResult startDetachedProgram(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return LaunchResult::failure(program, fileProblem(program));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The child reports a failed exec to the parent before startDetached returns.
    if (process.startDetached())
        return LaunchResult::success(program);
    const QString problem = fileProblem(program);
    return LaunchResult::failure(program,
                                 problem.isEmpty() ? systemAnswer(process.errorString()) : problem);
}
