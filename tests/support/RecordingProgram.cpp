// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/RecordingProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>

namespace {

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

RecordingProgram::RecordingProgram(const QString &path) : m_path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Tests may point PATH at a folder of stand-ins, so the script names its own tools.
    // The record appears at once by a rename, never half written.
    const QString out = shellQuoted(recordPath());
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "PATH=/usr/bin:/bin\n"
                       "printf '%s\\n' \"$#\" \"$@\" > %1.part && mv %1.part %1\n")
            .arg(out);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(script.toUtf8());
    if (!file.commit())
        return;
    m_valid = QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
}

std::optional<QStringList> RecordingProgram::waitForArguments(int timeoutMs) const
{
    if (!hasRun(timeoutMs))
        return std::nullopt;
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The first line is the count, so that no argument and one empty argument differ.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool numeric = false;
    const int count = lines.value(0).toInt(&numeric);
    if (!numeric || lines.size() < count + 1)
        return std::nullopt;
    return lines.mid(1, count);
}

bool RecordingProgram::hasRun(int graceMs) const
{
    QDeadlineTimer deadline(graceMs);
    while (!QFileInfo::exists(recordPath())) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

void RecordingProgram::reset() const
{
    QFile::remove(recordPath());
}
