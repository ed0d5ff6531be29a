#pragma once

#include <QString>

#include "games/LaunchResult.h"

// The voice client's argument text: "/join1 " + address + "/" + channel + " " + password,
// nothing quoted or trimmed. The channel "DEFAULT" (exactly) stands for the empty name.
QString JoinVoiceArguments(const QString &address, const QString &channel, const QString &password);

// The channel name of a channel tree node: its text without the leading "/".
QString ChannelNameOfNode(const QString &nodeText);

// The voice client's executable: from the first quillet.desktop in the XDG applications
// folders (XDG_DATA_HOME, then XDG_DATA_DIRS), its TryExec or else the program of its Exec;
// else quillet on PATH. Empty when none of them names an executable file.
QString LocateVoiceClient();

// Starts the voice client detached, never through a shell, with the arguments split as a
// command line (blanks separate words, double quotes group them). False, with the reason,
// when no client is found or it could not be started.
LaunchResult StartVoiceClient(const QString &arguments);

LaunchResult JoinVoiceChannel(const QString &address, const QString &channel,
                              const QString &password);
