// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/MemberCountChart.h"

#include <algorithm>

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/history/HistoryRecorder.h"

// Draws the member count of a period as one line and reports the point nearest the mouse.
// setPoints() fixes the scale and the period, and the geometry helpers plotArea() and position()
// turn these into pixels for painting. Mouse movement runs the same mapping backwards, from pixel
// to time to point, and stores the index of that point, which paintEvent() then marks. The index
// refers to the current list, so new points drop it. The list has to be in ascending time order,
// since the hourly text, the joining of the line and the search for the nearest point rely on
// that.
MemberCountChart::MemberCountChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MemberCountChart::setPoints(const QList<CountPoint> &points, qint64 from, qint64 to)
{
    m_points = points;
    int most = 0;
    for (const CountPoint &point : m_points)
        most = std::max(most, point.members);
    // A little room above the highest point, and a scale of at least a few members.
    m_top = std::max(4, most + most / 8 + 1);
    m_from = from;
    // Keeps the period at least 1 ms long, because position() divides by its length.
    m_to = std::max(to, from + 1);
    m_hovered.reset();
    setReadout({});
    // Has to follow the new period: the hour labels come from endLabel(), which reads m_to and
    // m_from.
    setAccessibleDescription(countsByHour());
    update();
}

QString MemberCountChart::endLabel(qint64 time) const
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(time);
    if (m_to - m_from > 2 * 24 * 3600 * 1000LL)
        return when.toString(QStringLiteral("ddd d MMM"));
    // Both ends of a day read the same time: the day tells them apart.
    const qint64 days = when.date().daysTo(QDateTime::fromMSecsSinceEpoch(m_to).date());
    const QString clock = when.toString(QStringLiteral("HH:mm"));
    if (days == 0)
        return tr("today %1").arg(clock);
    if (days == 1)
        return tr("yesterday %1").arg(clock);
    return when.toString(QStringLiteral("ddd HH:mm"));
}

QString MemberCountChart::countsByHour() const
{
    if (m_points.isEmpty())
        return tr("No member counts recorded in this period.");
    // The highest count of each hour, in order: what the line shows, read out.
    QStringList lines;
    // No hour is open yet; flush() then writes nothing the first time round.
    qint64 hour = -1;
    int most = 0;
    QString label;
    // Writes the line of the hour just finished. It captures by reference, so it has to run before
    // hour, most and label are overwritten for the next one.
    auto flush = [&] {
        if (hour >= 0)
            lines << (most == 1 ? tr("%1: 1 member").arg(label)
                                : tr("%1: %2 members").arg(label).arg(most));
    };
    for (const CountPoint &point : m_points) {
        const qint64 thisHour = point.time / (3600 * 1000);
        if (thisHour != hour) {
            flush();
            hour = thisHour;
            most = 0;
            QDateTime start = QDateTime::fromMSecsSinceEpoch(point.time);
            // Labels the hour by its start: a first point at 20:14 gives "20:00".
            start.setTime(QTime(start.time().hour(), 0));
            label = endLabel(start.toMSecsSinceEpoch());
        }
        most = std::max(most, point.members);
    }
    // The loop flushes when the hour changes, so the last hour is still pending here.
    flush();
    return lines.join(QLatin1Char('\n'));
}

QRectF MemberCountChart::plotArea() const
{
    const QFontMetrics metrics = fontMetrics();
    // The left margin fits the widest scale number, so the plot moves when m_top gains a digit.
    // Half a text line stays free above, as the top number is centred on the top line.
    const qreal left = metrics.horizontalAdvance(QString::number(m_top)) + 8;
    const qreal bottom = metrics.height() + 6;
    return QRectF(left, metrics.height() / 2.0 + 2, width() - left - 8,
                  height() - bottom - metrics.height() / 2.0 - 2);
}

