// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/panels/CreateChannelDialog.h"

#include <QKeyEvent>
#include <QPushButton>

#include "ui_CreateChannelDialog.h"

CreateChannelDialog::CreateChannelDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::CreateChannelDialog)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui->channelNameLabel->setAccessibleName(ui->channelNameLabel->text());
    ui->channelNameEdit->setAccessibleName(ui->channelNameLabel->text());
    ui->okButton->setAccessibleName(ui->okButton->text());
    ui->cancelButton->setAccessibleName(ui->cancelButton->text());
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CreateChannelDialog::~CreateChannelDialog()
{
    delete ui;
}

QString CreateChannelDialog::channelName() const
{
    return ui->channelNameEdit->text();
}

void CreateChannelDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->channelNameEdit->setFocus();
    // Selected after the opening's own events, which would drop a selection made now.
    QMetaObject::invokeMethod(ui->channelNameEdit, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void CreateChannelDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog closes on Escape and on Enter through a default button; this dialog has no
    // default or cancel button. Enter still presses a button that has the focus.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
