// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>

#include "core/Result.h"
#include "core/settings/GameList.h"

class GameIconModel;
class QFileDialog;
class QLineEdit;
class Settings;

namespace Ui {
class SettingsDialog;
}

// Edits a copy of the main window's games, taken at each showing: "+", "-" and the game fields
// change the copy, and Apply (also under OK) applies it to the shared games, with the address
// and password, and saves; the list then shows the games as saved, with what another copy of
// the program saved meanwhile. Cancel leaves what was not applied; what Apply did stays.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(Settings &model, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The game whose values the five game fields show and into which Apply writes; -1 for none.
    int currentGame() const { return m_currentGame; }
    // The icon the list shows for a game with this join command.
    QIcon gameIcon(const QString &command) const;

    void resetFields();
    void makeRoomForLabels();
    void apply();
    void applyAndClose();
    void addGame();
    void removeSelectedGame();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showSelectedGame();
    void markChanged();
    void loadGameFields(int index);
    Game gameInFields() const;
    int selectedRow() const;
    int topVisibleRow() const;
    void selectRow(int row);
    void chooseFileInto(QLineEdit *edit);
    QFileDialog *fileChooser();

    Ui::SettingsDialog *ui;
    Settings &m_model;
    // The games as edited here; each row knows the shared list's row it came from.
    GameList m_games;
    GameIconModel *m_shownGames = nullptr;
    QFileDialog *m_fileChooser = nullptr;
    int m_currentGame = -1;
};
