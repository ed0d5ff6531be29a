// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/radar/RadarPart.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "core/radar/FavouriteCheck.h"
#include "core/radar/WhoReport.h"
#include "gui/desktop/DesktopNotifier.h"
#include "gui/radar/AlertRulesDialog.h"
#include "gui/radar/FavouritesModel.h"
#include "gui/radar/FavouritesPane.h"

namespace {

// A menu made here gets the object name the search looks for and the bar as its parent, so the
// next call finds it instead of adding a second View menu.
QMenu *viewMenuOf(QMenuBar &menuBar)
{
    if (auto *menu = menuBar.findChild<QMenu *>(QStringLiteral("viewMenu")))
        return menu;
    auto *menu = new QMenu(QObject::tr("&View"), &menuBar);
    menu->setObjectName(QStringLiteral("viewMenu"));
    menuBar.addMenu(menu);
    return menu;
}

constexpr int InitialPaneWidth = 460;

} // namespace

// The pane is built from *m_model, so m_model must stay declared before m_pane in the class:
// members are initialised in that order. The clock is kept by reference and must outlive this
// object; the shown callback is kept too and asked afresh each time the window's basestation
// matters.
RadarPart::RadarPart(QMainWindow &window, const SettingsFiles &files, QMenu &serverMenu,
                     QMenuBar &menuBar, ShownEndpoint shown, const Clock &clock)
    : QObject(&window), m_favourites(files), m_live(files), m_checker(clock),
      m_model(new FavouritesModel(this)), m_pane(new FavouritesPane(*m_model, &window)),
      m_shown(std::move(shown)), m_window(window), m_clock(clock),
      m_notifier(new DesktopNotifier(nullptr, this)), m_menu(new QMenu(tr("Favourites"), &window))
{
    m_menu->setObjectName(QStringLiteral("trayFavouritesMenu"));
    // Filled each time it opens, so names and member counts are those of that moment and checks
    // need not touch it.
    connect(m_menu, &QMenu::aboutToShow, this, &RadarPart::rebuildMenu);
    m_favourites.load();
    m_live.load();
    // Zero or less counts as not set and leaves the checker its own interval.
    if (m_favourites.intervalSeconds > 0)
        m_checker.setIntervalSeconds(m_favourites.intervalSeconds);
    m_checker.setWatched(m_live.watched);
    m_alerts.setRules(m_favourites.alertRules);

    m_addAction = serverMenu.addAction(tr("Add to &Favourites"));
    m_addAction->setObjectName(QStringLiteral("addFavouriteAction"));
    m_addAction->setStatusTip(tr("Keep an eye on this basestation in the Favourites pane"));
    connect(m_addAction, &QAction::triggered, this, &RadarPart::addShown);
    m_alertRulesAction = serverMenu.addAction(tr("Friend A&lerts..."));
    m_alertRulesAction->setObjectName(QStringLiteral("friendAlertsAction"));
    m_alertRulesAction->setStatusTip(
        tr("Choose when the favourites' watched friends are told and when they are not"));
    connect(m_alertRulesAction, &QAction::triggered, this, &RadarPart::editAlertRules);
    // The enabled state is worked out only as the menu opens and may be out of date later;
    // addShown tests the same conditions again.
    connect(&serverMenu, &QMenu::aboutToShow, this, [this] {
        const FavouriteEndpoint shown = m_shown();
        m_addAction->setEnabled(shown.valid && shownFavourite().isEmpty());
    });

    window.addDockWidget(Qt::LeftDockWidgetArea, m_pane);
    m_pane->hide();
    // Wide enough at first for its columns; the user's width after that.
    connect(m_pane, &QDockWidget::visibilityChanged, this, [this, &window](bool visible) {
        // The signal also comes when the dock is tabbed behind another and back, so the flag lets
        // only the first showing set the width.
        if (!visible || m_paneSized)
            return;
        m_paneSized = true;
        window.resizeDocks({m_pane}, {InitialPaneWidth}, Qt::Horizontal);
    });
    QAction *paneAction = m_pane->toggleViewAction();
    paneAction->setObjectName(QStringLiteral("favouritesPaneAction"));
    paneAction->setText(tr("&Favourites"));
    viewMenuOf(menuBar)->addAction(paneAction);

    // After the editor has closed: the rename resets the model under it.
    connect(m_model, &FavouritesModel::renameRequested, this, &RadarPart::rename,
            Qt::QueuedConnection);
    connect(m_pane, &FavouritesPane::removeRequested, this, &RadarPart::remove);
    connect(m_pane, &FavouritesPane::moveRequested, this, &RadarPart::move);
    connect(m_pane, &FavouritesPane::showRequested, this,
            [this](const QString &address) { Q_EMIT showRequested(endpointOf(address)); });
    connect(&m_checker, &FavouriteChecker::checked, m_model, &FavouritesModel::setStatus);
    connect(&m_checker, &FavouriteChecker::checked, this, &RadarPart::tellFriends);
    connect(&m_checker, &FavouriteChecker::checked, this, &RadarPart::updateWhereabouts);
    connect(m_pane, &FavouritesPane::checkNowRequested, &m_checker, &FavouriteChecker::checkNow);
    // Comes last, as it needs the loaded list, the watch list and the connections above: it fills
    // the pane and starts the checks.
    listChanged();
}

