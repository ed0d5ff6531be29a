// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>

#include "core/Result.h"
#include "core/settings/GameList.h"

class QFileDialog;
class QLineEdit;
class QTreeWidgetItem;
class Settings;

namespace Ui {
class SettingsDialog;
}

// Edits a copy of the main window's games, taken at each showing: "+", "-" and the game fields
// change the copy, and Apply (also under OK) applies it whole to the shared games, with the
// address and password, and saves. Cancel leaves what was not applied; what Apply did stays.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(Settings &model, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The game whose values the five game fields show and into which Apply writes; -1 for none.
    int currentGame() const { return m_currentGame; }

    void resetFields();
    void makeRoomForLabels();
    void showSelectedGame();
    void markChanged();
    void apply();
    void applyAndClose();
    void chooseJoinCommand();
    void chooseHostCommand();
    void addGame();
    void removeSelectedGame();

    void fillGameList(const QStringList &names);
    void loadGameFields(int index);
    void appendGameNamed(const QString &name);
    void removeGameAt(int index);
    void rebuildGameIcons();
    QIcon gameIcon(const QString &command) const;
    int addGameIcon(const QIcon &icon);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTreeWidgetItem *selectedNode() const;
    QTreeWidgetItem *topVisibleNode() const;
    void selectNode(QTreeWidgetItem *node);
    void chooseFileInto(QLineEdit *edit);
    QFileDialog *fileChooser();
    // Runs a save; a failure is shown in a message box and the dialog goes on.
    void showFailure(const Result<> &saved);

    Ui::SettingsDialog *ui;
    Settings &m_model;
    QList<GameList::EditedGame> m_games;
    // A game was removed here and no save has taken it out of the file yet (also after a Cancel
    // or a failed save): the next save empties the game sections before writing the games, so
    // that no key past the last game brings a removed one back.
    bool m_gameRemovalUnsaved = false;
    QFileDialog *m_fileChooser = nullptr;
    QList<QIcon> m_gameIcons;
    int m_currentGame = -1;
    // Set while the dialog itself changes the tree, whose selection signals are then no click.
    bool m_changingTree = false;
};
