// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "core/radar/FriendAlerts.h"

class QCheckBox;
class QSpinBox;
class QTimeEdit;

// The rules that keep the friend alerts quiet: how soon a friend's return is told again, quiet
// hours, and the gathering alert.
class AlertRulesDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit AlertRulesDialog(QWidget *parent = nullptr);

    void setRules(const FriendAlerts::Rules &rules);
    FriendAlerts::Rules rules() const;

private:
    void updateEnabled();

    QSpinBox *m_rejoinSpin;
    QCheckBox *m_quietCheck;
    QTimeEdit *m_quietFromEdit;
    QTimeEdit *m_quietToEdit;
    QCheckBox *m_gatheringCheck;
    QSpinBox *m_gatheringSpin;
};
