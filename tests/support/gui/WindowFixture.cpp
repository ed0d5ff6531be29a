// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/gui/WindowFixture.h"

#include <QSignalSpy>
#include <QTest>

#include "gui/MainWindow.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/TestFiles.h"

// Holds the default report and brings a window up in a fixed order: settings file, canned reply,
// window, port, then show and wait. The reply must be set before the window can ask for it.
const QByteArray WindowFixture::DefaultReport =
    statusReportOf({QStringLiteral("/Lobby:Mira,Bob"), QStringLiteral("/Racing:Ann")});

WindowFixture::WindowFixture() = default;

// The window goes first: its threads still talk to the basestation.
WindowFixture::~WindowFixture()
{
    m_window.reset();
}

bool WindowFixture::start(const QByteArray &settings, const QByteArray &report)
{
    if (!m_dir.isValid() || !m_basestation.isListening())
        return false;
    // Null and empty differ here: QByteArray("") is not null, so it still goes to writeFileBytes.
    if (!settings.isNull() && !writeFileBytes(settingsPath(), settings))
        return false;
    m_basestation.setResponse(StatusPath, report);
    m_window = std::make_unique<MainWindow>(settingsPath());
    m_window->setBasestationPort(m_basestation.port());
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    // Exposure is waited for only once a refresh has finished.
    return finished.wait(10000) && QTest::qWaitForWindowExposed(m_window.get());
}
