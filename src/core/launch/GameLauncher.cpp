// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launch/GameLauncher.h"

#include "core/launch/ProgramCheck.h"
#include "core/launch/WindowsCommandLine.h"

namespace {

// Trims every leading and trailing character up to code 32, control characters included,
// which QString::trimmed() would keep.
QString trimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString buildGameCommandLine(const QString &command, const QString &options,
                             const QString &additional, const QString &address)
{
    QString line = command;
    if (!options.isEmpty())
        line = trimControl(line + QLatin1Char(' ') + options);
    if (!additional.isEmpty())
        line = trimControl(line + QLatin1Char(' ') + additional);
    // QString::replace does not search the inserted text again.
    line.replace(QLatin1String("%1"), address, Qt::CaseInsensitive);
    return line;
}

bool isGameCommandUsable(const QString &command)
{
    return !command.isEmpty() && command != QLatin1String("null");
}

bool isMemberAddressKnown(const QString &address)
{
    return !address.isEmpty() && address != QLatin1String("0.0.0.0");
}

std::optional<GameButtonStates> gameButtonStatesFor(const Game &game, const QString &address)
{
    if (!isMemberAddressKnown(address))
        return std::nullopt;
    GameButtonStates states;
    states.joinEnabled = isGameCommandUsable(game.joinCommand);
    states.hostEnabled = isGameCommandUsable(game.hostCommand);
    return states;
}

namespace {

struct ProgramWord
{
    QString program;
    qsizetype end = 0; // where the arguments begin
};

// The program at the start of a command line, read as the C runtime reads its own name:
// double quotes group and are dropped, backslashes are plain, and a blank or tab outside
// quotes ends it.
ProgramWord programWord(const QString &line)
{
    ProgramWord word;
    bool quoted = false;
    for (; word.end < line.size(); ++word.end) {
        const QChar c = line.at(word.end);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t')))
            break;
        else
            word.program += c;
    }
    return word;
}

// An unquoted program path with blanks, as the settings dialog's file chooser stores it: the
// shortest prefix of the line, cut at a blank, that names an executable file is the program.
// Zero when the first word is a program of its own or no prefix names one.
qsizetype unquotedProgramLength(const QString &line)
{
    if (line.startsWith(QLatin1Char('"')))
        return 0;
    const QString first = programWord(line).program;
    if (!first.contains(QLatin1Char('/')) || isExecutableFile(first))
        return 0;
    for (qsizetype blank = line.indexOf(QLatin1Char(' ')); blank >= 0;
         blank = line.indexOf(QLatin1Char(' '), blank + 1)) {
        if (isExecutableFile(line.left(blank)))
            return blank;
    }
    const QString whole = line.trimmed();
    return isExecutableFile(whole) ? whole.size() : 0;
}

struct ProgramStart
{
    QString program;
    QString arguments;
};

ProgramStart splitProgram(const QString &commandLine)
{
    qsizetype start = 0;
    while (start < commandLine.size() && commandLine.at(start).isSpace())
        ++start;
    // The end is not trimmed: blanks inside an unclosed quote belong to the last argument.
    const QString line = commandLine.mid(start);
    ProgramWord word;
    if (const qsizetype length = unquotedProgramLength(line))
        word = {line.left(length), length};
    else
        word = programWord(line);
    return {word.program, line.mid(word.end)};
}

} // namespace

QString gameProgram(const QString &commandLine)
{
    return splitProgram(commandLine).program;
}

LaunchResult startGameProgram(const QString &commandLine)
{
    const ProgramStart start = splitProgram(commandLine);
    if (start.program.isEmpty())
        return LaunchResult::failure(QString(),
                                     commandLine.trimmed().isEmpty()
                                         ? QStringLiteral("empty command line")
                                         : QStringLiteral("no program in the command line"));
    return startDetachedProgram(start.program, splitWindowsArguments(start.arguments));
}

LaunchResult launchJoinCommand(const Game &game, const QString &additional, const QString &address)
{
    return startGameProgram(
        buildGameCommandLine(game.joinCommand, game.joinOptions, additional, address));
}

LaunchResult launchHostCommand(const Game &game, const QString &additional, const QString &address)
{
    return startGameProgram(
        buildGameCommandLine(game.hostCommand, game.hostOptions, additional, address));
}
