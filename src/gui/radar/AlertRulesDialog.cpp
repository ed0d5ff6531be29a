// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/radar/AlertRulesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Builds the form for the alert rules in code and converts between its widgets and a
// FriendAlerts::Rules value. setRules fills the widgets and rules reads them back; OK and Cancel
// only close the dialog, so the caller decides by its result whether to read the rules. Each check
// box stands for a part that can be absent, and updateEnabled keeps the fields beside it enabled
// only while it is ticked.
const QTime DefaultQuietFrom(23, 0);
const QTime DefaultQuietTo(8, 0);
constexpr int DefaultGathering = 3;

} // namespace

AlertRulesDialog::AlertRulesDialog(QWidget *parent)
    : QDialog(parent), m_rejoinSpin(new QSpinBox(this)), m_quietCheck(new QCheckBox(this)),
      m_quietFromEdit(new QTimeEdit(this)), m_quietToEdit(new QTimeEdit(this)),
      m_gatheringCheck(new QCheckBox(this)), m_gatheringSpin(new QSpinBox(this))
{
    setWindowTitle(tr("Friend Alerts"));
    m_rejoinSpin->setObjectName(QStringLiteral("rejoinMinutesSpin"));
    // The spin box clamps what setRules puts in: 90 minutes would show as 60 and be read back as
    // 60.
    m_rejoinSpin->setRange(0, 60);
    m_rejoinSpin->setSuffix(tr(" min"));
    m_rejoinSpin->setAccessibleName(tr("Quiet after a return"));
    m_quietCheck->setObjectName(QStringLiteral("quietHoursCheck"));
    m_quietCheck->setText(tr("Hold notifications from"));
    for (QTimeEdit *edit : {m_quietFromEdit, m_quietToEdit})
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
    m_quietFromEdit->setObjectName(QStringLiteral("quietFromEdit"));
    m_quietFromEdit->setAccessibleName(tr("Quiet hours from"));
    m_quietToEdit->setObjectName(QStringLiteral("quietToEdit"));
    m_quietToEdit->setAccessibleName(tr("Quiet hours until"));
    m_gatheringCheck->setObjectName(QStringLiteral("gatheringCheck"));
    m_gatheringCheck->setText(tr("Tell me when at least"));
    m_gatheringSpin->setObjectName(QStringLiteral("gatheringSpin"));
    m_gatheringSpin->setRange(2, 100);
    m_gatheringSpin->setAccessibleName(tr("Friends in a gathering"));

    // The row layouts have no parent here; the form takes them over in addRow.
    auto *quiet = new QHBoxLayout;
    quiet->addWidget(m_quietCheck);
    quiet->addWidget(m_quietFromEdit);
    quiet->addWidget(new QLabel(tr("until"), this));
    quiet->addWidget(m_quietToEdit);
    quiet->addStretch();
    auto *gathering = new QHBoxLayout;
    gathering->addWidget(m_gatheringCheck);
    gathering->addWidget(m_gatheringSpin);
    gathering->addWidget(new QLabel(tr("of my watched friends are on one basestation"), this));
    gathering->addStretch();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout(this);
    form->addRow(tr("A friend who comes back within"), m_rejoinSpin);
    form->addRow(new QLabel(tr("is not announced again."), this));
    form->addRow(quiet);
    form->addRow(gathering);
    form->addRow(buttons);

    connect(m_quietCheck, &QCheckBox::toggled, this, &AlertRulesDialog::updateEnabled);
    connect(m_gatheringCheck, &QCheckBox::toggled, this, &AlertRulesDialog::updateEnabled);
    // Comes after the ranges and connections, so the fields and their enabled states already agree
    // before a caller sets any rules.
    setRules({});
}

void AlertRulesDialog::setRules(const FriendAlerts::Rules &rules)
{
    m_rejoinSpin->setValue(rules.rejoinMinutes);
    // Quiet hours need both ends; with only one of them set they count as off, and rules then
    // returns neither.
    const bool quiet = rules.quietFrom && rules.quietTo;
    m_quietCheck->setChecked(quiet);
    // Without quiet hours the fields still get the defaults, so ticking the box starts from 23:00
    // until 08:00.
    m_quietFromEdit->setTime(quiet ? *rules.quietFrom : DefaultQuietFrom);
    m_quietToEdit->setTime(quiet ? *rules.quietTo : DefaultQuietTo);
    m_gatheringCheck->setChecked(rules.gatheringSize > 0);
    m_gatheringSpin->setValue(rules.gatheringSize > 0 ? rules.gatheringSize : DefaultGathering);
    // Needed besides the toggled connections, because a check box that already has the wanted
    // state sends no signal.
    updateEnabled();
}

FriendAlerts::Rules AlertRulesDialog::rules() const
{
    FriendAlerts::Rules rules;
    rules.rejoinMinutes = m_rejoinSpin->value();
    // The disabled fields keep their times, so the check box alone decides whether they count.
    // Their order is not checked: 23:00 until 08:00 is passed on as it is.
    if (m_quietCheck->isChecked()) {
        rules.quietFrom = m_quietFromEdit->time();
        rules.quietTo = m_quietToEdit->time();
    }
    // 0 stands for off, as setRules reads it; the spin box itself starts at 2 and cannot produce
    // it.
    rules.gatheringSize = m_gatheringCheck->isChecked() ? m_gatheringSpin->value() : 0;
    return rules;
}

void AlertRulesDialog::updateEnabled()
{
    m_quietFromEdit->setEnabled(m_quietCheck->isChecked());
    m_quietToEdit->setEnabled(m_quietCheck->isChecked());
    m_gatheringSpin->setEnabled(m_gatheringCheck->isChecked());
}
