// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTimer>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/WireText.h"
#include "core/history/HistoryStore.h"
#include "core/launch/LaunchResult.h"
#include "core/launch/VoiceLauncher.h"
#include "core/text/OutsideText.h"
#include "gui/activity/ActivityPart.h"
#include "gui/channeltree/ChannelTree.h"
#include "gui/channeltree/FindDialog.h"
#include "gui/desktop/DeferredIcon.h"
#include "gui/desktop/SystemTray.h"
#include "gui/help/HelpMenu.h"
#include "gui/live/AutoRefresh.h"
#include "gui/live/MemberLookups.h"
#include "gui/live/ReportRefresh.h"
#include "gui/live/WatchList.h"
#include "gui/panels/CreateChannelDialog.h"
#include "gui/panels/GamePanel.h"
#include "gui/panels/MemberPanel.h"
#include "gui/panels/SaveFailure.h"
#include "gui/panels/ServerInfoPanel.h"
#include "gui/panels/StatusMessages.h"
#include "gui/radar/RadarPart.h"
#include "gui/settings/SettingsDialog.h"
#include "ui_MainWindow.h"

namespace {

// Gives what follows the first bar, or the whole hint when there is none: "Refresh|Ask again"
// gives "Ask again", and "Refresh" stays "Refresh". Later bars stay in the text.
QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace

// The parts are made in the order in which they need each other: the tree before the refresh that
// fills it, the game panel before initialize(), which resets it, and both refreshers before
// addCompanionParts(), which connects to them. Moving a step up would use a pointer that is still
// null.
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
    const QIcon programIcon = deferredIcon([] {
        // The desktop theme's icon is preferred; the built-in one is the fallback when the theme
        // has none.
        return QIcon::fromTheme(QStringLiteral("org.tarnbytool.tarnbytool"),
                                QIcon(QStringLiteral(":/icons/org.tarnbytool.tarnbytool.svg")));
    });
    // The application's icon too: the notifications' fallback tray icon and every other window
    // of ours take it.
    QApplication::setWindowIcon(programIcon);
    setWindowIcon(programIcon);

    m_memberPanel = new MemberPanel(*ui->memberPanelFrame);
    m_lookups = new MemberLookups(this);
    connect(m_lookups, &MemberLookups::answered, this, &MainWindow::showLookupResult);
    // The edit field has no text of its own to announce, so a screen reader is given its label's.
    ui->extraArgumentsEdit->setAccessibleName(ui->extraArgumentsLabel->text());
    m_tree = std::make_unique<ChannelTree>(*ui->channelTree);

    m_serverInfo = new ServerInfoPanel(*ui->serverInfoPanel);

    m_messages = new StatusMessages(*ui->mainStatusBar, ui->channelTree->statusTip(), this);

    // addConveniences() appends the copy commands to this menu later, and the watch list is handed
    // it after that, so the order of construction also shapes the menu.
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
    // Then::Show fills the member fields and stops there; the other values make showLookupResult()
    // go on to copy the address or join the game.
    connect(m_tree.get(), &ChannelTree::memberChosen, this,
            [this] { lookUpSelectedMember(MemberLookups::Then::Show); });
    connect(m_tree.get(), &ChannelTree::sortingStarted, this,
            [this] { m_messages->showProgress(tr("Sorting...")); });
    m_refresh = new ReportRefresh(*m_tree, this);
    connect(m_refresh, &ReportRefresh::summaryArrived, m_serverInfo, &ServerInfoPanel::showSummary);
    connect(m_refresh, &ReportRefresh::finished, this, &MainWindow::finishRefresh);

