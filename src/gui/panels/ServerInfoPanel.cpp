// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/panels/ServerInfoPanel.h"

#include <QLabel>

#include "core/text/OutsideText.h"
#include "gui/channeltree/ChannelTree.h"

namespace {

// Writes a server summary into labels that are looked up by object name in the form's panel. The
// constructor makes room once for this text wrapped in its label, so showSummary can switch
// between the two report texts without resizing anything.
const QString ReportExceeded = QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED");

} // namespace

ServerInfoPanel::ServerInfoPanel(QWidget &panel) : QObject(&panel), m_panel(panel)
{
    // The report state is wider than the panel: it wraps, and the panel keeps room below the
    // label's place for every line of it.
    QLabel *reportState = label("reportTruncatedLabel");
    QPalette statePalette = reportState->palette();
    statePalette.setColor(QPalette::WindowText, Qt::red);
    reportState->setPalette(statePalette);
    // The bottom of a QRect is its last pixel row, hence the 1: a panel 200 high with the label's
    // bottom at 179 leaves 20 below.
    const int belowState = m_panel.minimumHeight() - reportState->geometry().bottom() - 1;
    const QRect stateText = reportState->fontMetrics().boundingRect(
        QRect(0, 0, reportState->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, ReportExceeded);
    reportState->resize(reportState->width(), qMax(reportState->height(), stateText.height()));
    // If the label now ends at 195, the panel becomes 195 + 1 + 20 = 216 high; it never gets lower
    // than its minimum.
    m_panel.setFixedHeight(
        qMax(m_panel.minimumHeight(), reportState->geometry().bottom() + 1 + belowState));
}

QLabel *ServerInfoPanel::label(const char *name) const
{
    auto *found = m_panel.findChild<QLabel *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

void ServerInfoPanel::showSummary(const ServerSummary &summary)
{
    label("channelCountLabel")
        ->setText(QStringLiteral("%1/%2").arg(summary.channelsSeen).arg(summary.channelCount));
    label("memberCountLabel")->setText(QString::number(summary.membersSeen));
    label("serverNameLabel")
        ->setText(OutsideText::visible(ChannelTree::textFromWire(summary.serverName)));
    label("serverAddressLabel")->setText(OutsideText::visible(summary.serverAddress));
    label("reportTruncatedLabel")
        ->setText(summary.reportTruncated ? ReportExceeded : QStringLiteral("FULL REPORT"));
}
