#pragma once

#include <QMainWindow>

namespace Ui {
class TtarnbyToolMain;
}

class TtarnbyToolMain final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TtarnbyToolMain(QWidget *parent = nullptr);
    ~TtarnbyToolMain() override;

private:
    Ui::TtarnbyToolMain *ui;
};
