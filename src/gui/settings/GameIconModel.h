// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QIcon>
#include <QIdentityProxyModel>

class QStyle;

// The games of a game list with an icon each, for the options dialog's list: the program's own
// icon where the join command names an executable file, the generic one for another command
// that can run, a warning where nothing it names can.
class GameIconModel final : public QIdentityProxyModel
{
    Q_OBJECT

public:
    GameIconModel(const QStyle &style, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel *source) override;

    QIcon iconFor(const QString &command) const;

private:
    const QStyle &m_style;
    // By command: the icon provider and the file checks are slow for every paint.
    mutable QHash<QString, QIcon> m_icons;
};
