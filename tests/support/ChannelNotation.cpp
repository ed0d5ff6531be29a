// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChannelNotation.h"

// Splits each text at its first colon, so "/Lobby:Ace,Jon" becomes channel /Lobby with members Ace
// and Jon; empty names between commas are dropped.
ChannelList channels(const QStringList &texts)
{
    ChannelList result;
    for (const QString &text : texts) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        ChannelEntry channel{text.left(colon).toUtf8(), {}};
        for (const QString &member :
             text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            channel.members.append(member.toUtf8());
        result.append(channel);
    }
    return result;
}
