// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/WeekStripView.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

namespace {

constexpr int CellWidth = 16;
constexpr int CellHeight = 14;

QColor shade(const QColor &empty, const QColor &full, double share)
{
    const double s = std::clamp(share, 0.0, 1.0);
    return QColor::fromRgbF(float(empty.redF() + (full.redF() - empty.redF()) * s),
                            float(empty.greenF() + (full.greenF() - empty.greenF()) * s),
                            float(empty.blueF() + (full.blueF() - empty.blueF()) * s));
}

} // namespace

WeekStripView::WeekStripView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void WeekStripView::setStrip(const WeekStrip &strip)
{
    m_strip = strip;
    update();
}

void WeekStripView::clear()
{
    setStrip(WeekStrip{});
}

QRectF WeekStripView::gridArea() const
{
    const QFontMetrics metrics = fontMetrics();
    qreal labelWidth = 0;
    for (int day = 1; day <= 7; ++day)
        labelWidth = std::max<qreal>(
            labelWidth, metrics.horizontalAdvance(QLocale().dayName(day, QLocale::ShortFormat)));
    return QRectF(labelWidth + 6, metrics.height() + 2, 24 * CellWidth, 7 * CellHeight);
}

QSize WeekStripView::sizeHint() const
{
    const QRectF area = gridArea();
    return QSize(int(area.right()) + 2, int(area.bottom()) + 2);
}

QRectF WeekStripView::cellRect(int day, int hour) const
{
    const QRectF area = gridArea();
    return QRectF(area.left() + hour * CellWidth, area.top() + day * CellHeight, CellWidth - 1,
                  CellHeight - 1);
}

void WeekStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = gridArea();
    const QColor text = palette().color(QPalette::WindowText);
    painter.setPen(text);
    for (int hour = 0; hour < 24; hour += 6)
        painter.drawText(QRectF(cellRect(0, hour).left(), 0, 3 * CellWidth, area.top()),
                         Qt::AlignLeft | Qt::AlignBottom, QString::number(hour));
    for (int day = 0; day < 7; ++day)
        painter.drawText(QRectF(0, cellRect(day, 0).top(), area.left() - 4, CellHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QLocale().dayName(day + 1, QLocale::ShortFormat));
    const QColor empty = palette().color(QPalette::Base);
    const QColor full = palette().color(QPalette::Highlight);
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            painter.fillRect(cellRect(day, hour), shade(empty, full, m_strip[day][hour]));
}

bool WeekStripView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int day = 0; day < 7; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                if (!cellRect(day, hour).contains(help->pos()))
                    continue;
                QToolTip::showText(help->globalPos(),
                                   tr("%1 %2:00\u2013%3:00: on %4% of those days")
                                       .arg(QLocale().dayName(day + 1))
                                       .arg(hour, 2, 10, QLatin1Char('0'))
                                       .arg((hour + 1) % 24, 2, 10, QLatin1Char('0'))
                                       .arg(qRound(m_strip[day][hour] * 100)),
                                   this);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
