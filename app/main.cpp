#include <QApplication>

#include "app/tarnbyToolUnit.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TtarnbyToolMain window;
    window.show();
    return app.exec();
}
