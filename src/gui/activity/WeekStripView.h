// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "core/history/HistoryTypes.h"

// When a member is usually on: 7 rows (Monday first) of 24 hours, each cell shaded by how often
// the member was on in that hour.
class WeekStripView final : public QWidget
{
    Q_OBJECT

public:
    explicit WeekStripView(QWidget *parent = nullptr);

    void setStrip(const WeekStrip &strip);
    void clear();
    const WeekStrip &strip() const { return m_strip; }
    // Where the cell of a day (0 is Monday) and hour is drawn.
    QRectF cellRect(int day, int hour) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF gridArea() const;

    WeekStrip m_strip{};
};