    // The keyring may answer after the load: what it tells comes as the load's own problem does.
    connect(&m_settings, &Settings::passwordProblemChanged, this, &MainWindow::tellPasswordProblem);
    // Connected before initialize() loads the settings, so that a notice sent during the load is
    // not missed.
    connect(&m_settings, &Settings::passwordNotice, m_messages, &StatusMessages::show);
    m_gamePanel =
        new GamePanel(m_settings.games(), *ui->gameBox, *ui->joinGameButton, *ui->hostGameButton,
                      *ui->memberAddressEdit, *ui->extraArgumentsEdit, this);
    connect(m_gamePanel, &GamePanel::gameStarted, this, &QWidget::showMinimized);
    connect(m_gamePanel, &GamePanel::launchFailed, m_messages, &StatusMessages::show);
    initialize();

    // Has to follow the load, because it fills the recent basestations menu from the settings at
    // once.
    addConveniences();
    m_autoRefresh = new AutoRefresh(m_settings, *m_tree, *m_messages, *this, *ui->serverMenu);
    connect(m_autoRefresh, &AutoRefresh::summaryArrived, m_serverInfo,
            &ServerInfoPanel::showSummary);
    connect(m_autoRefresh, &AutoRefresh::reportApplied, this, &MainWindow::reportReceived);
    m_watchList = new WatchList(m_settings.files(), *m_tree, *m_messages, *this, *m_channelMenu);
    // Passed as a function, so the answer is the one that holds when it is asked; the chosen game
    // can change while the window is open.
    m_watchList->setJoinGameOffered([this] { return canJoinGame(); });
    connect(m_autoRefresh, &AutoRefresh::reportDiffed, m_watchList, &WatchList::takeDiff);
    connect(m_watchList, &WatchList::showMemberAsked, this, &MainWindow::showMember);
    connect(m_watchList, &WatchList::joinGameAsked, this,
            [this](const QByteArray &channel, const QByteArray &callsign) {
                // The lookup works on the tree's current node. If the member is no longer in the
                // tree, going on could join the game of whoever else is selected.
                if (showMember(channel, callsign))
                    lookUpSelectedMember(MemberLookups::Then::JoinGame);
            });
    connect(m_watchList, &WatchList::joinChannelAsked, this,
            [this](const QByteArray &channel, const QByteArray &callsign) {
                // Same rule as above: joining acts on the current node, so it needs the member to
                // have been found and selected first.
                if (showMember(channel, callsign))
                    joinSelectedChannel();
            });
    addCompanionParts();
}

