// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/settings/SettingsDialog.h"

#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStatusTipEvent>

#include "core/launch/ProgramCheck.h"
#include "core/settings/Settings.h"
#include "gui/panels/SaveFailure.h"
#include "gui/settings/GameIconModel.h"
#include "ui_SettingsDialog.h"

namespace {

const QString programsName = QStringLiteral("Programs and Scripts");
const QString programsFilter = programsName + QStringLiteral(" (*)");
const QString allFilesFilter = QStringLiteral("All Files (*)");

// Scripts are offered also without the execute bit; the icon then warns that they cannot run.
bool isProgramFile(const QFileInfo &file)
{
    static const QStringList scriptSuffixes = {
        QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("py"),
        QStringLiteral("pl"),  QStringLiteral("rb"),   QStringLiteral("exe"),
        QStringLiteral("com"), QStringLiteral("bat"),  QStringLiteral("cmd")};
    return isExecutableFile(file.filePath()) ||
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
    m_shownGames = new GameIconModel(*style(), this);
    m_shownGames->setSourceModel(&m_games);
    ui->gameList->setModel(m_shownGames);
    // A selection moved by keyboard or mouse, or by the dialog itself, loads the fields of the
    // game it lands on.
    connect(ui->gameList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SettingsDialog::showSelectedGame);
    connect(ui->gameList, &QAbstractItemView::clicked, this, &SettingsDialog::showSelectedGame);
    connect(ui->okButton, &QPushButton::clicked, this, &SettingsDialog::applyAndClose);
    connect(ui->cancelButton, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(ui->applyButton, &QPushButton::clicked, this, &SettingsDialog::apply);
    connect(ui->chooseJoinCommandButton, &QPushButton::clicked, this,
            [this] { chooseFileInto(ui->joinCommandEdit); });
    connect(ui->chooseHostCommandButton, &QPushButton::clicked, this,
            [this] { chooseFileInto(ui->hostCommandEdit); });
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

int SettingsDialog::selectedRow() const
{
    const QModelIndexList selected = ui->gameList->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int SettingsDialog::topVisibleRow() const
{
    if (m_games.size() == 0)
        return -1;
    // A removal only schedules the new layout; until it runs, the scroll position and the rows
    // under the top of the viewport are those of the old list.
    ui->gameList->doItemsLayout();
    const QModelIndex top = ui->gameList->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

void SettingsDialog::selectRow(int row)
{
    const QModelIndex index = m_shownGames->index(row, 0);
    if (index.isValid()) {
        ui->gameList->setCurrentIndex(index);
    } else {
        ui->gameList->setCurrentIndex({});
        ui->gameList->clearSelection();
    }
    showSelectedGame();
}

void SettingsDialog::resetFields()
{
    m_games.setGames(m_model.games().games());
    ui->gameList->scrollToTop();
    selectRow(topVisibleRow());
    ui->gameList->setFocus();
}

void SettingsDialog::showSelectedGame()
{
    m_currentGame = selectedRow();
    loadGameFields(m_currentGame);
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
    const Game game = m_games.at(index);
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

Game SettingsDialog::gameInFields() const
{
    return Game{ui->gameNameEdit->text(), ui->joinCommandEdit->text(), ui->joinOptionsEdit->text(),
                ui->hostCommandEdit->text(), ui->hostOptionsEdit->text()};
}

void SettingsDialog::apply()
{
    if (m_currentGame >= 0 && m_currentGame < m_games.size())
        m_games.replace(m_currentGame, gameInFields());
    m_model.setBasestationAddress(ui->addressEdit->text());
    // Unless the user typed in it, the field holds the model's password, which may stand for a
    // stored one that could not be read and must be kept.
    if (ui->passwordEdit->isModified())
        m_model.setBasestationPassword(ui->passwordEdit->text());
    m_model.games().applyCopy(m_games.sinceSet());
    // The shown game, followed through the save's merge with what another copy saved.
    const QPersistentModelIndex current = m_model.games().index(m_currentGame);
    const Result<> saved = m_model.save();
    m_games.setGames(m_model.games().games());
    selectRow(current.isValid() ? current.row() : topVisibleRow());
    // What the fields show now is applied.
    ui->applyButton->setEnabled(false);
    tellSaveFailure(this, saved);
}

void SettingsDialog::applyAndClose()
{
    setResult(QDialog::Accepted);
    apply();
    accept();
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
    m_games.append(Game{QStringLiteral("NewCommand"), {}, {}, {}, {}});
    selectRow(m_games.size() - 1);
}

void SettingsDialog::removeSelectedGame()
{
    if (m_currentGame < 0 || m_currentGame >= m_games.size())
        return;
    m_games.removeAt(m_currentGame);
    selectRow(topVisibleRow());
}

QIcon SettingsDialog::gameIcon(const QString &command) const
{
    return m_shownGames->iconFor(command);
}
