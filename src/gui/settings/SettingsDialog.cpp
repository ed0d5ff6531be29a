// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/settings/SettingsDialog.h"

#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QStyle>

#include "core/launch/GameLauncher.h"
#include "core/settings/Settings.h"
#include "ui_SettingsDialog.h"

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
    const QString program = gameProgram(command);
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/')))
        return isExecutableFile(QFileInfo(program));
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

SettingsDialog::SettingsDialog(Settings &model, QWidget *parent)
    : QDialog(parent), ui(new Ui::SettingsDialog), m_model(model)
{
    ui->setupUi(this);
    // A screen reader names each control; the game fields have no label of their own.
    const std::pair<QWidget *, const char *> names[] = {
        {ui->gameList, "Games"},
        {ui->gameNameEdit, "Game Name"},
        {ui->joinCommandEdit, "Join Command"},
        {ui->joinOptionsEdit, "Join Parameters"},
        {ui->hostCommandEdit, "Host Command"},
        {ui->hostOptionsEdit, "Host Parameters"},
        {ui->chooseJoinCommandButton, "Choose Join Command"},
        {ui->chooseHostCommandButton, "Choose Host Command"},
        {ui->addGameButton, "Add New Game"},
        {ui->removeGameButton, "Remove Selected Game"},
        {ui->addressEdit, "Basestation Address:"},
        {ui->passwordEdit, "Password"},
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
    ui->addressLabel->adjustSize();
    ui->passwordLabel->adjustSize();
    makeRoomForLabels();

    for (QLineEdit *edit :
         {ui->gameNameEdit, ui->joinCommandEdit, ui->joinOptionsEdit, ui->hostCommandEdit,
          ui->hostOptionsEdit, ui->addressEdit, ui->passwordEdit}) {
        // A field must not cut a stored value (the default limit is 32767 characters), or an
        // Apply would shorten it in the file.
        edit->setMaxLength(std::numeric_limits<int>::max());
        connect(edit, &QLineEdit::textChanged, this, &SettingsDialog::markChanged);
    }
    // A selection moved by keyboard or mouse loads the fields just as a click does.
    connect(ui->gameList, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!m_changingTree)
            showSelectedGame();
    });
    connect(ui->gameList, &QTreeWidget::itemClicked, this, &SettingsDialog::showSelectedGame);
    connect(ui->okButton, &QPushButton::clicked, this, &SettingsDialog::applyAndClose);
    connect(ui->cancelButton, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(ui->applyButton, &QPushButton::clicked, this, &SettingsDialog::apply);
    connect(ui->chooseJoinCommandButton, &QPushButton::clicked, this,
            &SettingsDialog::chooseJoinCommand);
    connect(ui->chooseHostCommandButton, &QPushButton::clicked, this,
            &SettingsDialog::chooseHostCommand);
    connect(ui->addGameButton, &QPushButton::clicked, this, &SettingsDialog::addGame);
    connect(ui->removeGameButton, &QPushButton::clicked, this, &SettingsDialog::removeSelectedGame);
    // The keyring may give the stored password's key after the dialog opened; a password the
    // user has begun to type stays.
    connect(&m_model, &Settings::passwordRead, this, [this] {
        if (ui->passwordEdit->isModified())
            return;
        const QSignalBlocker noEdit(ui->passwordEdit);
        ui->passwordEdit->setText(m_model.basestationPassword());
    });
}

