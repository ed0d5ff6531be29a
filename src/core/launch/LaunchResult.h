// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What became of starting a program: started, or which program could not start and why.
// An empty reason means nothing was tried (no game chosen), which the window does not report.
struct LaunchResult
{
    bool started = false;
    QString program;
    QString reason;

    explicit operator bool() const { return started; }

    static LaunchResult success(const QString &program);
    static LaunchResult failure(const QString &program, const QString &reason);

    // "Could not start <program>: <reason>".
    QString message() const;
};

// Starts program detached with its arguments, never through a shell. On failure the reason
// says what is wrong with the program file ("no such file", "not executable", ...), or what
// the system answered when the file itself looks sound.
LaunchResult startDetachedProgram(const QString &program, const QStringList &arguments);