// Runs last in the constructor. The tray needs the activity part's action, and the radar's
// connections need the tray and both refreshers, so the order here matters as well.
void MainWindow::addCompanionParts()
{
    m_activity = new ActivityPart(*this, m_settings.files(), *ui->serverMenu, *m_messages,
                                  [this] { return m_settings.basestationAddress(); });
    connect(this, &MainWindow::reportReceived, m_activity, &ActivityPart::record);
    m_tray = new SystemTray(*this, m_settings.files(), *ui->fileMenu, ui->exitAction,
                            ui->refreshAction, m_activity->activityAction());
    connect(m_tray, &SystemTray::saveFailed, this,
            [this](const QString &message) { tellSaveFailure(this, message); });
    m_radar = new RadarPart(*this, m_settings.files(), *ui->serverMenu, *ui->mainMenuBar, [this] {
        // The last value tells whether there is a basestation at all: an address of blanks alone
        // is trimmed to nothing and gives false. The port is the one the refresh uses, not a part
        // of the address text.
        return FavouriteEndpoint{m_settings.basestationAddress().trimmed(), m_refresh->port(),
                                 !m_settings.basestationAddress().trimmed().isEmpty()};
    });
    connect(m_refresh, &ReportRefresh::summaryArrived, m_radar, &RadarPart::takeSummary);
    connect(m_autoRefresh, &AutoRefresh::summaryArrived, m_radar, &RadarPart::takeSummary);
    connect(this, &MainWindow::reportReceived, m_radar, &RadarPart::takeReport);
    connect(m_radar, &RadarPart::notice, m_messages, &StatusMessages::show);
    connect(m_radar, &RadarPart::showRequested, this, [this](const FavouriteEndpoint &endpoint) {
        // useRecentBasestation() would refuse during a refresh too, but by then the port would
        // have been changed under the running refresh, whose failure text names that port.
        if (isRefreshing())
            return;
        // Set before the address is chosen, because choosing it starts the refresh at once.
        setBasestationPort(endpoint.port);
        useRecentBasestation(endpoint.host);
    });
    m_radar->setJoinGameOffered([this] { return canJoinGame(); });
    connect(m_radar, &RadarPart::showMemberRequested, this, &MainWindow::showFavouriteMember);
    connect(m_radar, &RadarPart::whereaboutsChanged, m_tray, &SystemTray::setWhereabouts);
    // The signal tells of changes from now on; the present state has to be handed over once by
    // hand.
    m_tray->setWhereabouts(m_radar->whereabouts());
    // The favourites come first in the tray's menu, each opening its basestation.
    QMenu *trayMenu = m_tray->menu();
    // On an empty menu value(0) gives a null action, and inserting before null appends, so this
    // works in both cases.
    trayMenu->insertMenu(trayMenu->actions().value(0), m_radar->favouritesMenu());
    // Hidden in the tray, the window goes on updating itself.
    m_autoRefresh->setRunningHidden([this] { return m_tray->isHidden(); });
    // Shared by both refreshers, so the tray shows the latest summary whichever of them brought
    // it. The server name arrives as wire bytes and is turned into text first.
    const auto tellTray = [this](const ServerSummary &summary) {
        m_tray->setStatus(ChannelTree::textFromWire(summary.serverName), summary.membersSeen);
    };
    connect(m_refresh, &ReportRefresh::summaryArrived, m_tray, tellTray);
    connect(m_autoRefresh, &AutoRefresh::summaryArrived, m_tray, tellTray);
    const SettingsFiles &files = m_settings.files();
    m_help = new HelpMenu(*this, *ui->mainMenuBar,
                          KeptFiles{files.readPath(), files.savePath,
                                    Settings::defaultKeyFilePath(), HistoryStore::defaultPath()});
}

// Made once, then kept as a child of the window. find() relies on getting the same dialog back: it
// reads the search from m_findDialog after this call has run the dialog.
FindDialog *MainWindow::findDialog()
{
    if (!m_findDialog)
        m_findDialog = new FindDialog(this);
    return m_findDialog;
}

// createChannel() calls this twice, first to run the dialog and then to read the name typed into
// it, so both calls must give the same object.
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

// Work is ended first, since abandonRefresh() still uses the form's actions. Deleting ui frees the
// form's struct of pointers, not the widgets: those are children of the window and go in the base
// class's destructor, after m_tree has gone as a member.
MainWindow::~MainWindow()
{
    abandonWork();
    delete ui;
}

void MainWindow::initialize()
{
    m_firstShow = true;
    loadSettings();
}

// Can be called again after start-up. A file problem is told at each load that meets one, while a
// password problem is told when it differs from the last one told.
void MainWindow::loadSettings()
{
    m_settings.load();
    m_gamePanel->chooseNoGame();
    if (!m_settings.fileProblem().isEmpty())
        m_messages->show(m_settings.fileProblem());
    tellPasswordProblem();
}

