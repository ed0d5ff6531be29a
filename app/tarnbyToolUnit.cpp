#include "app/tarnbyToolUnit.h"

#include "ui_tarnbyToolUnit.h"

TtarnbyToolMain::TtarnbyToolMain(QWidget *parent) : QMainWindow(parent), ui(new Ui::TtarnbyToolMain)
{
    ui->setupUi(this);
}

TtarnbyToolMain::~TtarnbyToolMain()
{
    delete ui;
}
