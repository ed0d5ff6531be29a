// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for start-up: a Qt Widgets program that shows one window with one line of text.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("TarnbyTool"));
    window.resize(492, 411);
    window.show();
    return app.exec();
}
