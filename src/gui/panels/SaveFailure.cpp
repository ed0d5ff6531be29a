// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/panels/SaveFailure.h"

#include <QMessageBox>
#include <QSet>
#include <QString>

void tellSaveFailure(QWidget *over, const QString &message)
{
    // A failure told from a signal (a thread's, a timer's) can come again while its box waits.
    static QSet<QString> open;
    if (message.isEmpty() || open.contains(message))
        return;
    open.insert(message);
    QMessageBox::critical(over, QStringLiteral("TarnbyTool"), message);
    open.remove(message);
}

bool tellSaveFailure(QWidget *over, const Result<> &saved)
{
    if (!saved)
        tellSaveFailure(over, saved.error());
    return bool(saved);
}