RadarPart::~RadarPart() = default;

QString RadarPart::addressOf(const FavouriteEndpoint &endpoint)
{
    // With a port of 9000 that is not Protocol::Port, host "radar" gives "radar:9000" and host
    // "::1" gives "[::1]:9000"; without the brackets the port would read as one more part of the
    // IPv6 address. On Protocol::Port the host stands alone, unbracketed.
    if (endpoint.port == Protocol::Port)
        return endpoint.host;
    const QString host = endpoint.host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(endpoint.host)
                             : endpoint.host;
    return QStringLiteral("%1:%2").arg(host).arg(endpoint.port);
}

// Compares endpoints, not text, and returns the address as the list stores it, so the result can
// serve as the key for the checker and the model. Empty when no favourite matches.
QString RadarPart::shownFavourite() const
{
    const FavouriteEndpoint shown = m_shown();
    for (const Favourite &favourite : m_favourites.favourites()) {
        if (endpointOf(favourite.address) == shown)
            return favourite.address;
    }
    return {};
}

// The channel list of takeReport carries no server name, so the last fetched one is kept for it; a
// summary that was not fetched leaves it alone.
void RadarPart::takeSummary(const ServerSummary &summary)
{
    if (summary.fetched)
        m_shownServerName = summary.serverName;
}

void RadarPart::takeReport(const QString &, const ChannelList &channels)
{
    // The watch list may have changed since.
    m_live.load();
    m_checker.setWatched(m_live.watched);
    // Kept even when the window's basestation is no favourite: listChanged uses it should it be
    // added later. The endpoint stored with it keeps the status from being credited to another
    // basestation once the window has switched.
    m_shownStatus = statusOfReport(m_shownServerName, channels, m_live.watched);
    m_shownStatusOf = m_shown();
    if (const QString address = shownFavourite(); !address.isEmpty())
        m_checker.takeReport(address, m_shownStatus);
}

void RadarPart::tellFriends(const QString &address, const FavouriteStatus &status)
{
    const QDateTime now = m_clock.now();
    // The window's basestation: the watch list tells of its friends already.
    if (address != shownFavourite()) {
        // An address no longer in the list gives -1; the notice then falls back to a favourite
        // made of the bare address.
        const qsizetype at = m_favourites.indexOf(address);
        const Favourite favourite =
            at >= 0 ? m_favourites.favourites().at(at) : Favourite{address, {}};
        const QList<FriendAlerts::Notice> notices =
            m_alerts.takeCheck(address, WhoEntry{favourite, status}.shownName(), status, now);
        for (const FriendAlerts::Notice &notice : notices)
            notify(notice);
    }
    // Outside the test above, so a check of any favourite, the window's own included, lets out
    // notices whose wait is over.
    for (const FriendAlerts::Notice &notice : m_alerts.releaseHeld(now))
        notify(notice);
}

QList<WhoEntry> RadarPart::entries() const
{
    QList<WhoEntry> entries;
    for (const Favourite &favourite : m_favourites.favourites())
        entries.append({favourite, m_checker.status(favourite.address)});
    return entries;
}

void RadarPart::updateWhereabouts()
{
    const QString whereabouts = friendsWhereabouts(entries());
    // Runs after every check; listeners hear only of a changed text.
    if (whereabouts == m_whereabouts)
        return;
    m_whereabouts = whereabouts;
    Q_EMIT whereaboutsChanged(whereabouts);
}

