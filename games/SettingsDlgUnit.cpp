#include "games/SettingsDlgUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusTipEvent>
#include <QStyle>

#include "games/TSettingsModel.h"
#include "ui_SettingsDlgUnit.h"

TSettingsDlg::TSettingsDlg(TSettingsModel &model, QWidget *parent)
    : QDialog(parent), ui(new Ui::SettingsDlg), m_model(model)
{
    ui->setupUi(this);
    // A screen reader names each control; the game fields have no label of their own.
    const std::pair<QWidget *, const char *> names[] = {
        {ui->TreeNT1, "Games"},
        {ui->GameNameEdit, "Game Name"},
        {ui->JoinCommandEdit, "Join Command"},
        {ui->JoinParamsEdit, "Join Parameters"},
        {ui->HostCommandEdit, "Host Command"},
        {ui->HostParamsEdit, "Host Parameters"},
        {ui->Button1, "Choose Join Command"},
        {ui->Button2, "Choose Host Command"},
        {ui->Button3, "Add New Game"},
        {ui->Button4, "Remove Selected Game"},
        {ui->AddressEdit, "Basestation Address:"},
        {ui->PasswordEdit, "Password"},
    };
    for (const auto &[control, name] : names)
        control->setAccessibleName(tr(name));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(443, 172);
    // The form's sizes fit a narrow sans of 8 points; without that font, take one of its width
    // rather than a wider default that would clip the labels.
    QFont narrow = font();
    narrow.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                        QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                        QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    setFont(narrow);
    // Labels take the size of their text in the font at hand; they keep their places.
    ui->Label1->adjustSize();
    ui->Label2->adjustSize();

    for (QLineEdit *edit :
         {ui->GameNameEdit, ui->JoinCommandEdit, ui->JoinParamsEdit, ui->HostCommandEdit,
          ui->HostParamsEdit, ui->AddressEdit, ui->PasswordEdit})
        connect(edit, &QLineEdit::textChanged, this, &TSettingsDlg::EditChange);
    // A selection moved by keyboard or mouse loads the fields just as a click does.
    connect(ui->TreeNT1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_changingTree)
            TreeNT1Click();
    });
    connect(ui->TreeNT1, &QTreeWidget::itemClicked, this, &TSettingsDlg::TreeNT1Click);
    connect(ui->OkBtn, &QPushButton::clicked, this, &TSettingsDlg::OkBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TSettingsDlg::reject);
    connect(ui->ApplyBtn, &QPushButton::clicked, this, &TSettingsDlg::ApplyBtnClick);
    connect(ui->Button1, &QPushButton::clicked, this, &TSettingsDlg::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TSettingsDlg::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TSettingsDlg::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TSettingsDlg::Button4Click);
    // The keyring may give the stored password's key after the dialog opened; a password the
    // user has begun to type stays.
    connect(&m_model, &TSettingsModel::passwordRead, this, [this] {
        if (ui->PasswordEdit->isModified())
            return;
        const QSignalBlocker noEdit(ui->PasswordEdit);
        ui->PasswordEdit->setText(m_model.BasestationPassword);
    });
}

TSettingsDlg::~TSettingsDlg()
{
    delete ui;
}

