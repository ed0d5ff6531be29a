// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launch/LaunchResult.h"

#include <QProcess>

#include "core/launch/ProgramCheck.h"

namespace {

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
        return LaunchResult::failure(program, programProblem(program));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The child reports a failed exec to the parent before startDetached returns.
    if (process.startDetached())
        return LaunchResult::success(program);
    const QString problem = programProblem(program);
    return LaunchResult::failure(program,
                                 problem.isEmpty() ? systemAnswer(process.errorString()) : problem);
}
