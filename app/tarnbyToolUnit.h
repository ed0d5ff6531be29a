#pragma once

#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>

#include "app/TreeSearch.h"
#include "games/TSettingsModel.h"
#include "query/ServerScanUnit.h"

namespace Ui {
class TtarnbyToolMain;
}
class LiveView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidgetItem;
class RepaintThrottle;
class TFindDlg;
class TCreateChannelDlg;
class TSettingsDlg;
struct LaunchResult;
struct TTarnbyUserInfo;

// The program's main window: the channel tree, the member fields, the game controls and the
// server info panel, driving one status report worker per refresh.
class TtarnbyToolMain final : public QMainWindow, public TReportDelivery
{
    Q_OBJECT

public:
    explicit TtarnbyToolMain(
        const SettingsFiles &settingsFiles = TSettingsModel::defaultSettingsFiles(),
        QWidget *parent = nullptr);
    // Settings read from and saved to this one file.
    explicit TtarnbyToolMain(const QString &settingsPath, QWidget *parent = nullptr)
        : TtarnbyToolMain(SettingsFiles{settingsPath, {}}, parent)
    {}
    ~TtarnbyToolMain() override;

    TSettingsModel &settings() { return m_settings; }
    // The basestation port is fixed for users; tests and the demo may move it.
    void setBasestationPort(quint16 port) { m_port = port; }
    bool isRefreshing() const { return m_worker != nullptr; }

    TFindDlg *FindDlg() const { return m_findDlg; }
    // Made on first use: building them at start-up took a fifth of the time to the first paint.
    TCreateChannelDlg *CreateChannelDlg();
    TSettingsDlg *SettingsDlg();
    QMenu *PopupMenu1() const { return m_popupMenu; }

    void StartRefresh(const QString &Address);
    void LoadSettings();
    void SelectMatchingNodes(const QString &Text);
    // Selects every match in turn, as SelectMatchingNodes does; returns how many there were.
    qsizetype selectMatches(const TreeSearch &search);
    void JoinChannel(const QString &channel);

    bool AddChannelToTree(const TStatusReport &report) override;
    bool ShowServerInfo(const TStatusReport &report) override;

    // For the live view: automatic refresh and the watch list.
    LiveView *liveView() const { return m_live; }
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
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void RefreshDone();
    void RefreshInfo1Click();
    void Options1Click();
    void Exit1Click();
    void Find1Click();
    void ExpandAll1Click();
    void CollapseAll1Click();
    void Join1Click();
    void CreateChannel1Click();
    void TreeView1Change();
    void TreeView1DblClick();
    void TreeView1ContextMenu(const QPoint &pos);
    void ClearMemberFields();
    void GameSelectComboBoxChange();
    void followChosenGame();
    void updateGameButtons();
    void GameBtnClick();
    void showLookupResult(quint64 serial, const TTarnbyUserInfo &info);
    void expandOrCollapseAll(bool expand);
    void tellPasswordProblem();
    void sortTree();
    void showWaitingNotice();

    Ui::TtarnbyToolMain *ui;
    TSettingsModel m_settings;
    TFindDlg *m_findDlg = nullptr;
    TCreateChannelDlg *m_createChannelDlg = nullptr;
    TSettingsDlg *m_settingsDlg = nullptr;
    QMenu *m_popupMenu = nullptr;
    QLabel *m_statusText = nullptr;
    RepaintThrottle *m_repaintThrottle = nullptr;
    QPointer<TTarnbyGetInfo> m_worker;
    bool FirstShow = true;
    bool m_hintAttached = true;
    quint16 m_port = 18009;
    // Bumped on every selection change and lookup start, so a late lookup answer can tell that
    // the member it was asked for is no longer the one shown.
    quint64 m_lookupSerial = 0;
    LiveView *m_live = nullptr;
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
    void finishCopyAddress(const TTarnbyUserInfo &info);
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