void RadarPart::rebuildMenu()
{
    m_menu->clear();
    for (const WhoEntry &entry : entries()) {
        // A single & would mark a shortcut letter: "Q&A" must be given as "Q&&A" to show as
        // written.
        QString text = entry.shownName().replace(QLatin1Char('&'), QLatin1String("&&"));
        if (entry.status.answered())
            text += QStringLiteral(" (%1)").arg(entry.status.memberCount);
        QAction *open = m_menu->addAction(text);
        connect(open, &QAction::triggered, this, [this, address = entry.favourite.address] {
            Q_EMIT showRequested(endpointOf(address));
        });
    }
    m_menu->menuAction()->setVisible(!m_favourites.favourites().isEmpty());
}

void RadarPart::notify(const FriendAlerts::Notice &notice)
{
    QList<DesktopNotifier::Action> actions;
    if (m_joinGameOffered && m_joinGameOffered())
        actions.append({QStringLiteral("join-game"), tr("Join Game")});
    const FavouriteEndpoint endpoint = endpointOf(notice.address);
    // The endpoint and notice are captured by value, since the user may answer long after this
    // returns, when the favourite may be gone. Any key but "join-game" only shows the member.
    m_notifier->notify(notice.text, actions, [this, endpoint, notice](const QString &key) {
        Q_EMIT showMemberRequested(endpoint, notice.channel, notice.callsign,
                                   key == QLatin1String("join-game"));
    });
}

void RadarPart::addShown()
{
    const FavouriteEndpoint shown = m_shown();
    if (!shown.valid || !shownFavourite().isEmpty())
        return;
    addFavourite(Favourite{addressOf(shown), {}});
    // addFavourite has already refilled the model through listChanged, so the new row is there to
    // be made current.
    m_pane->show();
    m_pane->setCurrentAddress(addressOf(shown));
}

void RadarPart::addFavourite(const Favourite &favourite)
{
    applyResult(m_favourites.add(favourite));
}

void RadarPart::editAlertRules()
{
    AlertRulesDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("alertRulesDialog"));
    dialog.setRules(m_alerts.rules());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Set before saving: if the save fails, the new rules still hold for this run and the error
    // goes to the status bar.
    m_alerts.setRules(dialog.rules());
    if (const Result<> saved = m_favourites.saveAlertRules(dialog.rules()); !saved)
        Q_EMIT notice(saved.error());
}

void RadarPart::remove(const QString &address)
{
    m_alerts.forget(address);
    applyResult(m_favourites.remove(address));
}

void RadarPart::rename(const QString &address, const QString &name)
{
    applyResult(m_favourites.rename(address, name));
    // Refilling the model loses the view's current row; the address, which a rename leaves as it
    // was, finds it again.
    m_pane->setCurrentAddress(address);
}

void RadarPart::move(const QString &address, int delta)
{
    const qsizetype at = m_favourites.indexOf(address);
    // Without this, an unknown address (-1) moved down by 1 would ask for position 0.
    if (at < 0)
        return;
    applyResult(m_favourites.move(address, at + delta));
    m_pane->setCurrentAddress(address);
}

// The views are refreshed after a failure too, so they show what the list really holds.
void RadarPart::applyResult(const Result<> &result)
{
    if (!result)
        Q_EMIT notice(result.error());
    listChanged();
}

// The order matters: the checker learns the addresses first, then may take the window's report,
// then the model is refilled, and only then are the known statuses put back on its new rows.
void RadarPart::listChanged()
{
    QStringList addresses;
    for (const Favourite &favourite : m_favourites.favourites())
        addresses << favourite.address;
    m_checker.setFavourites(addresses);
    // What the window already knows of its basestation counts as that favourite's first check.
    if (const QString shown = shownFavourite();
        !shown.isEmpty() && m_shownStatus.answered() && m_shownStatusOf == m_shown() &&
        m_checker.status(shown).state == FavouriteStatus::State::NotChecked)
        m_checker.takeReport(shown, m_shownStatus);
    m_model->setFavourites(m_favourites.favourites());
    // rebuildMenu runs only when the menu opens, which a hidden entry cannot do, so the first
    // favourite must bring it back here.
    m_menu->menuAction()->setVisible(!addresses.isEmpty());
    // Removing or renaming a favourite can change this text with no check taking place.
    updateWhereabouts();
    for (const QString &address : std::as_const(addresses)) {
        if (const FavouriteStatus status = m_checker.status(address);
            status.state != FavouriteStatus::State::NotChecked)
            m_model->setStatus(address, status);
    }
    // With no favourites nothing runs, not even the timer.
    if (addresses.isEmpty())
        m_checker.stop();
    else
        m_checker.start();
}
