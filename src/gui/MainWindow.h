// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QMainWindow>

#include "core/basestation/Protocol.h"
#include "core/basestation/TreeMerge.h"
#include "core/radar/Favourite.h"
#include "core/settings/Settings.h"
#include "gui/channeltree/TreeSearch.h"
#include "gui/live/MemberLookups.h"

namespace Ui {
class MainWindow;
}
class ActivityPart;
class AutoRefresh;
class SystemTray;
class HelpMenu;
class WatchList;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class ChannelTree;
class FindDialog;
class GamePanel;
class CreateChannelDialog;
class RadarPart;
class ReportRefresh;
class ServerInfoPanel;
class MemberPanel;
class SettingsDialog;
class StatusMessages;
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
    void setBasestationPort(quint16 port);
    // From the start of a refresh until its end-of-refresh handler has run.
    bool isRefreshing() const;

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

    // For the live view: automatic refresh and the watch list.
    AutoRefresh *autoRefresh() const { return m_autoRefresh; }
    ActivityPart *activityPart() const { return m_activity; }
    SystemTray *systemTray() const { return m_tray; }
    HelpMenu *helpMenu() const { return m_help; }
    WatchList *watchList() const { return m_watchList; }
    RadarPart *radarPart() const { return m_radar; }
    // Raises the window and selects the member's node; false when the tree does not have it.
    bool showMember(const QByteArray &channel, const QByteArray &callsign);
    // A friend alert's Show or Join Game: to that basestation, then to the member.
    void showFavouriteMember(const FavouriteEndpoint &endpoint, const QString &channel,
                             const QString &callsign, bool joinGame);
    // The game panel's rule: a game is chosen whose join command can start.
    bool canJoinGame() const;

Q_SIGNALS:
    void refreshFinished();
    // Every whole report a refresh or an automatic update brings, from the basestation at
    // address.
    void reportReceived(const QString &address, const ChannelList &channels);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void initialize();
    // The history with its Activity window, and the tray.
    void addCompanionParts();
    void showFirstTime();
    void finishRefresh(const QString &address, bool complete, const QString &failure);
    // Ends a running refresh without showing more of it.
    void abandonRefresh();
    // That, and asks waiting lookups to stop; their answers are dropped.
    void abandonWork();
    void refresh();
    void editOptions();
    void exit();
    void find();
    void joinSelectedChannel();
    void createChannel();
    void onCurrentNodeChanged();
    void lookUpSelectedMember(MemberLookups::Then then);
    void showLookupResult(const MemberAddress &info, MemberLookups::Then then);
    void tellPasswordProblem();

    Ui::MainWindow *ui;
    Settings m_settings;
    FindDialog *m_findDialog = nullptr;
    CreateChannelDialog *m_createChannelDialog = nullptr;
    SettingsDialog *m_settingsDialog = nullptr;
    QMenu *m_channelMenu = nullptr;
    StatusMessages *m_messages = nullptr;
    ServerInfoPanel *m_serverInfo = nullptr;

    // Gone before the form's widgets, which it drives.
    std::unique_ptr<ChannelTree> m_tree;
    ReportRefresh *m_refresh = nullptr;
    RadarPart *m_radar = nullptr;
    MemberPanel *m_memberPanel = nullptr;
    MemberLookups *m_lookups = nullptr;
    bool m_firstShow = true;
    AutoRefresh *m_autoRefresh = nullptr;
    WatchList *m_watchList = nullptr;
    ActivityPart *m_activity = nullptr;
    SystemTray *m_tray = nullptr;
    HelpMenu *m_help = nullptr;

    // Why the stored password could not be read, as last told.
    QString m_toldPasswordProblem;
    GamePanel *m_gamePanel = nullptr;

    // Conveniences beside the form's own commands: find options and stepping, copying, the
    // standard keys, recent basestations, launch failures in the status bar.
    void addConveniences();
    void addShortcuts();
    void findNext();
    void findPrevious();
    void stepToMatch(bool forward);
    void copyMemberAddress();
    void finishCopyAddress();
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
};
