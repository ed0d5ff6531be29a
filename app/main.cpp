#include <QApplication>

#include "app/ProgramExit.h"
#include "app/tarnbyToolUnit.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("TarnbyTool"));

    int result = 0;
    {
        TtarnbyToolMain window;
        window.show();
        result = app.exec();
    }
    LeaveIfBusy(result);
    return result;
}
