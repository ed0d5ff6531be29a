/*
 * Wires the form's two buttons to accept and reject, so a caller runs the dialog and then reads
 * one TreeSearch made from the field and boxes as they stand.
 */
#include "app/FindDlgUnit.h"

#include "ui_FindDlgUnit.h"

TFindDlg::TFindDlg(QWidget *parent) : QDialog(parent), ui(new Ui::TFindDlg)
{
    ui->setupUi(this);
    // Fixes the size that setupUi has just given the form, so it must follow that call.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ui->Callsign->setAccessibleName(ui->Label1->text());
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TFindDlg::~TFindDlg()
{
    delete ui;
}

QLineEdit *TFindDlg::Callsign() const
{
    return ui->Callsign;
}

TreeSearch TFindDlg::search() const
{
    return TreeSearch{ui->Callsign->text(), ui->matchCaseBox->isChecked(),
                      ui->wholeNameBox->isChecked()};
}

void TFindDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is reused, so the old text is selected at each showing and typing replaces it.
    ui->Callsign->setFocus();
    ui->Callsign->selectAll();
}
