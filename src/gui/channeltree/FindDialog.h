// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "gui/channeltree/TreeSearch.h"

namespace Ui {
class FindDialog;
}

// Asks for the callsign or channel to find; keeps the text from one use to the next.
class FindDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit FindDialog(QWidget *parent = nullptr);
    ~FindDialog() override;

    // The text typed, the callsign or channel to find.
    QString text() const;
    // The typed text with the two check boxes; both on by default, which finds the exact text.
    TreeSearch search() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::FindDialog *ui;
};
