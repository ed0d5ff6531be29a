// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/LoopbackBasestation.h"

class MainWindow;

// The main window as a GUI test starts it: its settings in a file of a temporary folder, asking
// a loopback basestation that serves a status report, shown, its first refresh done.
class WindowFixture final
{
public:
    // A report of two channels: /Lobby with Mira and Bob, /Racing with Ann.
    static const QByteArray DefaultReport;

    WindowFixture();
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    // Writes settings (when not null) and starts the window; false when its first refresh did
    // not end within 10 s.
    bool start(const QByteArray &settings = {}, const QByteArray &report = DefaultReport);

    MainWindow &window() const { return *m_window; }
    LoopbackBasestation &basestation() { return m_basestation; }
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("tarnbytool.ini")); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    LoopbackBasestation m_basestation;
    std::unique_ptr<MainWindow> m_window;
};
