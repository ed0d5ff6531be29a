#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QFuture>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QThreadPool>
#include <QTimer>

#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportWorker.h"
#include "core/settings/Settings.h"
#include "gui/SteppedSort.h"
#include "gui/TreeSearch.h"

namespace Ui {
class MainWindow;
}
class ActivityPart;
class LiveView;
class SystemTray;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidgetItem;
class FindDialog;
class CreateChannelDialog;
class SettingsDialog;
struct LaunchResult;
struct MemberAddress;

// The program's main window: the channel tree, the member fields, the game controls and the
// server info panel, driving one status report worker per refresh.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const SettingsFiles &settingsFiles = Settings::defaultSettingsFiles(),
                        QWidget *parent = nullptr);
    // Settings read from and saved to this one file.
    explicit MainWindow(const QString &settingsPath, QWidget *parent = nullptr)
        : MainWindow(SettingsFiles{settingsPath, {}}, parent)
    {}
    ~MainWindow() override;

    Settings &settings() { return m_settings; }
    // The basestation port is fixed for users; tests and the demo may move it.
    void setBasestationPort(quint16 port) { m_port = port; }
    // From the start of a refresh until its end-of-refresh handler has run.
    bool isRefreshing() const { return m_refreshing; }

    // Made on first use: building them at start-up took a fifth of the time to the first paint.
    FindDialog *findDialog();
    CreateChannelDialog *createChannelDialog();
    SettingsDialog *settingsDialog();
    QMenu *channelMenu() const { return m_channelMenu; }

    void startRefresh(const QString &address);
    void loadSettings();
    void selectMatchingNodes(const QString &text);
    // Selects every match in turn, as selectMatchingNodes does; returns how many there were.
    qsizetype selectMatches(const TreeSearch &search);
    void joinChannel(const QString &channel);

    void showServerSummary(const ServerSummary &summary);

    // For the live view: automatic refresh and the watch list.
    LiveView *liveView() const { return m_live; }
    ActivityPart *activityPart() const { return m_activity; }
    SystemTray *systemTray() const { return m_tray; }
    // Closed into the tray: the program goes on without its window.
    bool isHiddenToTray() const;
    quint16 basestationPort() const { return m_port; }
    QTreeWidgetItem *newTreeNode(const QByteArray &wireText, bool channel) const;
    static QByteArray nodeWireText(const QTreeWidgetItem *node);
    static QString textFromWire(const QByteArray &wireText);
    // Raises the window and selects the member's node, when the tree has it.
    void showMember(const QByteArray &channel, const QByteArray &callsign);
    // A game with a join command is chosen.
    bool canJoinGame() const;
    // Looks the member up, then joins its game as the Join Game button does.
    void joinMemberGame(QTreeWidgetItem *member);
    // Hands the member's channel to the voice client as the popup's Join does.
    void joinMemberChannel(QTreeWidgetItem *member);

