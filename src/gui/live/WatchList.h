// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QObject>

#include "core/basestation/ReportDiff.h"
#include "core/settings/LiveSettings.h"

class ChannelTree;
class DesktopNotifier;
class QAction;
class QMenu;
class QWidget;
class StatusMessages;

// The members the user watches: marked in the tree, and their arrivals on the basestation and
// departures from it told on the desktop. A member counts as on the basestation while its
// callsign is in any channel there: a move from one channel to another is neither. Empty until
// the user watches someone; until then nothing here touches the settings file.
class WatchList final : public QObject
{
    Q_OBJECT

public:
    WatchList(const SettingsFiles &files, ChannelTree &tree, StatusMessages &messages,
              QWidget &window, QMenu &popupMenu);

    DesktopNotifier *notifier() const { return m_notifier; }
    // Whether a notification of an arrival offers to join the member's game.
    void setJoinGameOffered(std::function<bool()> offered)
    {
        m_joinGameOffered = std::move(offered);
    }

    // What changed between two whole reports of the basestation at address: tells who of the
    // watched came onto it and who left it.
    void takeDiff(const QString &address, const ReportDiff &diff);

Q_SIGNALS:
    // A notification was chosen: the window comes forward with the member selected, when the
    // tree has it (none asked: the window alone), and goes on as the action asks.
    void showMemberAsked(const QByteArray &channel, const QByteArray &callsign);
    void joinGameAsked(const QByteArray &channel, const QByteArray &callsign);
    void joinChannelAsked(const QByteArray &channel, const QByteArray &callsign);

private:
    void addWatchItem();
    void toggleWatch();
    void tellArrivals(const QList<MemberChange> &came);
    void tellDepartures(const QList<MemberChange> &left);

    ChannelTree &m_tree;
    StatusMessages &m_messages;
    QWidget &m_window;
    LiveSettings m_settings;
    DesktopNotifier *m_notifier = nullptr;
    QMenu *m_popupMenu = nullptr;
    QAction *m_watchSeparator = nullptr;
    QAction *m_watchAction = nullptr;
    std::function<bool()> m_joinGameOffered;
};
