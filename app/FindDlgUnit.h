#pragma once

#include <QDialog>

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

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TFindDlg *ui;
};
