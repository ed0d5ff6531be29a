#pragma once

#include <QDialog>

#include "app/TreeSearch.h"

namespace Ui {
class TFindDlg;
}
class QLineEdit;

// Asks for the callsign or channel to find; keeps the text from one use to the next.
class TFindDlg final : public QDialog
{
    Q_OBJECT

public:
    explicit TFindDlg(QWidget *parent = nullptr);
    ~TFindDlg() override;

    QLineEdit *Callsign() const;
    // The typed text with the two check boxes; both on by default, which finds the exact text.
    TreeSearch search() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TFindDlg *ui;
};
