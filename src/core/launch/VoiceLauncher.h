// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/launch/LaunchResult.h"

// The voice client's argument text: "/join1 " + address + "/" + channel + " " + password,
// nothing quoted or trimmed. The channel "DEFAULT" (exactly) stands for the empty name.
QString voiceJoinArguments(const QString &address, const QString &channel, const QString &password);

// The channel name of a channel tree node: its text without the leading "/".
QString channelNameOfNode(const QString &nodeText);

// How the voice client is started: its program and the arguments that come before ours.
struct VoiceClientCommand
{
    QString program;
    QStringList arguments;
};

// The voice client. From the first quillet.desktop in the XDG applications folders
// (XDG_DATA_HOME, then XDG_DATA_DIRS) when that entry is usable: not hidden, its TryExec (if
// any) an installed program, its Exec valid by the desktop entry rules and naming an installed
// program. Its Exec gives the program and the program's own arguments (field codes expanded,
// no files or URLs). Else quillet on PATH, with no arguments. Empty when neither is usable.
std::optional<VoiceClientCommand> locateVoiceClient();

// Starts the voice client detached, never through a shell: its own arguments, then ours,
// split as the client's runtime splits a Windows command line (splitWindowsArguments).
// False, with the reason, when no client is found or it could not be started.
LaunchResult startVoiceClient(const QString &arguments);

LaunchResult joinVoiceChannel(const QString &address, const QString &channel,
                              const QString &password);
