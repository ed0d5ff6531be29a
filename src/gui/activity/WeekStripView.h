// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

#include "core/history/HistoryTypes.h"

// When a member (or several together) is usually on: 7 rows (Monday first) of 24 hours, each
// cell shaded by the share of recorded days on which they were on in that hour; an hour never
// recorded is hatched as not known. The arrow keys move between cells, and a screen reader reads
// each cell by the name cellText() gives.
class WeekStripView final : public QWidget
{
    Q_OBJECT

public:
    explicit WeekStripView(QWidget *parent = nullptr);

    // callsigns name who the strip is of, in the order of its cells' byCallsign.
    void setStrip(const WeekStrip &strip, const QStringList &callsigns = {});
    void clear();
    const WeekStrip &strip() const { return m_strip; }
    // Where the cell of a day (0 is Monday) and hour is drawn.
    QRectF cellRect(int day, int hour) const;

    // The cell with the keyboard, as day * 24 + hour.
    int currentCell() const { return m_current; }
    void setCurrentCell(int cell);
    // "Tuesday 20:00-21:00: on 3 of 5 recorded days", or "...: not known".
    QString cellText(int day, int hour) const;
    // "on 3 of 5 recorded Tuesdays, 20:00-21:00" (and who was there how often), or "not known".
    QString cellToolTip(int day, int hour) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRectF gridArea() const;

    WeekStrip m_strip{};
    QStringList m_callsigns;
    int m_current = 20;
};
