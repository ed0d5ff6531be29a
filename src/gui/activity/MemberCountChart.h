// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "core/history/HistoryTypes.h"

// The basestation's member count over a period as one line, drawn with QPainter. Pointing at
// the chart shows the time and count of the nearest point.
class MemberCountChart final : public QWidget
{
    Q_OBJECT

public:
    explicit MemberCountChart(QWidget *parent = nullptr);

    void setPoints(const QList<CountPoint> &points, qint64 from, qint64 to);
    // The time and count under the pointer, as "20:14  12 members"; empty when none.
    QString readout() const { return m_readout; }
    // What the axis says at an end of the period: "yesterday 20:17", "today 20:17".
    QString endLabel(qint64 time) const;
    // The highest count of each hour, one a line ("today 20:00: 12 members"): the chart's
    // accessible description.
    QString countsByHour() const;
    // Where a point is drawn, for a count and time within the period.
    QPointF position(qint64 time, int members) const;

    QSize sizeHint() const override { return {480, 160}; }
    QSize minimumSizeHint() const override { return {200, 100}; }

Q_SIGNALS:
    void readoutChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRectF plotArea() const;
    void setReadout(const QString &text);

    QList<CountPoint> m_points;
    // The count at the top of the scale, taken from the points when they are set: every point
    // drawn reads it.
    int m_top = 4;
    qint64 m_from = 0;
    qint64 m_to = 1;
    std::optional<qsizetype> m_hovered;
    QString m_readout;
};
