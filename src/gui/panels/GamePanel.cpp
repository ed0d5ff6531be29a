// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/panels/GamePanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/launch/GameLauncher.h"
#include "core/settings/GameList.h"

// Keeps the game box, its two buttons and the starting of games in step with a shared game list. A
// choice in the box goes through chooseGame, which remembers it in a persistent index. Before the
// list changes, m_listChanging goes up so that the box's own reaction is not taken for a choice;
// afterwards followChosenGame puts the remembered game back. Both paths end in updateButtons. A
// click starts the game with the texts of the two line edits, and finishLaunch reports the result
// by signal.
GamePanel::GamePanel(GameList &games, QComboBox &gameBox, QPushButton &joinButton,
                     QPushButton &hostButton, const QLineEdit &memberAddress,
                     const QLineEdit &extraArguments, QObject *parent)
    : QObject(parent), m_games(games), m_gameBox(gameBox), m_joinButton(joinButton),
      m_hostButton(hostButton), m_memberAddress(memberAddress), m_extraArguments(extraArguments)
{
    m_gameBox.setAccessibleName(tr("Game"));
    // The box may select a row by itself here; chooseGame is not connected yet, so that is not
    // remembered as the user's choice.
    m_gameBox.setModel(&m_games);
    connect(&m_gameBox, &QComboBox::currentIndexChanged, this, &GamePanel::chooseGame);
    // Connected after the box's own handlers, so these run once the box has made its choice.
    const auto listChanging = [this] {
        m_listChanging = true;
    };
    connect(&m_games, &QAbstractItemModel::rowsAboutToBeInserted, this, listChanging);
    connect(&m_games, &QAbstractItemModel::rowsAboutToBeRemoved, this, listChanging);
    connect(&m_games, &QAbstractItemModel::rowsAboutToBeMoved, this, listChanging);
    connect(&m_games, &QAbstractItemModel::layoutAboutToBeChanged, this, listChanging);
    connect(&m_games, &QAbstractItemModel::modelAboutToBeReset, this, listChanging);
    connect(&m_games, &QAbstractItemModel::rowsInserted, this, &GamePanel::followChosenGame);
    connect(&m_games, &QAbstractItemModel::rowsRemoved, this, &GamePanel::followChosenGame);
    connect(&m_games, &QAbstractItemModel::rowsMoved, this, &GamePanel::followChosenGame);
    connect(&m_games, &QAbstractItemModel::layoutChanged, this, &GamePanel::followChosenGame);
    connect(&m_games, &QAbstractItemModel::modelReset, this, &GamePanel::followChosenGame);
    // Rows stay where they are, so the choice stands; only an edited command can change what the
    // buttons allow.
    connect(&m_games, &QAbstractItemModel::dataChanged, this, &GamePanel::updateButtons);
    connect(&m_joinButton, &QPushButton::clicked, this, &GamePanel::joinGame);
    connect(&m_hostButton, &QPushButton::clicked, this, &GamePanel::hostGame);
}

Game GamePanel::chosenGame() const
{
    return m_games.at(m_gameBox.currentIndex());
}

bool GamePanel::canJoinGame() const
{
    return m_gameBox.currentIndex() >= 0 && isGameCommandUsable(chosenGame().joinCommand);
}

void GamePanel::chooseNoGame()
{
    // The change reaches chooseGame through the box's signal, which forgets the remembered game,
    // so a later list change does not bring it back.
    m_gameBox.setCurrentIndex(-1);
}

void GamePanel::disableButtons()
{
    m_joinButton.setEnabled(false);
    m_hostButton.setEnabled(false);
}

void GamePanel::chooseGame()
{
    if (!m_listChanging)
        m_chosenGame = m_games.index(m_gameBox.currentIndex());
    updateButtons();
}

// After a change of the game list: the box shows the user's game at its new place, or no game
// when it is gone.
void GamePanel::followChosenGame()
{
    // Lowered before the box is set, so that the chooseGame this sets off stores the index again.
    m_listChanging = false;
    // With row 2 chosen and row 0 removed, the persistent index has moved to row 1, and the box is
    // set to 1.
    m_gameBox.setCurrentIndex(m_chosenGame.isValid() ? m_chosenGame.row() : -1);
    // Called directly as well, since the box sends no signal when its row number stays the same.
    updateButtons();
}

void GamePanel::updateButtons()
{
    const Game game = chosenGame();
    if (const auto states = gameButtonStatesFor(game, m_memberAddress.text())) {
        m_joinButton.setEnabled(states->joinEnabled);
        m_hostButton.setEnabled(states->hostEnabled);
        return;
    }
    // Without states a button is only switched off from here on; one that is off stays off even if
    // its command is usable.
    if (!isGameCommandUsable(game.joinCommand))
        m_joinButton.setEnabled(false);
    if (!isGameCommandUsable(game.hostCommand))
        m_hostButton.setEnabled(false);
}

void GamePanel::memberAddressArrived()
{
    if (m_gameBox.currentIndex() != -1)
        updateButtons();
}

void GamePanel::joinGame()
{
    if (m_gameBox.currentIndex() < 0) {
        Q_EMIT launchFailed(tr("Could not join the game: no game is chosen"));
        return;
    }
    const Game game = chosenGame();
    // The index was tested above, so an unusable join command is the only reason left for this to
    // fail.
    if (!canJoinGame()) {
        Q_EMIT launchFailed(tr("Could not start %1: it has no join command").arg(game.name));
        return;
    }
    if (!isMemberAddressKnown(m_memberAddress.text())) {
        Q_EMIT launchFailed(
            tr("Could not start %1: the member's address is not known").arg(game.name));
        return;
    }
    finishLaunch(launchJoinCommand(game, m_extraArguments.text(), m_memberAddress.text()), game);
}

void GamePanel::hostGame()
{
    // No game chosen: nothing was tried, and nothing is said.
    if (m_gameBox.currentIndex() < 0)
        return;
    const Game game = chosenGame();
    finishLaunch(launchHostCommand(game, m_extraArguments.text(), m_memberAddress.text()), game);
}

void GamePanel::finishLaunch(LaunchResult result, const Game &game)
{
    if (result) {
        Q_EMIT gameStarted();
        return;
    }
    if (result.program.isEmpty())
        result.program = game.name;
    Q_EMIT launchFailed(result.message());
}
