#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>

#include <functional>

class QFileDialog;
class QLineEdit;
class QTreeWidgetItem;
class TSettingsModel;

namespace Ui {
class SettingsDlg;
}

// Edits the main window's settings model in place: "+" and "-" change it at once, Apply writes
// the fields into it; Apply, OK and "-" save it. Cancel undoes nothing done before it.
class TSettingsDlg final : public QDialog
{
    Q_OBJECT

public:
    explicit TSettingsDlg(TSettingsModel &model, QWidget *parent = nullptr);
    ~TSettingsDlg() override;

    // The game whose values the five game fields show and into which Apply writes; -1 for none.
    int currentGame() const { return CurrentGame; }

    void FormShow();
    void TreeNT1Click();
    void EditChange();
    void ApplyBtnClick();
    void OkBtnClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    void FillGameTree(const QStringList &names);
    void LoadGameFields(int index);
    void AddGame(const QString &name);
    void RemoveGame(int index);
    void RebuildGameIcons();
    QIcon ExtractGameIcon(const QString &command) const;
    int AddGameIcon(const QIcon &icon);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTreeWidgetItem *selectedNode() const;
    QTreeWidgetItem *topVisibleNode() const;
    void selectNode(QTreeWidgetItem *node);
    void chooseFileInto(QLineEdit *edit);
    QFileDialog *openDialog();
    // Runs a save; a failure is shown in a message box and the dialog goes on.
    void trySave(const std::function<void()> &save);

    Ui::SettingsDlg *ui;
    TSettingsModel &m_model;
    QFileDialog *OpenDialog1 = nullptr;
    QList<QIcon> ImageList1;
    int CurrentGame = -1;
    // Set while the dialog itself changes the tree, whose selection signals are then no click.
    bool m_changingTree = false;
};
