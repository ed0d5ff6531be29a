// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/launch/LaunchResult.h"
#include "core/settings/Game.h"

// The command line of a game: the command, then the options and the additional parameters
// each after one blank (the line trimmed of codes 0 to 32 after each), then every "%1"
// replaced by the member's address. A command with nothing appended stays as stored.
QString buildGameCommandLine(const QString &command, const QString &options,
                             const QString &additional, const QString &address);

// A game offers a button for a command that is neither empty nor exactly "null". The one rule
// for whether a game can join: the Join Game button, and the watch notification's Join Game.
bool isGameCommandUsable(const QString &command);

struct GameButtonStates
{
    bool hostEnabled = false;
    bool joinEnabled = false;
};

// Whether address is a member's address at all: not empty, not exactly "0.0.0.0".
bool isMemberAddressKnown(const QString &address);
// The states of Host Game and Join Game for a game. Empty while no member address is known:
// the buttons then keep their state.
std::optional<GameButtonStates> gameButtonStatesFor(const Game &game, const QString &address);

// Starts the command line as a detached process, never through a shell. The stored lines are
// Windows command lines: the program is the first word (double quotes group it), or an
// unquoted path with blanks that names an executable file; the rest is split into arguments
// as the game's own runtime would split it on Windows (splitWindowsArguments). False, with
// the reason, when nothing was started (empty line, program missing or not executable).
LaunchResult startGameProgram(const QString &commandLine);
// The program startGameProgram takes from a command line, as written there; empty for none.
QString gameProgram(const QString &commandLine);

// Builds the game's join or host command line for the member's address and starts it.
LaunchResult launchJoinCommand(const Game &game, const QString &additional, const QString &address);
LaunchResult launchHostCommand(const Game &game, const QString &additional, const QString &address);
