// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class GameList;
class QComboBox;
class QLineEdit;
class QPushButton;
struct Game;
struct LaunchResult;

// The main window's game box with Host Game and Join Game: which game is chosen, whether it can
// join or host the member shown, and starting it. The box shows the user's game list; the member
// fields (address, additional parameters) belong to the member panel and are only read here.
class GamePanel final : public QObject
{
    Q_OBJECT

public:
    GamePanel(GameList &games, QComboBox &gameBox, QPushButton &joinButton, QPushButton &hostButton,
              const QLineEdit &memberAddress, const QLineEdit &extraArguments,
              QObject *parent = nullptr);

    // The one rule for Join Game, asked by the button and by the watch notification: a game is
    // chosen and its join command can start.
    bool canJoinGame() const;

    // No game chosen, as after a load.
    void chooseNoGame();
    // Both buttons off, as while no member is shown.
    void disableButtons();
    // The buttons follow the chosen game and the member's address; while no address is known
    // they keep their state, but never stay on for a command the game lacks.
    void updateButtons();
    // After a member lookup: the buttons follow, when a game is chosen.
    void memberAddressArrived();

    // Start the chosen game for the member shown. Join Game says in launchFailed why it cannot
    // start, whoever asked.
    void joinGame();
    void hostGame();

Q_SIGNALS:
    void gameStarted();
    void launchFailed(const QString &message);

private:
    // Tells that the game started, or why it did not, naming the game when the program is unknown.
    void finishLaunch(LaunchResult result, const Game &game);
    Game chosenGame() const;
    void chooseGame();
    void followChosenGame();

    GameList &m_games;
    QComboBox &m_gameBox;
    QPushButton &m_joinButton;
    QPushButton &m_hostButton;
    const QLineEdit &m_memberAddress;
    const QLineEdit &m_extraArguments;
    // The game the box shows by the user's choice. The box shares the game list, and Qt would
    // pick a neighbour by itself when the shown game is removed.
    QPersistentModelIndex m_chosenGame;
    bool m_listChanging = false;
};
