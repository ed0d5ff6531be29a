// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/panels/MemberPanel.h"

#include <QLabel>
#include <QLineEdit>

#include "core/launch/GameLauncher.h"
#include "core/text/OutsideText.h"

namespace {

// Finds a form's callsign, address and port fields by object name, gives them the button
// background and their captions as accessible names, then fills and empties them together. The
// callsign is kept twice, raw in m_callsignText and made visible in its field, while address and
// port are read back from the fields themselves.
QLineEdit *field(QWidget &panel, const char *name, const char *label)
{
    auto *edit = panel.findChild<QLineEdit *>(QLatin1String(name));
    Q_ASSERT(edit);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
    if (const auto *caption = panel.findChild<QLabel *>(QLatin1String(label)))
        edit->setAccessibleName(caption->text());
    return edit;
}

} // namespace

MemberPanel::MemberPanel(QWidget &panel)
    : QObject(&panel), m_callsign(field(panel, "callsignEdit", "callsignLabel")),
      m_address(field(panel, "memberAddressEdit", "memberAddressLabel")),
      m_port(field(panel, "memberPortEdit", "memberPortLabel"))
{}

void MemberPanel::showMember(const QString &callsign)
{
    // Goes first, so the previous member's address and port do not stand beside the new callsign;
    // showAddress must therefore come after showMember.
    clear();
    m_callsignText = callsign;
    m_callsign->setText(OutsideText::visible(callsign));
    // A callsign longer than the field shows its start.
    m_callsign->setCursorPosition(0);
}

void MemberPanel::showAddress(const MemberAddress &address)
{
    m_address->setText(address.address);
    m_port->setText(QString::number(address.port));
}

void MemberPanel::clear()
{
    m_callsign->clear();
    m_callsignText.clear();
    m_address->clear();
    m_port->clear();
}

QString MemberPanel::callsign() const
{
    return m_callsignText;
}

QString MemberPanel::address() const
{
    return m_address->text();
}

std::optional<QString> MemberPanel::foundAddress() const
{
    const QString address = m_address->text();
    if (!isMemberAddressKnown(address))
        return std::nullopt;
    // Port 4000 gives the address followed by ":4000".
    return address + QLatin1Char(':') + m_port->text();
}
