#include "games/SettingsDlgUnit.h"

#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QStyle>

#include "games/GameLauncher.h"
#include "games/TSettingsModel.h"
#include "ui_SettingsDlgUnit.h"

namespace {

const QString programsName = QStringLiteral("Programs and Scripts");
const QString programsFilter = programsName + QStringLiteral(" (*)");
const QString allFilesFilter = QStringLiteral("All Files (*)");

bool isExecutableFile(const QFileInfo &file)
{
    return file.isFile() && file.isExecutable();
}

// Scripts are offered also without the execute bit; the icon then warns that they cannot run.
bool isProgramFile(const QFileInfo &file)
{
    static const QStringList scriptSuffixes = {
        QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("py"),
        QStringLiteral("pl"),  QStringLiteral("rb"),   QStringLiteral("exe"),
        QStringLiteral("com"), QStringLiteral("bat"),  QStringLiteral("cmd")};
    return isExecutableFile(file) ||
           (file.isFile() && scriptSuffixes.contains(file.suffix(), Qt::CaseInsensitive));
}

// Name filters are patterns, and most programs here have no extension: under the programs
// filter, this model lets only folders, executable files and scripts through.
class ProgramFilterModel final : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setProgramsOnly(bool programsOnly)
    {
        if (programsOnly == m_programsOnly)
            return;
        m_programsOnly = programsOnly;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!m_programsOnly || !files)
            return true;
        const QFileInfo file = files->fileInfo(files->index(row, 0, parent));
        return file.isDir() || isProgramFile(file);
    }

private:
    bool m_programsOnly = true;
};

// Whether the launcher finds a program to start in a command: an executable file, or a name
// on the search path.
bool commandRuns(const QString &command)
{
    const QString program = GameProgram(command);
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/')))
        return isExecutableFile(QFileInfo(program));
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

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
          ui->HostParamsEdit, ui->AddressEdit, ui->PasswordEdit}) {
        // A field must not cut a stored value (the default limit is 32767 characters), or an
        // Apply would shorten it in the file.
        edit->setMaxLength(std::numeric_limits<int>::max());
        connect(edit, &QLineEdit::textChanged, this, &TSettingsDlg::EditChange);
    }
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
    // The filter below needs Qt's own dialog; a native one would ignore it.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
    auto *programs = new ProgramFilterModel(OpenDialog1);
    OpenDialog1->setProxyModel(programs);
    OpenDialog1->setNameFilters({programsFilter, allFilesFilter});
    // The filter comes as shown, without its pattern.
    connect(OpenDialog1, &QFileDialog::filterSelected, programs, [programs](const QString &filter) {
        programs->setProgramsOnly(filter == programsName || filter == programsFilter);
    });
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

void TSettingsDlg::keyPressEvent(QKeyEvent *event)
{
    // A focused button takes Enter. The dialog has no default button, so Enter in a field
    // closes nothing; buttons are not auto-default either, which would make the first of them
    // the default one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            if (button->isEnabled())
                button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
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
    if (ui->TreeNT1->topLevelItemCount() == 0)
        return nullptr;
    // A removal only schedules the new layout; until it runs, the scroll position and the rows
    // under the top of the viewport are those of the old list.
    ui->TreeNT1->doItemsLayout();
    if (QTreeWidgetItem *top = ui->TreeNT1->itemAt(QPoint(0, 0)))
        return top;
    return ui->TreeNT1->topLevelItem(0);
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
    // Unless the user typed in it, the field holds the model's password, which may stand for a
    // stored one that could not be read and must be kept.
    if (ui->PasswordEdit->isModified())
        m_model.setBasestationPassword(ui->PasswordEdit->text());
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
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                           style()->standardIcon(QStyle::SP_FileIcon));
    if (!GameCommandUsable(command))
        return generic;
    // The whole command naming a program: that file's own icon.
    const QFileInfo file(command);
    if (isExecutableFile(file)) {
        const QIcon icon = QFileIconProvider().icon(file);
        return icon.isNull() ? generic : icon;
    }
    if (commandRuns(command))
        return generic;
    // Nothing this command names can run: it must not look like a working program.
    return QIcon::fromTheme(QStringLiteral("dialog-warning"),
                            style()->standardIcon(QStyle::SP_MessageBoxWarning));
}

int TSettingsDlg::AddGameIcon(const QIcon &icon)
{
    ImageList1.append(QIcon(icon.pixmap(16, 16)));
    return int(ImageList1.size() - 1);
}