// A label wider than its place (a font wider than the form's, a larger text size) pushes the
// rest of its row right, and the dialog grows by as much: nothing is cut or covered. Where the
// text fits, the dialog keeps its size.
void SettingsDialog::makeRoomForLabels()
{
    constexpr int gap = 4;
    int grown = 0;
    const std::pair<QLabel *, QWidget *> row[] = {{ui->addressLabel, ui->addressEdit},
                                                  {ui->passwordLabel, ui->passwordEdit}};
    for (const auto &[label, field] : row) {
        label->move(label->x() + grown, label->y());
        field->move(field->x() + grown, field->y());
        if (const int missing = label->x() + label->width() + gap - field->x(); missing > 0) {
            field->move(field->x() + missing, field->y());
            grown += missing;
        }
    }
    if (grown == 0)
        return;
    for (QPushButton *button : {ui->okButton, ui->cancelButton, ui->applyButton})
        button->move(button->x() + grown, button->y());
    ui->gameFrame->resize(ui->gameFrame->width() + grown, ui->gameFrame->height());
    setFixedSize(width() + grown, height());
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

QFileDialog *SettingsDialog::fileChooser()
{
    // Made on first use: a file dialog starts a file system model, its watcher thread and the
    // MIME database, a large part of the program's start-up time and memory.
    if (m_fileChooser)
        return m_fileChooser;
    m_fileChooser = new QFileDialog(this, QStringLiteral("Select File"));
    m_fileChooser->setObjectName(QStringLiteral("fileChooser"));
    m_fileChooser->setAcceptMode(QFileDialog::AcceptOpen);
    m_fileChooser->setFileMode(QFileDialog::ExistingFile);
    // The filter below needs Qt's own dialog; a native one would ignore it.
    m_fileChooser->setOption(QFileDialog::DontUseNativeDialog);
    m_fileChooser->setOption(QFileDialog::HideNameFilterDetails);
    auto *programs = new ProgramFilterModel(m_fileChooser);
    m_fileChooser->setProxyModel(programs);
    m_fileChooser->setNameFilters({programsFilter, allFilesFilter});
    // The filter comes as shown, without its pattern.
    connect(m_fileChooser, &QFileDialog::filterSelected, programs,
            [programs](const QString &filter) {
                programs->setProgramsOnly(filter == programsName || filter == programsFilter);
            });
    m_fileChooser->setDirectory(QCoreApplication::applicationDirPath());
    return m_fileChooser;
}

bool SettingsDialog::event(QEvent *event)
{
    // The dialog is a window of its own: its hints go to the main window's status bar.
    if (event->type() == QEvent::StatusTip && parentWidget()) {
        QStatusTipEvent tip(static_cast<QStatusTipEvent *>(event)->tip());
        QCoreApplication::sendEvent(parentWidget()->window(), &tip);
        return true;
    }
    return QDialog::event(event);
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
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

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        resetFields();
}

QTreeWidgetItem *SettingsDialog::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = ui->gameList->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem *SettingsDialog::topVisibleNode() const
{
    if (ui->gameList->topLevelItemCount() == 0)
        return nullptr;
    // A removal only schedules the new layout; until it runs, the scroll position and the rows
    // under the top of the viewport are those of the old list.
    ui->gameList->doItemsLayout();
    if (QTreeWidgetItem *top = ui->gameList->itemAt(QPoint(0, 0)))
        return top;
    return ui->gameList->topLevelItem(0);
}

void SettingsDialog::selectNode(QTreeWidgetItem *node)
{
    const bool wasChanging = m_changingTree;
    m_changingTree = true;
    if (node) {
        ui->gameList->setCurrentItem(node);
    } else {
        ui->gameList->setCurrentItem(nullptr);
        ui->gameList->clearSelection();
    }
    m_changingTree = wasChanging;
}

void SettingsDialog::resetFields()
{
    m_changingTree = true;
    ui->gameList->clear();
    m_games = m_model.games().editableCopy();
    fillGameList(m_model.games().column(&Game::name));
    ui->gameList->scrollToTop();
    selectNode(topVisibleNode());
    m_changingTree = false;

    QTreeWidgetItem *node = selectedNode();
    m_currentGame = node ? ui->gameList->indexOfTopLevelItem(node) : -1;
    loadGameFields(m_games.isEmpty() ? -1 : 0);
    ui->gameList->setFocus();
}

void SettingsDialog::showSelectedGame()
{
    QTreeWidgetItem *node = selectedNode();
    m_currentGame = node ? ui->gameList->indexOfTopLevelItem(node) : -1;
    loadGameFields(m_currentGame);
}

void SettingsDialog::fillGameList(const QStringList &names)
{
    const bool wasChanging = m_changingTree;
    m_changingTree = true;
    ui->gameList->setUpdatesEnabled(false);
    for (const QString &name : names) {
        auto *node = new QTreeWidgetItem(ui->gameList, {name});
        node->setSizeHint(0, QSize(0, 16));
    }
    rebuildGameIcons();
    ui->gameList->setUpdatesEnabled(true);
    m_changingTree = wasChanging;
}

void SettingsDialog::loadGameFields(int index)
{
    // With no game to show, the game fields are empty and cannot be edited.
    const bool valid = index >= 0 && index < m_games.size();
    for (QWidget *field : std::initializer_list<QWidget *>{
             ui->gameNameEdit, ui->joinCommandEdit, ui->joinOptionsEdit, ui->hostCommandEdit,
             ui->hostOptionsEdit, ui->chooseJoinCommandButton, ui->chooseHostCommandButton})
        field->setEnabled(valid);
    // A row that holds no game gives empty fields.
    const Game game = m_games.value(index).game;
    ui->gameNameEdit->setText(game.name);
    ui->joinCommandEdit->setText(game.joinCommand);
    ui->joinOptionsEdit->setText(game.joinOptions);
    ui->hostCommandEdit->setText(game.hostCommand);
    ui->hostOptionsEdit->setText(game.hostOptions);
    ui->addressEdit->setText(m_model.basestationAddress());
    ui->passwordEdit->setText(m_model.basestationPassword());
}

void SettingsDialog::markChanged()
{
    ui->applyButton->setEnabled(true);
}

void SettingsDialog::apply()
{
    if (m_currentGame >= 0 && m_currentGame < m_games.size()) {
        m_games[m_currentGame].game =
            Game{ui->gameNameEdit->text(), ui->joinCommandEdit->text(), ui->joinOptionsEdit->text(),
                 ui->hostCommandEdit->text(), ui->hostOptionsEdit->text()};
    }
    m_model.setBasestationAddress(ui->addressEdit->text());
    // Unless the user typed in it, the field holds the model's password, which may stand for a
    // stored one that could not be read and must be kept.
    if (ui->passwordEdit->isModified())
        m_model.setBasestationPassword(ui->passwordEdit->text());
    if (!m_games.isEmpty()) {
        if (QTreeWidgetItem *node = selectedNode())
            node->setText(0, ui->gameNameEdit->text());
    }
    ui->applyButton->setEnabled(false);
    rebuildGameIcons();
    m_model.games().applyCopy(m_games);
    // The shared list now holds these games at these rows.
    m_games = m_model.games().editableCopy();
    const Result<> saved = m_gameRemovalUnsaved ? m_model.rewriteGameSections() : m_model.save();
    if (saved)
        m_gameRemovalUnsaved = false;
    showFailure(saved);
}

void SettingsDialog::applyAndClose()
{
    setResult(QDialog::Accepted);
    apply();
    accept();
}

void SettingsDialog::chooseJoinCommand()
{
    chooseFileInto(ui->joinCommandEdit);
}

void SettingsDialog::chooseHostCommand()
{
    chooseFileInto(ui->hostCommandEdit);
}

void SettingsDialog::chooseFileInto(QLineEdit *edit)
{
    if (fileChooser()->exec() == QDialog::Accepted) {
        const QString file = m_fileChooser->selectedFiles().value(0);
        if (!file.isEmpty()) {
            edit->setText(QDir::toNativeSeparators(file));
            m_fileChooser->selectFile(QString());
        }
    }
    m_fileChooser->setDirectory(QCoreApplication::applicationDirPath());
}

void SettingsDialog::addGame()
{
    appendGameNamed(QStringLiteral("NewCommand"));
}

void SettingsDialog::removeSelectedGame()
{
    removeGameAt(m_currentGame);
}

void SettingsDialog::appendGameNamed(const QString &name)
{
    m_changingTree = true;
    ui->gameList->setUpdatesEnabled(false);
    auto *node = new QTreeWidgetItem(ui->gameList, {name});
    node->setSizeHint(0, QSize(0, 16));
    m_games.append(GameList::EditedGame{Game{name, {}, {}, {}, {}}, -1});
    rebuildGameIcons();
    selectNode(node);
    ui->gameList->setUpdatesEnabled(true);
    m_changingTree = false;
    showSelectedGame();
}

void SettingsDialog::removeGameAt(int index)
{
    if (index < 0 || index >= m_games.size())
        return;

    m_changingTree = true;
    delete ui->gameList->topLevelItem(index);
    selectNode(topVisibleNode());
    m_changingTree = false;
    m_games.removeAt(index);
    m_gameRemovalUnsaved = true;
    QTreeWidgetItem *node = selectedNode();
    m_currentGame = node ? ui->gameList->indexOfTopLevelItem(node) : -1;
    loadGameFields(m_currentGame);
    rebuildGameIcons();
}

void SettingsDialog::showFailure(const Result<> &saved)
{
    if (!saved)
        QMessageBox::critical(this, QStringLiteral("TarnbyTool"), saved.error());
}

void SettingsDialog::rebuildGameIcons()
{
    m_gameIcons.clear();
    for (int i = 0; i < m_games.size(); ++i) {
        QTreeWidgetItem *node = ui->gameList->topLevelItem(i);
        // A tree out of step with the list ends the rebuild; later nodes keep their icons.
        if (!node)
            break;
        const int image = addGameIcon(gameIcon(m_games.at(i).game.joinCommand));
        node->setIcon(0, m_gameIcons.at(image));
    }
}

QIcon SettingsDialog::gameIcon(const QString &command) const
{
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                           style()->standardIcon(QStyle::SP_FileIcon));
    if (!isGameCommandUsable(command))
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

int SettingsDialog::addGameIcon(const QIcon &icon)
{
    m_gameIcons.append(QIcon(icon.pixmap(16, 16)));
    return int(m_gameIcons.size() - 1);
}
