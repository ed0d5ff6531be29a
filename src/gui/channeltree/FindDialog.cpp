// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/channeltree/FindDialog.h"

#include "ui_FindDialog.h"

// Collects a search text and two options in a window of fixed size and hands them out as a
// TreeSearch. OK and Cancel only end the dialog with accept or reject; the values stay in the
// widgets and are read through text() or search().
FindDialog::FindDialog(QWidget *parent) : QDialog(parent), ui(new Ui::FindDialog)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ui->textEdit->setAccessibleName(ui->textLabel->text());
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

FindDialog::~FindDialog()
{
    delete ui;
}

QString FindDialog::text() const
{
    return ui->textEdit->text();
}

TreeSearch FindDialog::search() const
{
    return TreeSearch{ui->textEdit->text(), ui->matchCaseBox->isChecked(),
                      ui->wholeNameBox->isChecked()};
}

void FindDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The last text is still there, so selecting it lets the first key typed replace it.
    ui->textEdit->setFocus();
    ui->textEdit->selectAll();
}
