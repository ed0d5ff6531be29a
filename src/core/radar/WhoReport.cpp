// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/radar/WhoReport.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/text/OutsideText.h"

namespace {

// Outside text goes to a terminal: control characters could move the cursor or retitle it.
QString printable(const QString &text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.isPrint() || c == QLatin1Char(' ') ? QString(c) : QStringLiteral("?");
    return shown;
}

} // namespace

QString WhoEntry::shownName() const
{
    if (!favourite.name.isEmpty())
        return favourite.name;
    if (!status.serverName.isEmpty())
        return status.serverName;
    return favourite.address;
}

QByteArray whoText(const QList<WhoEntry> &entries)
{
    QString text;
    for (const WhoEntry &entry : entries) {
        const FavouriteStatus &status = entry.status;
        text += printable(entry.shownName()) + QStringLiteral(" (") +
                printable(entry.favourite.address) + QStringLiteral("): ") +
                FavouriteStatus::stateName(status.state);
        // The count appears only with an answer, since memberCount is otherwise just its default
        // of 0. Without an answer the reason follows, and an empty one leaves no empty brackets.
        if (status.answered())
            text += QStringLiteral(", %1 members").arg(status.memberCount);
        else if (!status.reason.isEmpty())
            text += QStringLiteral(" (%1)").arg(status.reason);
        text += QLatin1Char('\n');
        for (const FriendOnline &online : status.friends)
            text += QStringLiteral("  %1 on %2\n")
                        .arg(printable(online.callsign), printable(online.channel));
    }
    return text.toUtf8();
}

// Names go in unchanged, not through printable() as in whoText(); the JSON writer escapes control
// characters below U+0020 itself.
QByteArray whoJson(const QList<WhoEntry> &entries)
{
    QJsonArray basestations;
    for (const WhoEntry &entry : entries) {
        const FavouriteStatus &status = entry.status;
        QJsonArray friends;
        for (const FriendOnline &online : status.friends)
            friends.append(QJsonObject{{QStringLiteral("callsign"), online.callsign},
                                       {QStringLiteral("channel"), online.channel}});
        // Every key is present for every favourite. A null for members tells a basestation that
        // did not answer from one with 0 members, and a negative responseMs likewise becomes null.
        // QJsonObject sorts its keys, so the order here is not the order printed.
        basestations.append(QJsonObject{
            {QStringLiteral("name"), entry.shownName()},
            {QStringLiteral("address"), entry.favourite.address},
            {QStringLiteral("state"), FavouriteStatus::stateName(status.state)},
            {QStringLiteral("reason"), status.reason},
            {QStringLiteral("members"),
             status.answered() ? QJsonValue(status.memberCount) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("response_ms"),
             status.responseMs >= 0 ? QJsonValue(status.responseMs) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("friends"), friends},
        });
    }
    // The count has the iterator's difference type, which can be long; the cast to qint64 below
    // picks one QJsonValue constructor where long would fit several equally well.
    const auto answered = std::count_if(entries.cbegin(), entries.cend(),
                                        [](const WhoEntry &e) { return e.status.answered(); });
    const QJsonObject document{{QStringLiteral("basestations"), basestations},
                               {QStringLiteral("answered"), qint64(answered)},
                               {QStringLiteral("favourites"), qint64(entries.size())}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QString friendsWhereabouts(const QList<WhoEntry> &entries)
{
    QStringList places;
    for (const WhoEntry &entry : entries) {
        // Starts anew for each favourite: a friend listed in two channels of one basestation is
        // named once, but one who is on two basestations is named at both.
        QStringList names;
        for (const FriendOnline &online : entry.status.friends) {
            // Set apart for direction: a name cannot reorder the list around it.
            const QString name = OutsideText::isolated(online.callsign);
            if (!names.contains(name))
                names << name;
        }
        // Both texts go into one arg() call, which fills the places in a single pass, so a "%2"
        // inside a callsign stays plain text.
        if (!names.isEmpty())
            places << QStringLiteral("%1 on %2")
                          .arg(names.join(QStringLiteral(", ")),
                               OutsideText::isolated(entry.shownName()));
    }
    return places.join(QStringLiteral("; "));
}

int whoExitStatus(const QList<WhoEntry> &entries)
{
    // One favourite without an answer is enough for 1, and a state of NotChecked counts as none.
    // An empty list gives 0, as all_of holds for an empty range.
    return std::all_of(entries.cbegin(), entries.cend(),
                       [](const WhoEntry &e) { return e.status.answered(); })
               ? 0
               : 1;
}
