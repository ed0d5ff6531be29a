// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "app/CommandLine.h"
#include "app/WhoCommand.h"
#include "app/WindowPlatform.h"
#include "gui/MainWindow.h"
#include "gui/desktop/DeferredIcon.h"

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(QStringLiteral("tarnbytool"));
    QApplication::setApplicationVersion(programVersion());

    // Help, version and mistakes need no display, so they come before the GUI starts: where no
    // display can be opened, a mistake still ends with the usage and status 2.
    CommandLine commandLine;
    const CommandLine::Outcome early =
        commandLine.parse(CommandLine::withoutQtOptions(argumentsOf(argc, argv)));
    if (early == CommandLine::Outcome::Who) {
        QCoreApplication app(argc, argv);
        const QString settingsPath = commandLine.settingsPath();
        return runWho(settingsPath.isEmpty() ? Settings::defaultSettingsFiles()
                                             : SettingsFiles{settingsPath, {}},
                      commandLine.whoAsJson());
    }
    if (early != CommandLine::Outcome::Run) {
        QCoreApplication app(argc, argv);
        return commandLine.finish(early);
    }

    const WindowPlatform platform(argumentsOf(argc, argv));
    platform.chooseDefault();
    WindowPlatform::installFailureReport(platform);
    QApplication app(argc, argv);
    // The style the user chose (-style, the desktop's), wrapped.
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()));
    QApplication::setOrganizationName(QStringLiteral("TarnbyTool"));
    QApplication::setApplicationDisplayName(QStringLiteral("TarnbyTool"));
    // Lets the desktop group the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarnbytool.tarnbytool"));

    // Parsed again without the options Qt took for itself (-platform, -style, ...).
    const CommandLine::Outcome outcome = commandLine.parse(QCoreApplication::arguments());
    if (outcome != CommandLine::Outcome::Run)
        return commandLine.finish(outcome);

    const QString settingsPath = commandLine.settingsPath();
    // A file named on the command line is read and saved where it is.
    MainWindow window(settingsPath.isEmpty() ? Settings::defaultSettingsFiles()
                                             : SettingsFiles{settingsPath, {}});
    if (const auto basestation = commandLine.basestation())
        window.settings().setSessionAddress(*basestation);
    window.show();
    return app.exec();
}
