#include "gui/MainWindow.h"

#include <algorithm>

#include <QClipboard>
#include <QCloseEvent>
#include <QCollator>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QtConcurrent>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportWorker.h"
#include "core/launch/GameLauncher.h"
#include "core/launch/LaunchResult.h"
#include "core/launch/VoiceLauncher.h"
#include "gui/CreateChannelDialog.h"
#include "gui/DeferredIcon.h"
#include "gui/EventLoopSlice.h"
#include "gui/FindDialog.h"
#include "gui/LiveView.h"
#include "gui/SettingsDialog.h"
#include "gui/channeltree/ChannelTree.h"
#include "ui_MainWindow.h"

namespace {

const QString ReportExceeded = QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED");

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace

MainWindow::MainWindow(const SettingsFiles &settingsFiles, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow),
      m_settings(settingsFiles, Settings::defaultKeyFilePath(), Settings::Keyring::Desktop)
{
    // The form is laid out in pixels for an 11-pixel font; a larger desktop font would clip it.
    // Set before the form is built, so that its widgets are made with it rather than changed.
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    ui->setupUi(this);
    setWindowIcon(deferredIcon([] {
        return QIcon::fromTheme(QStringLiteral("org.tarnbytool.TarnbyTool"),
                                QIcon(QStringLiteral(":/icons/org.tarnbytool.TarnbyTool.svg")));
    }));

    for (QLineEdit *edit : {ui->callsignEdit, ui->memberAddressEdit, ui->memberPortEdit}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    ui->callsignEdit->setAccessibleName(ui->callsignLabel->text());
    ui->memberAddressEdit->setAccessibleName(ui->memberAddressLabel->text());
    ui->memberPortEdit->setAccessibleName(ui->memberPortLabel->text());
    ui->extraArgumentsEdit->setAccessibleName(ui->extraArgumentsLabel->text());
    ui->gameBox->setAccessibleName(tr("Game"));
    m_tree = std::make_unique<ChannelTree>(*ui->channelTree);

    // The report state is wider than the server info panel: it wraps, and the panel keeps room
    // below the label's place for every line of it.
    QLabel *reportState = ui->reportTruncatedLabel;
    QPalette statePalette = reportState->palette();
    statePalette.setColor(QPalette::WindowText, Qt::red);
    reportState->setPalette(statePalette);
    const int belowState =
        ui->serverInfoPanel->minimumHeight() - reportState->geometry().bottom() - 1;
    const QRect stateText = reportState->fontMetrics().boundingRect(
        QRect(0, 0, reportState->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, ReportExceeded);
    reportState->resize(reportState->width(), qMax(reportState->height(), stateText.height()));
    ui->serverInfoPanel->setFixedHeight(qMax(ui->serverInfoPanel->minimumHeight(),
                                             reportState->geometry().bottom() + 1 + belowState));

    // The status bar paints its message on one line, which cuts the two-line tree hint. A label
    // shows the message instead, wrapped, over the bar's own painting.
    const QString treeStatusTip = ui->channelTree->statusTip();
    m_statusText = new QLabel(ui->mainStatusBar);
    m_statusText->setObjectName(QStringLiteral("statusTextLabel"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setAutoFillBackground(true);
    // Where the bar itself would start its text.
    m_statusText->setContentsMargins(4, 0, 0, 0);
    m_statusText->setFixedHeight(
        m_statusText->fontMetrics()
            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, treeStatusTip)
            .height());
    ui->mainStatusBar->addPermanentWidget(m_statusText, 1);
    connect(ui->mainStatusBar, &QStatusBar::messageChanged, m_statusText, &QLabel::setText);

    m_channelMenu = new QMenu(this);
    m_channelMenu->setObjectName(QStringLiteral("channelMenu"));
    m_channelMenu->addAction(ui->joinAction);
    m_channelMenu->addSeparator();
    m_channelMenu->addAction(ui->createChannelAction);
    m_channelMenu->addSeparator();
    m_channelMenu->addAction(ui->expandAllAction);
    m_channelMenu->addAction(ui->collapseAllAction);

    connect(ui->exitAction, &QAction::triggered, this, &MainWindow::exit);
    connect(ui->findAction, &QAction::triggered, this, &MainWindow::find);
    connect(ui->optionsAction, &QAction::triggered, this, &MainWindow::editOptions);
    connect(ui->refreshAction, &QAction::triggered, this, &MainWindow::refresh);
    connect(ui->joinAction, &QAction::triggered, this, &MainWindow::joinSelectedChannel);
    connect(ui->createChannelAction, &QAction::triggered, this, &MainWindow::createChannel);
    connect(ui->expandAllAction, &QAction::triggered, m_tree.get(), &ChannelTree::expandAll);
    connect(ui->collapseAllAction, &QAction::triggered, m_tree.get(), &ChannelTree::collapseAll);
    connect(m_tree.get(), &ChannelTree::currentNodeChanged, this,
            &MainWindow::onCurrentNodeChanged);
    connect(m_tree.get(), &ChannelTree::menuRequested, m_channelMenu,
            [this](const QPoint &at) { m_channelMenu->popup(at); });
    connect(m_tree.get(), &ChannelTree::memberChosen, this, &MainWindow::lookUpSelectedMember);
    connect(m_tree.get(), &ChannelTree::blocksInserted, this, &MainWindow::showArrivedSummary);
    connect(m_tree.get(), &ChannelTree::sortingStarted, this,
            [this] { ui->mainStatusBar->showMessage(tr("Sorting...")); });
    connect(m_tree.get(), &ChannelTree::fillFinished, this, &MainWindow::finishRefresh);
    connect(ui->hostGameButton, &QPushButton::clicked, this, &MainWindow::hostGame);
    connect(ui->joinGameButton, &QPushButton::clicked, this, &MainWindow::joinGame);

    // The keyring may answer after the load: what it tells comes as the load's own problem does.
    connect(&m_settings, &Settings::passwordProblemChanged, this, &MainWindow::tellPasswordProblem);
    connect(&m_settings, &Settings::passwordNotice, this, [this](const QString &text) {
        m_waitingNotice = text;
        showWaitingNotice();
    });
    ui->gameBox->setModel(&m_settings.gameNames);
    connect(ui->gameBox, &QComboBox::currentIndexChanged, this, &MainWindow::chooseGame);
    // Connected after the box's own handlers, so these run once the box has made its choice.
    const QStringListModel *games = &m_settings.gameNames;
    const auto listChanging = [this] {
        m_gameListChanging = true;
    };
    connect(games, &QAbstractItemModel::rowsAboutToBeInserted, this, listChanging);
    connect(games, &QAbstractItemModel::rowsAboutToBeRemoved, this, listChanging);
    connect(games, &QAbstractItemModel::rowsAboutToBeMoved, this, listChanging);
    connect(games, &QAbstractItemModel::layoutAboutToBeChanged, this, listChanging);
    connect(games, &QAbstractItemModel::modelAboutToBeReset, this, listChanging);
    connect(games, &QAbstractItemModel::rowsInserted, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::rowsRemoved, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::rowsMoved, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::layoutChanged, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::modelReset, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::dataChanged, this, &MainWindow::updateGameButtons);
    initialize();

    addConveniences();
    m_live = new LiveView(*this, *m_tree, *ui->mainStatusBar, *ui->serverMenu, *m_channelMenu);
}

FindDialog *MainWindow::findDialog()
{
    if (!m_findDialog)
        m_findDialog = new FindDialog(this);
    return m_findDialog;
}

CreateChannelDialog *MainWindow::createChannelDialog()
{
    if (!m_createChannelDialog)
        m_createChannelDialog = new CreateChannelDialog(this);
    return m_createChannelDialog;
}

SettingsDialog *MainWindow::settingsDialog()
{
    if (!m_settingsDialog)
        m_settingsDialog = new SettingsDialog(m_settings, this);
    return m_settingsDialog;
}

MainWindow::~MainWindow()
{
    abandonWork();
    // The lookups' threads hold no reference to the window, but they are joined here so that
    // none outlives the window's end.
    for (QFutureWatcherBase *lookup :
         findChildren<QFutureWatcherBase *>(Qt::FindDirectChildrenOnly)) {
        lookup->disconnect(this);
        lookup->waitForFinished();
    }
    delete ui;
}

void MainWindow::initialize()
{
    m_hintAttached = true;
    m_firstShow = true;
    loadSettings();
}

void MainWindow::loadSettings()
{
    m_settings.load();
    ui->gameBox->setCurrentIndex(-1);
    tellPasswordProblem();
}

void MainWindow::tellPasswordProblem()
{
    // Told once, not at every load that finds the same problem.
    if (m_settings.passwordProblem() != m_toldPasswordProblem) {
        m_toldPasswordProblem = m_settings.passwordProblem();
        m_waitingNotice = m_toldPasswordProblem;
        showWaitingNotice();
    }
}

void MainWindow::showWaitingNotice()
{
    // A refresh, and the first one that is still to come, would cover it at once.
    if (m_waitingNotice.isEmpty() || m_firstShow || m_refreshing)
        return;
    ui->mainStatusBar->showMessage(m_waitingNotice);
    m_waitingNotice.clear();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        showFirstTime();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The program ends with its window: nothing more of a refresh or a lookup is shown, and
    // their threads stop waiting on the basestation.
    abandonWork();
    m_live->abandonUpdate();
    QMainWindow::closeEvent(event);
}

void MainWindow::abandonWork()
{
    ++m_lookupSerial;
    m_stopLookups->store(true);
    m_stopLookups = std::make_shared<std::atomic<bool>>(false);
    abandonRefresh();
}

void MainWindow::abandonRefresh()
{
    if (!m_refreshing)
        return;
    ++m_refreshSerial;
    m_worker.reset();
    m_tree->abandonFill();
    m_arrivedSummary.reset();
    m_refreshing = false;
    m_hintAttached = true;
    ui->refreshAction->setEnabled(true);
    ui->mainStatusBar->clearMessage();
}

void MainWindow::showFirstTime()
{
    if (!m_firstShow)
        return;
    m_firstShow = false;
    startRefresh(m_settings.basestationAddress);
}

bool MainWindow::event(QEvent *event)
{
    // DisplayHint: hints reach the status bar only while no refresh runs.
    if (event->type() == QEvent::StatusTip) {
        if (m_hintAttached)
            ui->mainStatusBar->showMessage(longHint(static_cast<QStatusTipEvent *>(event)->tip()));
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::startRefresh(const QString &address)
{
    abandonRefresh();
    // An automatic update being merged holds nodes that go now.
    m_live->abandonUpdate();
    m_tree->beginFill();

    m_reportComplete = false;
    m_refreshing = true;
    const quint64 refresh = ++m_refreshSerial;
    m_worker = std::make_unique<StatusReportWorker>(address, m_port);
    connect(m_worker.get(), &StatusReportWorker::channelArrived, this,
            [this, refresh](const ChannelBlock &block) { takeChannel(refresh, block); });
    connect(m_worker.get(), &StatusReportWorker::summaryArrived, this,
            [this, refresh](const ServerSummary &summary) { takeSummary(refresh, summary); });
    connect(m_worker.get(), &QThread::finished, this, [this, refresh] { workerFinished(refresh); });
    m_worker->start();

    ui->refreshAction->setEnabled(false);
    m_hintAttached = false;
    ui->mainStatusBar->showMessage(tr("Working, please wait..."));
}

void MainWindow::takeChannel(quint64 refresh, const ChannelBlock &block)
{
    if (refresh != m_refreshSerial)
        return;
    m_tree->addBlock(block);
}

void MainWindow::takeSummary(quint64 refresh, const ServerSummary &summary)
{
    if (refresh != m_refreshSerial)
        return;
    m_arrivedSummary = summary;
    // Shown once the channels that came before it are in the tree.
    if (!m_tree->hasBlocksWaiting())
        showArrivedSummary();
}

void MainWindow::workerFinished(quint64 refresh)
{
    if (refresh != m_refreshSerial)
        return;
    m_worker.reset();
    m_tree->endFill();
}

void MainWindow::showArrivedSummary()
{
    if (m_arrivedSummary) {
        showServerSummary(*m_arrivedSummary);
        m_arrivedSummary.reset();
    }
}

void MainWindow::showServerSummary(const ServerSummary &summary)
{
    m_reportComplete = summary.fetched;
    ui->channelCountLabel->setText(
        QStringLiteral("%1/%2").arg(summary.channelsSeen).arg(summary.channelCount));
    ui->memberCountLabel->setText(QString::number(summary.membersSeen));
    ui->serverNameLabel->setText(ChannelTree::textFromWire(summary.serverName));
    ui->serverAddressLabel->setText(summary.serverAddress);
    ui->reportTruncatedLabel->setText(summary.reportTruncated ? ReportExceeded
                                                              : QStringLiteral("FULL REPORT"));
}

void MainWindow::finishRefresh()
{
    m_refreshing = false;
    ui->mainStatusBar->clearMessage();
    showWaitingNotice();
    m_hintAttached = true;
    ui->refreshAction->setEnabled(true);
    m_live->refreshFinished(m_reportComplete);
    Q_EMIT refreshFinished();
}

void MainWindow::refresh()
{
    startRefresh(m_settings.basestationAddress);
}

void MainWindow::editOptions()
{
    if (settingsDialog()->exec() == QDialog::Accepted)
        loadSettings();
    // Apply may have changed the shown game's commands, which the list does not signal.
    updateGameButtons();
}

void MainWindow::exit()
{
    close();
}

void MainWindow::onCurrentNodeChanged()
{
    ++m_lookupSerial;
    clearMemberFields();
    ui->joinGameButton->setEnabled(false);
    ui->hostGameButton->setEnabled(false);
}

void MainWindow::clearMemberFields()
{
    ui->callsignEdit->clear();
    ui->memberAddressEdit->clear();
    ui->memberPortEdit->clear();
}

void MainWindow::lookUpSelectedMember()
{
    const std::optional<TreeNodeValue> node = m_tree->currentNode();
    if (!node || !node->isMember)
        return;
    clearMemberFields();
    ui->callsignEdit->setText(node->text);
    // A callsign longer than the field shows its start.
    ui->callsignEdit->setCursorPosition(0);

    const quint64 serial = ++m_lookupSerial;
    const QByteArray callsign = node->callsign;
    const QByteArray channel = node->channel;
    const QString address = m_settings.basestationAddress;
    const quint16 port = m_port;
    const std::shared_ptr<std::atomic<bool>> stop = m_stopLookups;
    auto *watcher = new QFutureWatcher<MemberAddress>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        showLookupResult(serial, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(lookupThreadPool(), [=] {
        return lookUpMemberAddress(callsign, address, channel, Protocol::TimeLimitMs, port,
                                   [stop] { return stop->load(); });
    }));
}

void MainWindow::showLookupResult(quint64 serial, const MemberAddress &info)
{
    // The member fields show one member: an answer for a member no longer selected is dropped.
    if (serial != m_lookupSerial)
        return;
    ui->memberAddressEdit->setText(info.address);
    ui->memberPortEdit->setText(QString::number(info.port));
    if (ui->gameBox->currentIndex() != -1)
        updateGameButtons();
    if (serial == m_copyAddressSerial)
        finishCopyAddress(info);
    if (serial == m_joinAfterLookup && ui->joinGameButton->isEnabled())
        ui->joinGameButton->click();
}

void MainWindow::find()
{
    if (findDialog()->exec() != QDialog::Accepted)
        return;
    const TreeSearch search = m_findDialog->search();
    const qsizetype count = selectMatches(search);
    m_lastSearch = search;
    m_findNextAction->setEnabled(true);
    m_findPreviousAction->setEnabled(true);
    ui->mainStatusBar->showMessage(search.resultText(count));
}

void MainWindow::selectMatchingNodes(const QString &text)
{
    selectMatches(TreeSearch{text});
}

qsizetype MainWindow::selectMatches(const TreeSearch &search)
{
    return m_tree->selectMatches(search);
}

void MainWindow::joinSelectedChannel()
{
    if (const std::optional<QString> channel = m_tree->selectCurrentChannel())
        joinChannel(channelNameOfNode(*channel));
}

void MainWindow::createChannel()
{
    if (createChannelDialog()->exec() == QDialog::Accepted)
        joinChannel(createChannelDialog()->channelName());
}

void MainWindow::joinChannel(const QString &channel)
{
    showLaunchFailure(
        joinVoiceChannel(m_settings.basestationAddress, channel, m_settings.basestationPassword),
        tr("the voice client"));
}

void MainWindow::chooseGame()
{
    if (!m_gameListChanging)
        m_chosenGame = m_settings.gameNames.index(ui->gameBox->currentIndex());
    updateGameButtons();
}

// After a change of the game list: the box shows the user's game at its new place, or no game
// when it is gone.
void MainWindow::followChosenGame()
{
    m_gameListChanging = false;
    ui->gameBox->setCurrentIndex(m_chosenGame.isValid() ? m_chosenGame.row() : -1);
    updateGameButtons();
}

// Host Game and Join Game follow the game the box shows. While no member address is known they
// keep their state, but never stay enabled for a command that the shown game lacks.
void MainWindow::updateGameButtons()
{
    const int game = ui->gameBox->currentIndex();
    if (const auto states = gameButtonStatesFor(m_settings, game, ui->memberAddressEdit->text())) {
        ui->joinGameButton->setEnabled(states->joinEnabled);
        ui->hostGameButton->setEnabled(states->hostEnabled);
        return;
    }
    if (!isGameCommandUsable(m_settings.joinCommands.value(game)))
        ui->joinGameButton->setEnabled(false);
    if (!isGameCommandUsable(m_settings.hostCommands.value(game)))
        ui->hostGameButton->setEnabled(false);
}

void MainWindow::hostGame()
{
    finishLaunch(launchHostCommand(m_settings, ui->gameBox->currentIndex(),
                                   ui->extraArgumentsEdit->text(), ui->memberAddressEdit->text()));
}

void MainWindow::joinGame()
{
    finishLaunch(launchJoinCommand(m_settings, ui->gameBox->currentIndex(),
                                   ui->extraArgumentsEdit->text(), ui->memberAddressEdit->text()));
}

void MainWindow::finishLaunch(const LaunchResult &result)
{
    if (result)
        showMinimized();
    else
        showLaunchFailure(result, ui->gameBox->currentText());
}

void MainWindow::addConveniences()
{
    addShortcuts();

    m_findNextAction = new QAction(tr("Find Next"), this);
    m_findNextAction->setObjectName(QStringLiteral("findNextAction"));
    m_findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    m_findNextAction->setStatusTip(tr("Select the next match of the last search"));
    m_findPreviousAction = new QAction(tr("Find Previous"), this);
    m_findPreviousAction->setObjectName(QStringLiteral("findPreviousAction"));
    m_findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    m_findPreviousAction->setStatusTip(tr("Select the previous match of the last search"));
    // Nothing to step through before the first search.
    m_findNextAction->setEnabled(false);
    m_findPreviousAction->setEnabled(false);
    const QList<QAction *> editActions = ui->editMenu->actions();
    QAction *afterFind = editActions.value(editActions.indexOf(ui->findAction) + 1);
    ui->editMenu->insertActions(afterFind,
                                {m_findNextAction, m_findPreviousAction, m_tree->filterAction()});
    connect(m_findNextAction, &QAction::triggered, this, &MainWindow::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &MainWindow::findPrevious);

    m_copySeparator = m_channelMenu->addSeparator();
    m_copyNameAction = m_channelMenu->addAction(tr("Copy Name"));
    m_copyNameAction->setObjectName(QStringLiteral("copyNameAction"));
    m_copyAddressAction = m_channelMenu->addAction(tr("Copy Address"));
    m_copyAddressAction->setObjectName(QStringLiteral("copyAddressAction"));
    connect(m_copyNameAction, &QAction::triggered, m_tree.get(), &ChannelTree::copyCurrentName);
    connect(m_copyAddressAction, &QAction::triggered, this, &MainWindow::copyMemberAddress);
    connect(m_channelMenu, &QMenu::aboutToShow, this, &MainWindow::updateNodeCommands);

    m_recentMenu = new QMenu(tr("Recent Basestations"), this);
    m_recentMenu->setObjectName(QStringLiteral("recentBasestationsMenu"));
    m_recentMenu->menuAction()->setStatusTip(tr("Use a basestation used before"));
    ui->serverMenu->addMenu(m_recentMenu);
    connect(ui->serverMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    connect(ui->refreshAction, &QAction::changed, this, &MainWindow::rebuildRecentMenu);
    rebuildRecentMenu();
}

void MainWindow::addShortcuts()
{
    // A disabled command ignores its key too: F5 does nothing during a refresh.
    ui->refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    ui->findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ui->optionsAction->setShortcuts(QKeySequence::Preferences);
    ui->exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainWindow::findNext()
{
    stepToMatch(true);
}

void MainWindow::findPrevious()
{
    stepToMatch(false);
}

void MainWindow::stepToMatch(bool forward)
{
    if (!m_lastSearch)
        return;
    m_tree->selectNextMatch(*m_lastSearch, forward);
    ui->mainStatusBar->showMessage(m_lastSearch->resultText(m_tree->countMatches(*m_lastSearch)));
}

void MainWindow::updateNodeCommands()
{
    const std::optional<TreeNodeValue> node = m_tree->currentNode();
    m_copySeparator->setVisible(node.has_value());
    m_copyNameAction->setVisible(node.has_value());
    m_copyAddressAction->setVisible(node && node->isMember);
}

void MainWindow::copyMemberAddress()
{
    const std::optional<TreeNodeValue> node = m_tree->currentNode();
    if (!node || !node->isMember)
        return;
    // The member fields belong to the current node: a selection change empties them.
    const QString address = ui->memberAddressEdit->text();
    if (!address.isEmpty() && address != QLatin1String("0.0.0.0")) {
        QGuiApplication::clipboard()->setText(address + QLatin1Char(':') +
                                              ui->memberPortEdit->text());
        return;
    }
    lookUpSelectedMember();
    m_copyAddressSerial = m_lookupSerial;
}

void MainWindow::finishCopyAddress(const MemberAddress &info)
{
    m_copyAddressSerial = 0;
    if (info.address.isEmpty() || info.address == QLatin1String("0.0.0.0")) {
        ui->mainStatusBar->showMessage(
            tr("Could not look up the address of %1").arg(ui->callsignEdit->text()));
        return;
    }
    QGuiApplication::clipboard()->setText(info.address + QLatin1Char(':') +
                                          QString::number(info.port));
}

void MainWindow::rebuildRecentMenu()
{
    m_recentMenu->clear();
    for (const QString &address : std::as_const(m_settings.recentBasestations)) {
        QAction *entry = m_recentMenu->addAction(
            QString(address).replace(QLatin1Char('&'), QLatin1String("&&")));
        connect(entry, &QAction::triggered, this,
                [this, address] { useRecentBasestation(address); });
    }
    // Choosing one refreshes, so it waits for a running refresh like Refresh does.
    m_recentMenu->menuAction()->setEnabled(!m_settings.recentBasestations.isEmpty() &&
                                           ui->refreshAction->isEnabled());
}

void MainWindow::useRecentBasestation(const QString &address)
{
    if (isRefreshing())
        return;
    m_settings.basestationAddress = address;
    if (const Result<> saved = m_settings.save(); !saved)
        QMessageBox::critical(this, QStringLiteral("TarnbyTool"), saved.error());
    startRefresh(address);
}

void MainWindow::showLaunchFailure(LaunchResult result, const QString &what)
{
    // No reason: nothing was tried (no game chosen), and nothing is said.
    if (result || result.reason.isEmpty())
        return;
    if (result.program.isEmpty())
        result.program = what;
    ui->mainStatusBar->showMessage(result.message());
}

bool MainWindow::showMember(const QByteArray &channel, const QByteArray &callsign)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return m_tree->selectMember(channel, callsign);
}

bool MainWindow::canJoinGame() const
{
    const int game = ui->gameBox->currentIndex();
    return game >= 0 && !m_settings.joinCommands.value(game).trimmed().isEmpty();
}

void MainWindow::joinCurrentMemberGame()
{
    lookUpSelectedMember();
    m_joinAfterLookup = m_lookupSerial;
}

void MainWindow::joinCurrentMemberChannel()
{
    joinSelectedChannel();
}
