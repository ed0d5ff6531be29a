// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QObject>

#include "core/basestation/MemberLookup.h"

class QLineEdit;
class QWidget;

// The member fields of the main window: one member's callsign, address and port together.
class MemberPanel final : public QObject
{
    Q_OBJECT

public:
    // Drives the form's panel and the fields in it.
    explicit MemberPanel(QWidget &panel);

    // The member's callsign, its address and port still to come.
    void showMember(const QString &callsign);
    void showAddress(const MemberAddress &address);
    void clear();

    QString callsign() const;
    QString address() const;
    // The address and port, when a lookup found them.
    std::optional<QString> foundAddress() const;

private:
    QLineEdit *m_callsign = nullptr;
    // As it came: the field shows its control characters as placeholders.
    QString m_callsignText;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_port = nullptr;
};
