// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/live/WatchList.h"

#include <QMenu>
#include <QSet>

#include "core/text/OutsideText.h"
#include "gui/channeltree/ChannelTree.h"
#include "gui/desktop/DesktopNotifier.h"
#include "gui/panels/SaveFailure.h"
#include "gui/panels/StatusMessages.h"

namespace {

// Names a notification of many members lists before it says there are more.
constexpr qsizetype NamesShown = 5;
// A notification shows a callsign or a channel up to this many characters.
constexpr qsizetype NameLength = 64;

// A name from the report as a notification's sentence holds it: short, and set apart for
// direction.
QString notified(const QByteArray &wire)
{
    return OutsideText::isolated(OutsideText::bounded(ChannelTree::textFromWire(wire), NameLength));
}

QString namesOf(const QList<MemberChange> &members)
{
    QStringList names;
    for (qsizetype i = 0; i < members.size() && i < NamesShown; ++i)
        names.append(notified(members.at(i).callsign));
    if (members.size() > NamesShown)
        names.append(QStringLiteral("..."));
    return names.join(QStringLiteral(", "));
}

} // namespace

WatchList::WatchList(const SettingsFiles &files, ChannelTree &tree, StatusMessages &messages,
                     QWidget &window, QMenu &popupMenu)
    : QObject(&window), m_tree(tree), m_messages(messages), m_window(window), m_settings(files)
{
    m_settings.load();
    // The status bar hears of watched members through the update's summary, which a message of
    // each would hide.
    m_notifier = new DesktopNotifier(nullptr, this);

    // The watch item joins the popup only while it is open on a member: the popup of a channel
    // stays as it was.
    m_popupMenu = &popupMenu;
    m_watchSeparator = new QAction(this);
    m_watchSeparator->setSeparator(true);
    m_watchAction = new QAction(this);
    m_watchAction->setObjectName(QStringLiteral("watchAction"));
    connect(m_watchAction, &QAction::triggered, this, &WatchList::toggleWatch);
    connect(&popupMenu, &QMenu::aboutToShow, this, &WatchList::addWatchItem);
    connect(&popupMenu, &QMenu::aboutToHide, this, [this] {
        // The chosen item still has to see its trigger.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_popupMenu->removeAction(m_watchSeparator);
                m_popupMenu->removeAction(m_watchAction);
            },
            Qt::QueuedConnection);
    });
    m_tree.setWatched(m_settings.watched);
}

void WatchList::addWatchItem()
{
    const std::optional<TreeNodeValue> node = m_tree.currentNode();
    if (!node || !node->isMember || !LiveSettings::isWatchable(node->text))
        return;
    m_watchAction->setText(m_settings.isWatched(node->text) ? tr("Stop &Watching") : tr("&Watch"));
    m_popupMenu->addAction(m_watchSeparator);
    m_popupMenu->addAction(m_watchAction);
}

void WatchList::toggleWatch()
{
    const std::optional<TreeNodeValue> node = m_tree.currentNode();
    if (!node || !node->isMember)
        return;
    tellSaveFailure(&m_window,
                    m_settings.setWatched(node->text, !m_settings.isWatched(node->text)));
    m_tree.setWatched(m_settings.watched);
}

void WatchList::takeDiff(const QString &, const ReportDiff &diff)
{
    if (m_settings.watched.isEmpty())
        return;
    // Onto the basestation and off it: a node in one channel more or less, of a callsign that
    // stays in another, is neither. A watched name is text; the first node of it is told.
    const auto watchedOf = [this](const QList<MemberChange> &changes) {
        QHash<QString, MemberChange> watched;
        for (const MemberChange &change : changes) {
            if (change.elsewhere)
                continue;
            const QString callsign = ChannelTree::textFromWire(change.callsign);
            if (m_settings.isWatched(callsign) && !watched.contains(callsign))
                watched.insert(callsign, change);
        }
        return watched;
    };
    const QHash<QString, MemberChange> arrived = watchedOf(diff.came);
    const QHash<QString, MemberChange> departed = watchedOf(diff.left);
    // In the order of the watch list, which is the user's.
    QList<MemberChange> came;
    QList<MemberChange> left;
    for (const QString &callsign : std::as_const(m_settings.watched)) {
        if (const auto it = arrived.constFind(callsign); it != arrived.cend())
            came.append(*it);
        if (const auto it = departed.constFind(callsign); it != departed.cend())
            left.append(*it);
    }
    if (came.isEmpty() && left.isEmpty())
        return;
    tellArrivals(came);
    tellDepartures(left);
    m_messages.append(tr("watched: %1 came, %2 left").arg(came.size()).arg(left.size()));
}

void WatchList::tellArrivals(const QList<MemberChange> &came)
{
    if (came.isEmpty())
        return;
    if (came.size() > 1) {
        m_notifier->notify(tr("%1 watched members came: %2").arg(came.size()).arg(namesOf(came)),
                           {}, [this](const QString &) { Q_EMIT showMemberAsked({}, {}); });
        return;
    }
    const MemberChange member = came.constFirst();
    QList<DesktopNotifier::Action> actions;
    if (m_joinGameOffered && m_joinGameOffered())
        actions.append({QStringLiteral("join-game"), tr("Join Game")});
    actions.append({QStringLiteral("join-channel"), tr("Join Channel")});
    m_notifier->notify(tr("%1 is on %2").arg(notified(member.callsign), notified(member.channel)),
                       actions, [this, member](const QString &key) {
                           if (key == QLatin1String("join-game"))
                               Q_EMIT joinGameAsked(member.channel, member.callsign);
                           else if (key == QLatin1String("join-channel"))
                               Q_EMIT joinChannelAsked(member.channel, member.callsign);
                           else
                               Q_EMIT showMemberAsked(member.channel, member.callsign);
                       });
}

void WatchList::tellDepartures(const QList<MemberChange> &left)
{
    if (left.isEmpty())
        return;
    const QString text =
        left.size() == 1
            ? tr("%1 left %2")
                  .arg(notified(left.constFirst().callsign), notified(left.constFirst().channel))
            : tr("%1 watched members left: %2").arg(left.size()).arg(namesOf(left));
    m_notifier->notify(text, {}, [this](const QString &) { Q_EMIT showMemberAsked({}, {}); });
}
