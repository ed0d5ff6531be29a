// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>

#include "core/basestation/StatusReportParser.h"
#include "core/basestation/TreeMerge.h"
#include "core/radar/Favourite.h"
#include "core/radar/FavouriteChecker.h"
#include "core/radar/FavouriteSettings.h"
#include "core/radar/FriendAlerts.h"
#include "core/radar/WhoReport.h"
#include "core/settings/LiveSettings.h"

class DesktopNotifier;
class FavouritesModel;
class FavouritesPane;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The favourites in the window: Server > Add to Favourites, View > Favourites (the pane, off at
// first), their checks in the background, and the notices of watched friends coming to them
// (FriendAlerts' quiet rules) with Show and Join Game. The basestation the window shows is checked
// by the window's own reports (takeSummary, takeReport), never fetched a second time, and its
// friends are the watch list's to tell.
class RadarPart final : public QObject
{
    Q_OBJECT

public:
    using ShownEndpoint = std::function<FavouriteEndpoint()>;

    RadarPart(QMainWindow &window, const SettingsFiles &files, QMenu &serverMenu, QMenuBar &menuBar,
              ShownEndpoint shown, const Clock &clock = Clock::system());
    ~RadarPart() override;

    QAction *addAction() const { return m_addAction; }
    DesktopNotifier *notifier() const { return m_notifier; }
    // Whether a notice may offer Join Game (a game with a join command is chosen).
    void setJoinGameOffered(std::function<bool()> offered)
    {
        m_joinGameOffered = std::move(offered);
    }
    FavouriteChecker &checker() { return m_checker; }
    // The favourites with their member counts, each opening that basestation: for the tray.
    QMenu *favouritesMenu() const { return m_menu; }
    QString whereabouts() const { return m_whereabouts; }
    const FriendAlerts::Rules &alertRules() const { return m_alerts.rules(); }

    // Adds a favourite to the list and the pane, as Add to Favourites does for the window's.
    void addFavourite(const Favourite &favourite);

    // What a refresh or an automatic update of the shown basestation brought.
    void takeSummary(const ServerSummary &summary);
    void takeReport(const QString &address, const ChannelList &channels);

    // The address to store for the window's basestation: its host, and the port when it is not
    // the basestation's own.
    static QString addressOf(const FavouriteEndpoint &endpoint);

Q_SIGNALS:
    // Switch the window to this basestation.
    void showRequested(const FavouriteEndpoint &endpoint);
    // Switch the window to this basestation and select the member there, then, for joinGame,
    // join the member's game.
    void showMemberRequested(const FavouriteEndpoint &endpoint, const QString &channel,
                             const QString &callsign, bool joinGame);
    // Where the watched friends are on the favourites, for the tray's tooltip.
    void whereaboutsChanged(const QString &whereabouts);
    // A word for the status bar (a save that failed).
    void notice(const QString &text);

private:
    void addShown();
    void remove(const QString &address);
    void rename(const QString &address, const QString &name);
    void move(const QString &address, int delta);
    void applyResult(const Result<> &result);
    void listChanged();
    QString shownFavourite() const;
    void tellFriends(const QString &address, const FavouriteStatus &status);
    void notify(const FriendAlerts::Notice &notice);
    QList<WhoEntry> entries() const;
    void updateWhereabouts();
    void rebuildMenu();
    void editAlertRules();

    FavouriteSettings m_favourites;
    LiveSettings m_live;
    FavouriteChecker m_checker;
    FavouritesModel *m_model;
    FavouritesPane *m_pane;
    QAction *m_addAction;
    QAction *m_alertRulesAction;
    ShownEndpoint m_shown;
    QWidget &m_window;
    QByteArray m_shownServerName;
    FavouriteStatus m_shownStatus;
    FavouriteEndpoint m_shownStatusOf;
    bool m_paneSized = false;
    const Clock &m_clock;
    FriendAlerts m_alerts;
    DesktopNotifier *m_notifier;
    std::function<bool()> m_joinGameOffered;
    QMenu *m_menu;
    QString m_whereabouts;
};
