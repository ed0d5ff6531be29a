// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/settings/GameIconModel.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QSize>
#include <QStyle>

#include "core/launch/GameLauncher.h"
#include "core/launch/ProgramCheck.h"
#include "core/settings/GameList.h"

GameIconModel::GameIconModel(const QStyle &style, QObject *parent)
    : QIdentityProxyModel(parent), m_style(style)
{}

void GameIconModel::setSourceModel(QAbstractItemModel *source)
{
    QIdentityProxyModel::setSourceModel(source);
    // A program may have come or gone since the list was last shown.
    connect(source, &QAbstractItemModel::modelReset, this, [this] { m_icons.clear(); });
}

QVariant GameIconModel::data(const QModelIndex &index, int role) const
{
    const auto *games = qobject_cast<const GameList *>(sourceModel());
    if (role == Qt::SizeHintRole)
        return QSize(0, 16);
    if (role != Qt::DecorationRole || !games || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    return iconFor(games->at(index.row()).joinCommand);
}

QIcon GameIconModel::iconFor(const QString &command) const
{
    if (const auto known = m_icons.constFind(command); known != m_icons.constEnd())
        return *known;
    const QIcon generic = QIcon::fromTheme(QStringLiteral("application-x-executable"),
                                           m_style.standardIcon(QStyle::SP_FileIcon));
    QIcon icon = generic;
    if (isGameCommandUsable(command)) {
        // The whole command naming a program: that file's own icon.
        if (isExecutableFile(command)) {
            const QIcon own = QFileIconProvider().icon(QFileInfo(command));
            icon = own.isNull() ? generic : own;
        } else if (!gameCommandRuns(command)) {
            // Nothing this command names can run: it must not look like a working program.
            icon = QIcon::fromTheme(QStringLiteral("dialog-warning"),
                                    m_style.standardIcon(QStyle::SP_MessageBoxWarning));
        }
    }
    // At the list's size, as the list shows it.
    icon = QIcon(icon.pixmap(16, 16));
    m_icons.insert(command, icon);
    return icon;
}
