// SPDX-License-Identifier: GPL-3.0-or-later
// Takes docs/live-view.png: the main window against a simulator whose report changes, after one
// automatic update, every channel open. Rendered on the offscreen platform.
#include <cstdio>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

#include "gui/MainWindow.h"
#include "gui/live/AutoRefresh.h"
#include "tools/BasestationSimulator.h"

// Saves a picture of the main window after its report has changed once. A simulator serves two
// versions of the sample in turn: the first refresh is awaited, the tree is expanded, and then one
// automatic update is awaited before the grab. A step that fails or takes over 10 s ends the
// program with status 1.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/live-view.png");

    BasestationSimulator simulator;
    const QByteArray before = simulator.statusReport();
    QByteArray after = before;
    after.replace("member \"kestrel\"\r\n", "member \"Wren\"\r\n");
    // The count is raised from 0 to 1 along with the added member line, so the edited report still
    // agrees with itself.
    after.replace("channel \"/Quiet Corner\"\r\nmembercount 0",
                  "channel \"/Quiet Corner\"\r\nmembercount 1\r\nmember \"Juno\"");
    // A third status request would get the first version again, so the picture has to follow soon
    // after a single update.
    simulator.setStatusReports({before, after});
    if (!simulator.listen(QHostAddress::LocalHost, 0))
        return 1;

    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    QFile settings(settingsPath);
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[host]\naddress=127.0.0.1\n[auto-refresh]\nenabled=1\ninterval=1\n"
                   "[watch]\n0=Wren\n1=Mira\n");
    settings.close();

    MainWindow window(settingsPath);
    window.setBasestationPort(simulator.port());
    QSignalSpy finished(&window, &MainWindow::refreshFinished);
    QSignalSpy applied(window.autoRefresh(), &AutoRefresh::updateApplied);
    window.show();
    if (!finished.wait(10000))
        return 1;
    // Expanded before the update is awaited, so the change arrives in a tree that is already open.
    window.findChild<QTreeView *>(QStringLiteral("channelTree"))->expandAll();
    if (!applied.wait(10000))
        return 1;
    QApplication::processEvents();
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
