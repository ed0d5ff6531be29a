#include "voice/CreateChannelUnit.h"

#include <QKeyEvent>
#include <QPushButton>

#include "ui_CreateChannelUnit.h"

TCreateChannelDlg::TCreateChannelDlg(QWidget *parent)
    : QDialog(parent), ui(new Ui::TCreateChannelDlg)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui->Label1->setAccessibleName(ui->Label1->text());
    ui->Channel->setAccessibleName(ui->Label1->text());
    ui->OKBtn->setAccessibleName(ui->OKBtn->text());
    ui->CancelBtn->setAccessibleName(ui->CancelBtn->text());
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TCreateChannelDlg::~TCreateChannelDlg()
{
    delete ui;
}

QLineEdit *TCreateChannelDlg::Channel() const
{
    return ui->Channel;
}

void TCreateChannelDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->Channel->setFocus();
    // Selected after the opening's own events, which would drop a selection made now.
    QMetaObject::invokeMethod(ui->Channel, &QLineEdit::selectAll, Qt::QueuedConnection);
}

void TCreateChannelDlg::keyPressEvent(QKeyEvent *event)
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
