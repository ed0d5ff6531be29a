// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QObject>

#include "core/basestation/StatusReportParser.h"
#include "core/basestation/TreeMerge.h"
#include "core/radar/Favourite.h"
#include "core/radar/FavouriteChecker.h"
#include "core/radar/FavouriteSettings.h"
#include "core/settings/LiveSettings.h"

class FavouritesModel;
class FavouritesPane;
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

// The favourites in the window: Server > Add to Favourites, View > Favourites (the pane, off at
// first), and their checks in the background. The basestation the window shows is checked by
// the window's own reports (takeSummary, takeReport), never fetched a second time.
class RadarPart final : public QObject
{
    Q_OBJECT

public:
    using ShownEndpoint = std::function<FavouriteEndpoint()>;

    RadarPart(QMainWindow &window, const SettingsFiles &files, QMenu &serverMenu, QMenuBar &menuBar,
              ShownEndpoint shown, const Clock &clock = Clock::system());
    ~RadarPart() override;

    QAction *addAction() const { return m_addAction; }
    FavouriteChecker &checker() { return m_checker; }

    // What a refresh or an automatic update of the shown basestation brought.
    void takeSummary(const ServerSummary &summary);
    void takeReport(const QString &address, const ChannelList &channels);

    // The address to store for the window's basestation: its host, and the port when it is not
    // the basestation's own.
    static QString addressOf(const FavouriteEndpoint &endpoint);

Q_SIGNALS:
    // Switch the window to this basestation.
    void showRequested(const FavouriteEndpoint &endpoint);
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

    FavouriteSettings m_favourites;
    LiveSettings m_live;
    FavouriteChecker m_checker;
    FavouritesModel *m_model;
    FavouritesPane *m_pane;
    QAction *m_addAction;
    ShownEndpoint m_shown;
    QByteArray m_shownServerName;
    FavouriteStatus m_shownStatus;
    FavouriteEndpoint m_shownStatusOf;
    bool m_paneSized = false;
};
