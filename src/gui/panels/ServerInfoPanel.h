// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "core/basestation/StatusReportParser.h"

class QLabel;
class QWidget;

// The server info panel of the main window: the basestation's name and address, its channel
// and member counts, and whether the report was whole.
class ServerInfoPanel final : public QObject
{
    Q_OBJECT

public:
    // Drives the form's panel and the labels in it.
    explicit ServerInfoPanel(QWidget &panel);

    void showSummary(const ServerSummary &summary);

private:
    QLabel *label(const char *name) const;

    QWidget &m_panel;
};
