// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusServiceWatcher;

// Whether the desktop's panel offers a tray now, as the status notifier watcher on the session
// bus tells it: a host registered with a running watcher. The panel may start after the program
// or restart while it runs; every change is told.
class TrayWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit TrayWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    // False until the watcher's first answer.
    bool hasTray() const { return m_hasTray; }

Q_SIGNALS:
    void trayChanged(bool hasTray);

private Q_SLOTS:
    // From the watcher: a host came or went.
    void askWatcher();

private:
    void setHasTray(bool hasTray);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_service = nullptr;
    bool m_hasTray = false;
    // Answers to older questions are dropped: only the latest tells the state.
    quint64 m_question = 0;
};
