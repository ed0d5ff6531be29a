// SPDX-License-Identifier: GPL-3.0-or-later
// Takes docs/favourites.png: the main window with its Favourites pane, three favourites on
// loopback (the one shown, another with watched friends on it, one that refuses). Rendered on the
// offscreen platform.
#include <cstdio>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "gui/MainWindow.h"
#include "tools/BasestationSimulator.h"

// Saves a picture of the main window with three loopback favourites. Two simulators run inside
// this process, and a third port is taken and given up again so that connections to it are
// refused. Their ports go into a settings file that has to be complete before the window is built
// on it. After the first refresh the pane is opened and its rows are polled until checked, then
// the picture is taken. Setup, refresh and saving failures end with status 1.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/favourites.png");

    BasestationSimulator shown;
    BasestationSimulator ladder;
    // Both simulators start from the same sample, and these edits tell the second apart. replace()
    // changes nothing when its text is absent, so the strings have to match the sample exactly.
    QByteArray report = ladder.statusReport();
    report.replace("Demo basestation", "Ladder Night");
    report.replace("member \"ACE\"\r\n", "member \"Jon\"\r\n");
    ladder.setStatusReports({report});
    QTcpServer gone;
    if (!shown.listen(QHostAddress::LocalHost, 0) || !ladder.listen(QHostAddress::LocalHost, 0) ||
        !gone.listen(QHostAddress::LocalHost, 0))
        return 1;
    // Read before close(), since a server that no longer listens reports port 0.
    const quint16 gonePort = gone.serverPort();
    gone.close();

    QTemporaryDir folder;
    const QString settingsPath = folder.filePath(QStringLiteral("tarnbytool.ini"));
    QFile settings(settingsPath);
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write(
        "[host]\naddress=127.0.0.1\n[watch]\n0=Mira\n1=Jon\n2=kestrel\n[favourites]\n0=" +
        QStringLiteral("127.0.0.1:%1").arg(shown.port()).toUtf8() +
        "\n1=" + QStringLiteral("127.0.0.1:%1").arg(ladder.port()).toUtf8() +
        "\n2=" + QStringLiteral("127.0.0.1:%1").arg(gonePort).toUtf8() + "\n2.name=Old Server\n");
    // Closing writes out the buffered text, so the window finds the whole file.
    settings.close();

    MainWindow window(settingsPath);
    // The address in the settings carries no port, and the simulator's was chosen by the system at
    // run time.
    window.setBasestationPort(shown.port());
    window.resize(1320, 520);
    QSignalSpy finished(&window, &MainWindow::refreshFinished);
    window.show();
    if (!finished.wait(10000))
        return 1;
    window.findChild<QAction *>(QStringLiteral("favouritesPaneAction"))->trigger();
    auto *view = window.findChild<QTreeView *>(QStringLiteral("favouritesView"));
    window.findChild<QTreeView *>(QStringLiteral("channelTree"))->expandAll();
    const auto allChecked = [view] {
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (view->model()->index(row, 1).data().toString() == QLatin1String("not checked"))
                return false;
        }
        return true;
    };
    // Waits at most 100 times 100 ms, about 10 s. After that the picture is taken even if a row is
    // still unchecked.
    for (int i = 0; i < 100 && !allChecked(); ++i)
        QTest::qWait(100);
    view->setCurrentIndex(view->model()->index(1, 0));
    // Wide enough for the friends column too.
    window.resizeDocks({window.findChild<QDockWidget *>(QStringLiteral("favouritesDock"))}, {600},
                       Qt::Horizontal);
    // Lets pending layout and paint events from the selection and the resize run before the grab.
    QApplication::processEvents();
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