void MainWindow::tellPasswordProblem()
{
    // Told once, not at every load that finds the same problem.
    if (m_settings.passwordProblem() != m_toldPasswordProblem) {
        // An emptied problem counts as a change too and is remembered, so the same problem is told
        // again if it returns after having been solved.
        m_toldPasswordProblem = m_settings.passwordProblem();
        m_messages->show(m_toldPasswordProblem);
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; they do not count as the program showing its window.
    if (!event->spontaneous())
        showFirstTime();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The program ends with its window: nothing more of a refresh or a lookup is shown, and
    // their threads stop waiting on the basestation.
    abandonWork();
    // Needed beside abandonWork(), which ends lookups and the refresh the window started but does
    // not touch an automatic update.
    m_autoRefresh->abandonUpdate();
    QMainWindow::closeEvent(event);
}

void MainWindow::abandonWork()
{
    m_lookups->stopAll();
    abandonRefresh();
}

// Puts back what startRefresh() changed, the disabled command and the progress text. With no
// refresh running it does nothing, so callers need not check first.
void MainWindow::abandonRefresh()
{
    if (!m_refresh->isRunning())
        return;
    m_refresh->abandon();
    ui->refreshAction->setEnabled(true);
    m_messages->endProgress();
}

void MainWindow::showFirstTime()
{
    // A window hidden in the tray and shown again gets another show event; the flag keeps that
    // from starting a second first refresh.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    startRefresh(m_settings.basestationAddress());
    // A panel that starts later than the program makes the tray available then. Until a second
    // after the first paint the tray is asked only when needed: start-up does not wait for the
    // session bus.
    QTimer::singleShot(1000, this, [this] { m_tray->followTray(QDBusConnection::sessionBus()); });
}

bool MainWindow::event(QEvent *event)
{
    // The hint of what the pointer rests on, when nothing else is to be said.
    if (event->type() == QEvent::StatusTip) {
        m_messages->showHint(longHint(static_cast<QStatusTipEvent *>(event)->tip()));
        // Handled here and not passed on: QMainWindow would otherwise write the whole tip, bar
        // included, into the status bar itself.
        return true;
    }
    return QMainWindow::event(event);
}

// Abandoning comes first because it enables the Refresh command and ends the progress text; done
// later, it would undo both. The address is not stored here: useRecentBasestation() puts it in the
// settings before calling this.
void MainWindow::startRefresh(const QString &address)
{
    abandonRefresh();
    // An automatic update being merged holds nodes that go now.
    m_autoRefresh->refreshStarted();
    m_refresh->start(address);
    // This also sends the action's changed signal, which runs rebuildRecentMenu() and so disables
    // the recent basestations until the refresh has ended.
    ui->refreshAction->setEnabled(false);
    m_messages->showProgress(tr("Working, please wait..."));
}

void MainWindow::finishRefresh(const QString &address, bool complete, const QString &failure)
{
    // Told with what waited for the refresh to end, not in its place.
    if (!failure.isEmpty())
        m_messages->show(noAnswerText(address, m_refresh->port(), failure));
    m_messages->endProgress();
    ui->refreshAction->setEnabled(true);
    // The automatic refresh learns of the end before reportReceived() goes out. An incomplete
    // report is passed on to it as such, but is not sent to the history and the radar.
    m_autoRefresh->refreshFinished(address, complete);
    if (complete)
        Q_EMIT reportReceived(address, m_tree->channels());
    // Sent last, and after a failed or incomplete refresh too, so that a waiting
    // showFavouriteMember() makes its selection and drops its one-time connection in every case.
    Q_EMIT refreshFinished();
}

void MainWindow::refresh()
{
    startRefresh(m_settings.basestationAddress());
}

// Cancel keeps the chosen game, but the buttons are still updated at the end, since Apply may have
// been pressed before Cancel.
void MainWindow::editOptions()
{
    // Each Apply saved and took what other copies saved: the settings are the file's already,
    // and OK starts afresh with no game chosen, as a load does.
    if (settingsDialog()->exec() == QDialog::Accepted) {
        m_gamePanel->chooseNoGame();
        tellPasswordProblem();
    }
    // Apply may have changed the shown game's commands, which the list does not signal.
    m_gamePanel->updateButtons();
}

void MainWindow::exit()
{
    // Through the tray part, which lets the window close rather than hide.
    m_tray->exitProgram();
}

void MainWindow::onCurrentNodeChanged()
{
    // The tree's signal is connected early in the constructor, well before the activity part is
    // made, so a selection change may find it null.
    if (m_activity) {
        const std::optional<TreeNodeValue> node = m_tree->currentNode();
        // A channel or no selection at all gives an empty name, which replaces the member set
        // before.
        m_activity->setSelectedMember(node && node->isMember ? node->text : QString());
    }
    // The lookup, the fields and the game buttons all belong to the member just left, so they are
    // dropped together. An address left in the panel would be taken by copyMemberAddress() for the
    // newly selected member's.
    m_lookups->forget();
    m_memberPanel->clear();
    m_gamePanel->disableButtons();
}

// Starts a lookup and returns; the answer reaches showLookupResult() with the same value of then,
// which says what to do next. With a channel or nothing selected, nothing happens.
void MainWindow::lookUpSelectedMember(MemberLookups::Then then)
{
    const std::optional<TreeNodeValue> node = m_tree->currentNode();
    if (!node || !node->isMember)
        return;
    m_memberPanel->showMember(node->text);
    m_lookups->lookUp(m_settings.basestationAddress(), m_refresh->port(), node->channel,
                      node->callsign, then);
}

// The panel takes the answer first, because finishCopyAddress() reads the address from there. A
// failed lookup goes through the same steps, so a wanted copy ends in a message instead of
// silence.
void MainWindow::showLookupResult(const MemberAddress &info, MemberLookups::Then then)
{
    m_memberPanel->showAddress(info);
    if (!info.failure.isEmpty())
        m_messages->show(
            noAnswerText(m_settings.basestationAddress(), m_refresh->port(), info.failure));
    m_gamePanel->memberAddressArrived();
    if (then == MemberLookups::Then::CopyAddress)
        finishCopyAddress();
    if (then == MemberLookups::Then::JoinGame)
        m_gamePanel->joinGame();
}

// Cancelling leaves the last search as it was, so Find Next and Find Previous go on with it. A
// search without matches is kept as well: a later report may bring some.
void MainWindow::find()
{
    if (findDialog()->exec() != QDialog::Accepted)
        return;
    const TreeSearch search = m_findDialog->search();
    const qsizetype count = selectMatches(search);
    m_lastSearch = search;
    m_findNextAction->setEnabled(true);
    m_findPreviousAction->setEnabled(true);
    m_messages->show(search.resultText(count));
}

void MainWindow::selectMatchingNodes(const QString &text)
{
    selectMatches(TreeSearch{text});
}

qsizetype MainWindow::selectMatches(const TreeSearch &search)
{
    return m_tree->selectMatches(search);
}

// Without a channel to select, nothing is joined. The node's text is not used as it stands:
// channelNameOfNode() makes the channel's name from it.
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

// A successful start says nothing. On failure, the text given here names the program if the result
// does not name one.
void MainWindow::joinChannel(const QString &channel)
{
    showLaunchFailure(joinVoiceChannel(m_settings.basestationAddress(), channel,
                                       m_settings.basestationPassword()),
                      tr("the voice client"));
}

void MainWindow::addConveniences()
{
    addShortcuts();

    m_findNextAction = new QAction(tr("Find &Next"), this);
    m_findNextAction->setObjectName(QStringLiteral("findNextAction"));
    m_findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    m_findNextAction->setStatusTip(tr("Select the next match of the last search"));
    m_findPreviousAction = new QAction(tr("Find &Previous"), this);
    m_findPreviousAction->setObjectName(QStringLiteral("findPreviousAction"));
    m_findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    m_findPreviousAction->setStatusTip(tr("Select the previous match of the last search"));
    // Nothing to step through before the first search.
    m_findNextAction->setEnabled(false);
    m_findPreviousAction->setEnabled(false);
    const QList<QAction *> editActions = ui->editMenu->actions();
    // The new commands go right after Find. In a menu of Find and Options, Find has index 0 and
    // Options becomes the action to insert before. If Find is last, value() gives null and the
    // commands are appended.
    QAction *afterFind = editActions.value(editActions.indexOf(ui->findAction) + 1);
    ui->editMenu->insertActions(afterFind,
                                {m_findNextAction, m_findPreviousAction, m_tree->filterAction()});
    connect(m_findNextAction, &QAction::triggered, this, &MainWindow::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &MainWindow::findPrevious);

    // Kept so that updateNodeCommands() can hide it along with the copy commands; the menu would
    // otherwise show a line with nothing to divide.
    m_copySeparator = m_channelMenu->addSeparator();
    m_copyNameAction = m_channelMenu->addAction(tr("Copy &Name"));
    m_copyNameAction->setObjectName(QStringLiteral("copyNameAction"));
    m_copyAddressAction = m_channelMenu->addAction(tr("Copy &Address"));
    m_copyAddressAction->setObjectName(QStringLiteral("copyAddressAction"));
    connect(m_copyNameAction, &QAction::triggered, m_tree.get(), &ChannelTree::copyCurrentName);
    connect(m_copyAddressAction, &QAction::triggered, this, &MainWindow::copyMemberAddress);
    connect(m_channelMenu, &QMenu::aboutToShow, this, &MainWindow::updateNodeCommands);

    m_recentMenu = new QMenu(tr("Recent &Basestations"), this);
    m_recentMenu->setObjectName(QStringLiteral("recentBasestationsMenu"));
    m_recentMenu->menuAction()->setStatusTip(tr("Use a basestation used before"));
    ui->serverMenu->addMenu(m_recentMenu);
    // Rebuilt each time the Server menu opens, to show the settings as they are then. The action's
    // changed signal covers a refresh that starts or ends while the menu is open. Rebuilding does
    // not alter the Refresh action, so the two cannot set each other off.
    connect(ui->serverMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    connect(ui->refreshAction, &QAction::changed, this, &MainWindow::rebuildRecentMenu);
    rebuildRecentMenu();
}

void MainWindow::addShortcuts()
{
    // A disabled command ignores its key too: F5 does nothing during a refresh.
    ui->refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    ui->findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Takes the platform's standard keys for preferences, which may be none.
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
    // Empty until a first search has been accepted.
    if (!m_lastSearch)
        return;
    m_tree->selectNextMatch(*m_lastSearch, forward);
    // Counted anew at each step, because the tree may have been refreshed since the search was
    // made.
    m_messages->show(m_lastSearch->resultText(m_tree->countMatches(*m_lastSearch)));
}

void MainWindow::updateNodeCommands()
{
    const std::optional<TreeNodeValue> node = m_tree->currentNode();
    m_copySeparator->setVisible(node.has_value());
    m_copyNameAction->setVisible(node.has_value());
    // A channel has a name to copy but no address, so it gets the first command without the
    // second.
    m_copyAddressAction->setVisible(node && node->isMember);
}

// An address already in the panel is copied at once. Otherwise the clipboard is filled later, when
// the answer comes back through showLookupResult() to finishCopyAddress().
void MainWindow::copyMemberAddress()
{
    const std::optional<TreeNodeValue> node = m_tree->currentNode();
    if (!node || !node->isMember)
        return;
    // The member fields belong to the current node: a selection change empties them.
    if (const std::optional<QString> address = m_memberPanel->foundAddress())
        QGuiApplication::clipboard()->setText(*address);
    else
        lookUpSelectedMember(MemberLookups::Then::CopyAddress);
}

// Runs after a lookup has answered and does not start another one: a member without an address
// would otherwise be looked up over and over.
void MainWindow::finishCopyAddress()
{
    if (const std::optional<QString> address = m_memberPanel->foundAddress())
        QGuiApplication::clipboard()->setText(*address);
    else
        m_messages->show(tr("Could not look up the address of %1")
                             .arg(OutsideText::isolated(m_memberPanel->callsign())));
}

void MainWindow::rebuildRecentMenu()
{
    // Also deletes the entries the menu made, and their connections with them, so nothing piles up
    // over the rebuilds.
    m_recentMenu->clear();
    const QStringList recent = m_settings.recentBasestations();
    int number = 0;
    // An ampersand in an address is doubled, since a menu takes a single one as a key mark: "a&b"
    // becomes "a&&b" and is shown as "a&b". The address is added after arg() has run, so a percent
    // sign in it is left alone.
    for (const QString &address : recent) {
        // Numbered, so that each has its key: "&1 127.0.0.1".
        QAction *entry = m_recentMenu->addAction(
            QStringLiteral("&%1 ").arg(++number) +
            QString(address).replace(QLatin1Char('&'), QLatin1String("&&")));
        // The address is captured by value, because the list the loop walks is gone by the time
        // the entry is chosen.
        connect(entry, &QAction::triggered, this,
                [this, address] { useRecentBasestation(address); });
    }
    // Choosing one refreshes, so it waits for a running refresh like Refresh does.
    m_recentMenu->menuAction()->setEnabled(!m_settings.recentBasestations().isEmpty() &&
                                           ui->refreshAction->isEnabled());
}

// The address goes into the settings before the refresh, as lookups and joins read it from there.
// A failed save is told, but the refresh still starts with the new address.
void MainWindow::useRecentBasestation(const QString &address)
{
    if (isRefreshing())
        return;
    m_settings.chooseBasestationAddress(address);
    tellSaveFailure(this, m_settings.save());
    startRefresh(address);
}

// Taken by value, so that a missing program name can be filled in. A result that holds true is a
// success and needs no message.
void MainWindow::showLaunchFailure(LaunchResult result, const QString &what)
{
    // No reason: nothing was tried (no game chosen), and nothing is said.
    if (result || result.reason.isEmpty())
        return;
    if (result.program.isEmpty())
        result.program = what;
    m_messages->show(result.message());
}

// The window comes to the front even when the member is not in the tree; the result tells of the
// selection alone.
bool MainWindow::showMember(const QByteArray &channel, const QByteArray &callsign)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return m_tree->selectMember(channel, callsign);
}

// If that basestation is shown already, the member is selected at once. Otherwise the selection
// waits for a refresh from it to finish. While another refresh runs, no new one can be started, so
// the tree is searched as it stands.
void MainWindow::showFavouriteMember(const FavouriteEndpoint &endpoint, const QString &channel,
                                     const QString &callsign, bool joinGame)
{
    // Everything is captured by value, since this may run long after the function has returned.
    const auto select = [this, channel, callsign, joinGame] {
        // The alert holds the names as text: the tree knows them by their wire bytes.
        bool found = false;
        for (const QByteArray &channelWire : wireFormsOf(channel)) {
            for (const QByteArray &callsignWire : wireFormsOf(callsign)) {
                // The first form found wins. The flag quiets both loops, where a break would leave
                // just the inner one and a later form could move the selection.
                if (!found)
                    found = showMember(channelWire, callsignWire);
            }
        }
        if (found && joinGame)
            lookUpSelectedMember(MemberLookups::Then::JoinGame);
    };
    // The host alone is compared with the address in the settings; the port is compared with the
    // one the refresh uses.
    const bool shown = endpointOf(m_settings.basestationAddress()).host == endpoint.host &&
                       m_refresh->port() == endpoint.port;
    if (shown || isRefreshing()) {
        select();
        return;
    }
    // Serves as the connection's context, so deleting it ends the connection and later refreshes
    // do not select the member again. It is connected before the refresh starts, so the end cannot
    // be missed, and deleteLater() is used because its own slot is still running.
    auto *once = new QObject(this);
    connect(this, &MainWindow::refreshFinished, once, [once, select] {
        once->deleteLater();
        select();
    });
    setBasestationPort(endpoint.port);
    useRecentBasestation(endpoint.host);
}

bool MainWindow::canJoinGame() const
{
    return m_gamePanel->canJoinGame();
}

// Both refreshers are told, so that they ask the same basestation. Lookups take the port from
// m_refresh and follow along.
void MainWindow::setBasestationPort(quint16 port)
{
    m_refresh->setPort(port);
    m_autoRefresh->setBasestationPort(port);
}

// Tells of a refresh started through startRefresh(); an automatic update does not count.
bool MainWindow::isRefreshing() const
{
    return m_refresh->isRunning();
}
