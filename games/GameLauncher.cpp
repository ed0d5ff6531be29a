/*
 * Builds the command line for joining or hosting a game and starts it as a detached program.
 * JoinGame and HostGame differ only in the pair of lists they hand to LaunchGame, which checks the
 * index, has the address filled in and passes the line to StartGameProgram to be split into
 * program and arguments. The button states come from the same command lists by the same index.
 * Nothing is kept between calls.
 */
#include "games/GameLauncher.h"

#include <QFileInfo>
#include <QProcess>

#include "games/TSettingsModel.h"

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

QString BuildGameCommandLine(const QString &command, const QString &options,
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

bool GameCommandUsable(const QString &command)
{
    return !command.isEmpty() && command != QLatin1String("null");
}

std::optional<GameButtonStates> GameButtonStatesFor(const QStringList &joinCommands,
                                                    const QStringList &hostCommands, int index,
                                                    const QString &address)
{
    if (address.isEmpty() || address == QLatin1String("0.0.0.0"))
        return std::nullopt;
    GameButtonStates states;
    // value() gives an empty string for an index outside the list, so that button is simply
    // disabled.
    states.joinEnabled = GameCommandUsable(joinCommands.value(index));
    states.hostEnabled = GameCommandUsable(hostCommands.value(index));
    return states;
}

std::optional<GameButtonStates> GameButtonStatesFor(const TSettingsModel &settings, int index,
                                                    const QString &address)
{
    return GameButtonStatesFor(settings.JoinCommands, settings.HostCommands, index, address);
}

namespace {

bool isExecutableFile(const QString &path)
{
    // Folders carry the execute bit too, so isFile() is what keeps one from passing as the
    // program.
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

// An unquoted program path with blanks, as the settings dialog's file chooser stores it: the
// shortest prefix of the line, cut at a blank, that names an executable file is the program.
// Empty when the first word is a program of its own or no prefix names one.
qsizetype unquotedProgramLength(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('"')))
        return 0;
    const QString first = QProcess::splitCommand(trimmed).value(0);
    if (!first.contains(QLatin1Char('/')) || isExecutableFile(first))
        return 0;
    // For "/opt/my game/run -w" the cuts give "/opt/my", then "/opt/my game/run"; if the second is
    // an executable file, the result is 16.
    for (qsizetype blank = trimmed.indexOf(QLatin1Char(' ')); blank >= 0;
         blank = trimmed.indexOf(QLatin1Char(' '), blank + 1)) {
        if (isExecutableFile(trimmed.left(blank)))
            return blank;
    }
    return isExecutableFile(trimmed) ? trimmed.size() : 0;
}

} // namespace

LaunchResult StartGameProgram(const QString &commandLine)
{
    const QString line = commandLine.trimmed();
    QStringList arguments;
    QString program;
    // The length also fits line, because both are trimmed alike. Zero leaves it to splitCommand to
    // find the program by its quoting rules.
    if (const qsizetype length = unquotedProgramLength(line)) {
        program = line.left(length);
        arguments = QProcess::splitCommand(line.mid(length));
    } else {
        arguments = QProcess::splitCommand(line);
        if (arguments.isEmpty())
            return LaunchResult::failure(QString(), QStringLiteral("empty command line"));
        program = arguments.takeFirst();
    }
    return StartDetachedProgram(program, arguments);
}

LaunchResult LaunchGame(const QStringList &commands, const QStringList &options, int index,
                        const QString &additional, const QString &address)
{
    // A bad index starts nothing and returns a default result. The options list may be shorter
    // than the commands: value() then gives no options.
    if (index < 0 || index >= commands.size())
        return {};
    return StartGameProgram(
        BuildGameCommandLine(commands.at(index), options.value(index), additional, address));
}

LaunchResult JoinGame(const TSettingsModel &settings, int index, const QString &additional,
                      const QString &address)
{
    return LaunchGame(settings.JoinCommands, settings.JoinOptions, index, additional, address);
}

LaunchResult HostGame(const TSettingsModel &settings, int index, const QString &additional,
                      const QString &address)
{
    return LaunchGame(settings.HostCommands, settings.HostOptions, index, additional, address);
}