QPointF MemberCountChart::position(qint64 time, int members) const
{
    const QRectF area = plotArea();
    const qreal x = area.left() + area.width() * qreal(time - m_from) / qreal(m_to - m_from);
    // Pixels grow downwards, so the count is taken off the bottom edge: with m_top at 14, a count
    // of 7 lies halfway up.
    const qreal y = area.bottom() - area.height() * qreal(members) / qreal(m_top);
    return {x, y};
}

void MemberCountChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The widget is marked as painting all its pixels itself, so Qt does not clear it first;
    // without this fill old content would remain.
    painter.fillRect(rect(), palette().base());
    const QRectF area = plotArea();
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(50);

    painter.setPen(grid);
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topLeft(), area.topRight());
    painter.setPen(text);
    const QFontMetrics metrics = fontMetrics();
    painter.drawText(
        QRectF(0, area.top() - metrics.height() / 2.0, area.left() - 4, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, QString::number(m_top));
    painter.drawText(
        QRectF(0, area.bottom() - metrics.height() / 2.0, area.left() - 4, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    const QRectF labels(area.left(), area.bottom() + 3, area.width(), metrics.height());
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignTop, endLabel(m_from));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, endLabel(m_to));

    if (m_points.isEmpty()) {
        painter.setPen(grid.darker());
        painter.drawText(area, Qt::AlignCenter, tr("Nothing recorded in this period"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const QPointF at = position(m_points[i].time, m_points[i].members);
        // Points further apart than the recorder's gap are not joined: nothing was recorded
        // between them.
        if (i == 0 || m_points[i].time - m_points[i - 1].time > HistoryRecorder::DefaultGapMs)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // Drawn before a brush is set: with one, the path would be closed and filled as an area.
    painter.drawPath(path);
    // A lone point is not a line: a dot shows it.
    painter.setBrush(palette().color(QPalette::Highlight));
    if (m_points.size() == 1)
        painter.drawEllipse(position(m_points[0].time, m_points[0].members), 2.5, 2.5);
    if (m_hovered) {
        const CountPoint &point = m_points[*m_hovered];
        const QPointF at = position(point.time, point.members);
        painter.setPen(grid);
        painter.drawLine(QPointF(at.x(), area.top()), QPointF(at.x(), area.bottom()));
        painter.setPen(QPen(text, 1));
        painter.drawEllipse(at, 4, 4);
    }
}

void MemberCountChart::mouseMoveEvent(QMouseEvent *event)
{
    if (m_points.isEmpty())
        return;
    const QRectF area = plotArea();
    const qreal fraction = (event->position().x() - area.left()) / area.width();
    // In the margins this falls outside the period; the search below then settles on the first or
    // last point.
    const qint64 time = m_from + qint64(fraction * qreal(m_to - m_from));
    auto next = std::lower_bound(m_points.cbegin(), m_points.cend(), time,
                                 [](const CountPoint &point, qint64 t) { return point.time < t; });
    // The end is tested first, so next is not read when it lies past the last point. With points
    // at 100 and 200, time 140 finds 200 and steps back to 100, being 40 away against 60; a tie at
    // 150 stays with the later point.
    if (next == m_points.cend() ||
        (next != m_points.cbegin() && time - std::prev(next)->time < next->time - time))
        next = next == m_points.cbegin() ? next : std::prev(next);
    m_hovered = next - m_points.cbegin();
    const QString format = m_to - m_from > 2 * 24 * 3600 * 1000LL ? QStringLiteral("ddd HH:mm")
                                                                  : QStringLiteral("HH:mm");
    const QString when = QDateTime::fromMSecsSinceEpoch(next->time).toString(format);
    setReadout(next->members == 1 ? tr("%1  1 member").arg(when)
                                  : tr("%1  %2 members").arg(when).arg(next->members));
    update();
}

void MemberCountChart::leaveEvent(QEvent *)
{
    m_hovered.reset();
    setReadout({});
    update();
}

void MemberCountChart::setReadout(const QString &text)
{
    // Moving the mouse within reach of the same point gives the same text, so listeners hear of
    // changes alone.
    if (text == m_readout)
        return;
    m_readout = text;
    setToolTip(text);
    Q_EMIT readoutChanged(text);
}
