// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// A stand-in for an outside program (a game, the voice client): a small shell script,
// written at the given path, that records the arguments it receives to path + ".args",
// one argument per line, then exits.
class RecordingProgram final
{
public:
    // Writes the script and makes it executable; creates missing folders on the way.
    explicit RecordingProgram(const QString &path);

    QString path() const { return m_path; }
    QString recordPath() const { return m_path + QStringLiteral(".args"); }
    bool isValid() const { return m_valid; }

    // Waits until the program has run and returns the arguments it received; nothing when
    // it did not run within timeoutMs.
    std::optional<QStringList> waitForArguments(int timeoutMs = 10000) const;
    // True when the program ran at all; waits up to graceMs for a late start.
    bool hasRun(int graceMs = 0) const;
    // Forgets an earlier run, so the next wait sees only the next one.
    void reset() const;

private:
    QString m_path;
    bool m_valid = false;
};
