// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/GameSettings.h"

#include "core/settings/GameMerge.h"
#include "core/settings/IniFile.h"

namespace {

const QString programsSection = QStringLiteral("programs");
const QString joinCommandsSection = QStringLiteral("join-commands");
const QString hostCommandsSection = QStringLiteral("host-commands");
const QString joinOptionsSection = QStringLiteral("join-options");
const QString hostOptionsSection = QStringLiteral("host-options");

} // namespace

QList<Game> GameSettings::read(const IniFile &ini)
{
    // One game for each key of [programs], its values under the same key in the other sections.
    QList<Game> games;
    for (const QString &key : ini.readSection(programsSection)) {
        const auto value = [&](const QString &section) {
            return ini.readString(section, key, QString());
        };
        games.append(Game{value(programsSection), value(joinCommandsSection),
                          value(joinOptionsSection), value(hostCommandsSection),
                          value(hostOptionsSection)});
    }
    return games;
}

void GameSettings::load(const IniFile &ini)
{
    m_stored = read(ini);
    m_list.setGames(*m_stored);
}

QList<GameList::EditedGame> GameSettings::write(IniFile &ini) const
{
    const QList<GameList::EditedGame> games =
        m_stored ? mergeGames(*m_stored, m_list.sinceSet(), read(ini)) : m_list.editableCopy();
    QStringList keys;
    for (int i = 0; i < games.size(); ++i)
        keys.append(QString::number(i));
    const auto writeAll = [&](const QString &section, QString Game::*field) {
        // Keys 0 to n-1 and nothing else: a key left above them, or a stray one, would bring a
        // removed game back. A section that has just those keys is changed in place.
        if (ini.readSection(section) != keys)
            ini.deleteKeys(section);
        for (int i = 0; i < games.size(); ++i)
            ini.writeString(section, keys.at(i), games.at(i).game.*field);
    };
    writeAll(programsSection, &Game::name);
    writeAll(joinCommandsSection, &Game::joinCommand);
    writeAll(hostCommandsSection, &Game::hostCommand);
    writeAll(joinOptionsSection, &Game::joinOptions);
    writeAll(hostOptionsSection, &Game::hostOptions);
    return games;
}

void GameSettings::saved(const QList<GameList::EditedGame> &written)
{
    m_list.applyCopy(written);
    m_stored = m_list.games();
    m_list.rebase();
}