Q_SIGNALS:
    void refreshFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initialize();
    // The history with its Activity window, and the tray.
    void addCompanionParts();
    void showFirstTime();
    void takeChannel(quint64 refresh, const ChannelBlock &block);
    void takeSummary(quint64 refresh, const ServerSummary &summary);
    void workerFinished(quint64 refresh);
    void insertArrived();
    void insertSlice();
    bool sortMembersStep(QTreeWidgetItem *channel);
    void finishRefresh();
    // Ends a running refresh without showing more of it.
    void abandonRefresh();
    // That, and asks waiting lookups to stop; their answers are dropped.
    void abandonWork();
    void refresh();
    void editOptions();
    void exit();
    void find();
    void expandAll();
    void collapseAll();
    void joinSelectedChannel();
    void createChannel();
    void onCurrentNodeChanged();
    void lookUpSelectedMember();
    void showChannelMenu(const QPoint &pos);
    void clearMemberFields();
    void chooseGame();
    void followChosenGame();
    void updateGameButtons();
    void hostGame();
    void joinGame();
    // Minimizes the window after a start, or tells why the game did not start.
    void finishLaunch(const LaunchResult &result);
    void showLookupResult(quint64 serial, const MemberAddress &info);
    void expandOrCollapseAll(bool expand);
    void tellPasswordProblem();
    void sortTree();
    void showWaitingNotice();

    Ui::MainWindow *ui;
    Settings m_settings;
    FindDialog *m_findDialog = nullptr;
    CreateChannelDialog *m_createChannelDialog = nullptr;
    SettingsDialog *m_settingsDialog = nullptr;
    QMenu *m_channelMenu = nullptr;
    QLabel *m_statusText = nullptr;

    // The refresh: its worker until it ends, the blocks that arrived and wait to be inserted in
    // slices of bounded time, the channel being filled, the summary that follows them.
    std::unique_ptr<StatusReportWorker> m_worker;
    bool m_refreshing = false;
    bool m_workerDone = false;
    // Told apart so that what a stopped worker had sent is dropped.
    quint64 m_refreshSerial = 0;
    QList<ChannelBlock> m_arrived;
    qsizetype m_nextArrived = 0;
    QTreeWidgetItem *m_filling = nullptr;
    qsizetype m_nextMember = 0;
    std::optional<ServerSummary> m_arrivedSummary;
    // Channels whose members are sorted, once all have arrived, and the members of a large
    // channel being sorted.
    int m_nextSorted = 0;
    SteppedSort m_memberSort;
    QTimer m_insertTimer;
    // The previous refreshes' nodes, deleted off the UI thread: the latest and the one before.
    QThreadPool m_discardPool;
    QFuture<void> m_discarding;
    QFuture<void> m_discardedBefore;
    // Lookups running now stop when this turns true; a closed window sets it.
    std::shared_ptr<std::atomic<bool>> m_stopLookups = std::make_shared<std::atomic<bool>>(false);
    bool m_firstShow = true;
    bool m_hintAttached = true;
    quint16 m_port = Protocol::Port;
    // Bumped on every selection change and lookup start, so a late lookup answer can tell that
    // the member it was asked for is no longer the one shown.
    quint64 m_lookupSerial = 0;
    LiveView *m_live = nullptr;
    ActivityPart *m_activity = nullptr;
    SystemTray *m_tray = nullptr;
    // The refresh running or last ended got its report and parsed it to the end.
    bool m_reportComplete = false;
    quint64 m_joinAfterLookup = 0;
    // Why the stored password could not be read, as last told, and a notice that waits for the
    // status bar to be free.
    QString m_toldPasswordProblem;
    QString m_waitingNotice;
    // The game the box shows by the user's choice. The box shares the settings' list, and Qt
    // would pick a neighbour by itself when the shown game is removed.
    QPersistentModelIndex m_chosenGame;
    bool m_gameListChanging = false;

    // Conveniences beside the form's own commands: find options and stepping, copying, the
    // standard keys, recent basestations, launch failures in the status bar.
    void addConveniences();
    void addShortcuts();
    void findNext();
    void findPrevious();
    void stepToMatch(bool forward);
    void copyNodeName();
    void copyMemberAddress();
    void finishCopyAddress(const MemberAddress &info);
    void updateNodeCommands();
    void rebuildRecentMenu();
    void useRecentBasestation(const QString &address);
    void showLaunchFailure(LaunchResult result, const QString &what);

    QAction *m_findNextAction = nullptr;
    QAction *m_findPreviousAction = nullptr;
    QAction *m_copySeparator = nullptr;
    QAction *m_copyNameAction = nullptr;
    QAction *m_copyAddressAction = nullptr;
    QMenu *m_recentMenu = nullptr;
    std::optional<TreeSearch> m_lastSearch;
    // The lookup whose answer goes to the clipboard (Copy Address); 0 for none.
    quint64 m_copyAddressSerial = 0;
};