QFileDialog *TSettingsDlg::openDialog()
{
    // Made on first use: a file dialog starts a file system model, its watcher thread and the
    // MIME database, a large part of the program's start-up time and memory.
    if (OpenDialog1)
        return OpenDialog1;
    OpenDialog1 = new QFileDialog(this, QStringLiteral("Select File"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilters(
        {QStringLiteral("Applications and Bat Files (*.exe *.com *.bat *.sh *.AppImage)"),
         QStringLiteral("All Files (*)")});
    OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
    return OpenDialog1;
}

bool TSettingsDlg::event(QEvent *event)
{
    // The dialog is a window of its own: its hints go to the main window's status bar.
    if (event->type() == QEvent::StatusTip && parentWidget()) {
        QStatusTipEvent tip(static_cast<QStatusTipEvent *>(event)->tip());
        QCoreApplication::sendEvent(parentWidget()->window(), &tip);
        return true;
    }
    return QDialog::event(event);
}

void TSettingsDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

QTreeWidgetItem *TSettingsDlg::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = ui->TreeNT1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem *TSettingsDlg::topVisibleNode() const
{
    const int count = ui->TreeNT1->topLevelItemCount();
    if (count == 0)
        return nullptr;
    // The tree scrolls per item and has no child nodes: the scroll value is the top row.
    return ui->TreeNT1->topLevelItem(
        qBound(0, ui->TreeNT1->verticalScrollBar()->value(), count - 1));
}

void TSettingsDlg::selectNode(QTreeWidgetItem *node)
{
    const bool wasChanging = m_changingTree;
    m_changingTree = true;
    if (node) {
        ui->TreeNT1->setCurrentItem(node);
    } else {
        ui->TreeNT1->setCurrentItem(nullptr);
        ui->TreeNT1->clearSelection();
    }
    m_changingTree = wasChanging;
}

void TSettingsDlg::FormShow()
{
    m_changingTree = true;
    ui->TreeNT1->clear();
    FillGameTree(m_model.GameNames.stringList());
    ui->TreeNT1->scrollToTop();
    selectNode(topVisibleNode());
    m_changingTree = false;

    QTreeWidgetItem *node = selectedNode();
    CurrentGame = node ? ui->TreeNT1->indexOfTopLevelItem(node) : -1;
    LoadGameFields(m_model.gameCount() > 0 ? 0 : -1);
    ui->TreeNT1->setFocus();
}

void TSettingsDlg::TreeNT1Click()
{
    QTreeWidgetItem *node = selectedNode();
    CurrentGame = node ? ui->TreeNT1->indexOfTopLevelItem(node) : -1;
    LoadGameFields(CurrentGame);
}

void TSettingsDlg::FillGameTree(const QStringList &names)
{
    const bool wasChanging = m_changingTree;
    m_changingTree = true;
    ui->TreeNT1->setUpdatesEnabled(false);
    for (const QString &name : names) {
        auto *node = new QTreeWidgetItem(ui->TreeNT1, {name});
        node->setSizeHint(0, QSize(0, 16));
    }
    RebuildGameIcons();
    ui->TreeNT1->setUpdatesEnabled(true);
    m_changingTree = wasChanging;
}

void TSettingsDlg::LoadGameFields(int index)
{
    // With no game to show, the game fields are empty and cannot be edited.
    const bool valid = index >= 0 && index < m_model.gameCount();
    for (QWidget *field : std::initializer_list<QWidget *>{
             ui->GameNameEdit, ui->JoinCommandEdit, ui->JoinParamsEdit, ui->HostCommandEdit,
             ui->HostParamsEdit, ui->Button1, ui->Button2})
        field->setEnabled(valid);
    ui->GameNameEdit->setText(valid ? m_model.gameName(index) : QString());
    ui->JoinCommandEdit->setText(valid ? m_model.JoinCommands.value(index) : QString());
    ui->JoinParamsEdit->setText(valid ? m_model.JoinOptions.value(index) : QString());
    ui->HostCommandEdit->setText(valid ? m_model.HostCommands.value(index) : QString());
    ui->HostParamsEdit->setText(valid ? m_model.HostOptions.value(index) : QString());
    ui->AddressEdit->setText(m_model.BasestationAddress);
    ui->PasswordEdit->setText(m_model.BasestationPassword);
}

void TSettingsDlg::EditChange()
{
    ui->ApplyBtn->setEnabled(true);
}

void TSettingsDlg::ApplyBtnClick()
{
    if (CurrentGame >= 0 && CurrentGame < m_model.gameCount()) {
        m_model.setGame(CurrentGame, ui->GameNameEdit->text(), ui->JoinCommandEdit->text(),
                        ui->JoinParamsEdit->text(), ui->HostCommandEdit->text(),
                        ui->HostParamsEdit->text());
    }
    m_model.BasestationAddress = ui->AddressEdit->text();
    m_model.BasestationPassword = ui->PasswordEdit->text();
    if (m_model.gameCount() > 0) {
        if (QTreeWidgetItem *node = selectedNode())
            node->setText(0, ui->GameNameEdit->text());
    }
    ui->ApplyBtn->setEnabled(false);
    RebuildGameIcons();
    trySave([this] { m_model.SaveSettings(); });
}

void TSettingsDlg::OkBtnClick()
{
    setResult(QDialog::Accepted);
    ApplyBtnClick();
    accept();
}

void TSettingsDlg::Button1Click()
{
    chooseFileInto(ui->JoinCommandEdit);
}

void TSettingsDlg::Button2Click()
{
    chooseFileInto(ui->HostCommandEdit);
}

void TSettingsDlg::chooseFileInto(QLineEdit *edit)
{
    if (openDialog()->exec() == QDialog::Accepted) {
        const QString file = OpenDialog1->selectedFiles().value(0);
        if (!file.isEmpty()) {
            edit->setText(QDir::toNativeSeparators(file));
            OpenDialog1->selectFile(QString());
        }
    }
    OpenDialog1->setDirectory(QCoreApplication::applicationDirPath());
}

void TSettingsDlg::Button3Click()
{
    AddGame(QStringLiteral("NewCommand"));
}

void TSettingsDlg::Button4Click()
{
    RemoveGame(CurrentGame);
}

void TSettingsDlg::AddGame(const QString &name)
{
    m_changingTree = true;
    ui->TreeNT1->setUpdatesEnabled(false);
    auto *node = new QTreeWidgetItem(ui->TreeNT1, {name});
    node->setSizeHint(0, QSize(0, 16));
    m_model.appendGame(name);
    RebuildGameIcons();
    selectNode(node);
    ui->TreeNT1->setUpdatesEnabled(true);
    m_changingTree = false;
    TreeNT1Click();
}

void TSettingsDlg::RemoveGame(int index)
{
    if (index < 0 || index >= m_model.gameCount())
        return;

    m_changingTree = true;
    delete ui->TreeNT1->topLevelItem(index);
    selectNode(topVisibleNode());
    m_changingTree = false;
    m_model.removeGameAt(index);
    QTreeWidgetItem *node = selectedNode();
    CurrentGame = node ? ui->TreeNT1->indexOfTopLevelItem(node) : -1;
    LoadGameFields(CurrentGame);

    // Emptying the game sections and writing the remaining games is one atomic file write.
    RebuildGameIcons();
    QString error;
    try {
        m_model.rewriteGameSections();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    }
    selectNode(topVisibleNode());
    if (!error.isEmpty())
        QMessageBox::critical(this, QStringLiteral("TarnbyTool"), error);
}

void TSettingsDlg::trySave(const std::function<void()> &save)
{
    try {
        save();
    } catch (const std::exception &failure) {
        QMessageBox::critical(this, QStringLiteral("TarnbyTool"),
                              QString::fromUtf8(failure.what()));
    }
}

void TSettingsDlg::RebuildGameIcons()
{
    ImageList1.clear();
    for (int i = 0; i < m_model.JoinCommands.size(); ++i) {
        QTreeWidgetItem *node = ui->TreeNT1->topLevelItem(i);
        // A tree out of step with the list ends the rebuild; later nodes keep their icons.
        if (!node)
            break;
        const int image = AddGameIcon(ExtractGameIcon(m_model.JoinCommands.at(i)));
        node->setIcon(0, ImageList1.at(image));
    }
}

QIcon TSettingsDlg::ExtractGameIcon(const QString &command) const
{
    // The whole command is taken as a file name: one with arguments or quotes names no file.
    const QFileInfo file(command);
    if (!command.isEmpty() && file.isFile()) {
        const QIcon icon = QFileIconProvider().icon(file);
        if (!icon.isNull())
            return icon;
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                            style()->standardIcon(QStyle::SP_FileIcon));
}

int TSettingsDlg::AddGameIcon(const QIcon &icon)
{
    ImageList1.append(QIcon(icon.pixmap(16, 16)));
    return int(ImageList1.size() - 1);
}
