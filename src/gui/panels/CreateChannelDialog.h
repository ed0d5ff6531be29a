// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace Ui {
class CreateChannelDialog;
}

// Asks for the name of a channel to create. Enter and Escape do not close it, only its
// buttons and the close box; it keeps the typed name from one use to the next.
class CreateChannelDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit CreateChannelDialog(QWidget *parent = nullptr);
    ~CreateChannelDialog() override;

    // The name typed, as typed.
    QString channelName() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::CreateChannelDialog *ui;
};
