/*
 * Runs the main window until the event loop ends, then lets LeaveIfBusy decide how the process
 * exits.
 */
#include <QApplication>

#include "app/ProgramExit.h"
#include "app/tarnbyToolUnit.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarnbytool"));
    QApplication::setOrganizationName(QStringLiteral("TarnbyTool"));
    QApplication::setApplicationDisplayName(QStringLiteral("TarnbyTool"));
    // Lets the desktop group the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarnbytool.TarnbyTool"));

    int result = 0;
    {
        // The inner block destroys the window before LeaveIfBusy, which may exit without running
        // destructors.
        TtarnbyToolMain window;
        window.show();
        result = app.exec();
    }
    LeaveIfBusy(result);
    return result;
}
