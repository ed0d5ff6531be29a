#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>

#include "core/Result.h"

class QFileDialog;
class QLineEdit;
class QTreeWidgetItem;
class Settings;

namespace Ui {
class SettingsDialog;
}

// Edits the main window's settings model in place: "+" and "-" change it at once, Apply writes
// the fields into it; Apply, OK and "-" save it. Cancel undoes nothing done before it.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(Settings &model, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // The game whose values the five game fields show and into which Apply writes; -1 for none.
    int currentGame() const { return m_currentGame; }

    void resetFields();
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
    QFileDialog *m_fileChooser = nullptr;
    QList<QIcon> m_gameIcons;
    int m_currentGame = -1;
    // Set while the dialog itself changes the tree, whose selection signals are then no click.
    bool m_changingTree = false;
};
