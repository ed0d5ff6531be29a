#pragma once

#include <QDialog>

namespace Ui {
class TCreateChannelDlg;
}
class QLineEdit;

// Asks for the name of a channel to create. Enter and Escape do not close it, only its
// buttons and the close box; it keeps the typed name from one use to the next.
class TCreateChannelDlg final : public QDialog
{
    Q_OBJECT

public:
    explicit TCreateChannelDlg(QWidget *parent = nullptr);
    ~TCreateChannelDlg() override;

    QLineEdit *Channel() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::TCreateChannelDlg *ui;
};
