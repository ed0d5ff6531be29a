// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QIcon>
#include <QSet>

#include "core/history/HistoryTypes.h"

// The log of arrivals, departures and moves, newest first, one line each:
// "20:14:05  newbie came to /Lobby". Watched members' lines are marked.
class ActivityLogModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles
    {
        WatchedRole = Qt::UserRole + 1,
    };

    explicit ActivityLogModel(QObject *parent = nullptr);

    // today is the day the times are told against: entries of other days carry their date.
    // Returns how many rows were added at the top, or -1 when the log was filled anew.
    int setEntries(const QList<LogEntry> &entries, const QDate &today);
    const LogEntry &entry(int row) const { return m_entries.at(row); }
    void setWatched(const QStringList &callsigns);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The line as Copy and Save As write it: the names as they came.
    QString line(int row) const;
    // Every line, as Copy and Save As write them.
    QString text() const;

private:
    bool isWatched(int row) const;
    QString lineWith(int row, QString (*name)(const QString &)) const;

    QList<LogEntry> m_entries;
    QSet<QString> m_watched;
    QDate m_today;
    QIcon m_watchedIcon;
};
