// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/WeekStripView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

namespace {

// Shows a week as a grid of 7 days by 24 hours that can be read by eye, mouse, keyboard and screen
// reader. A cell is known by one number, day * 24 + hour, so dividing by 24 gives the day and the
// remainder the hour. cellRect() is the one source of geometry: painting, clicks, tooltips and the
// accessible objects ask it. Keys and clicks go through setCurrentCell(), which repaints and tells
// the screen reader. The accessible classes hold no data of the week; they ask the view each time.
constexpr int CellWidth = 16;
constexpr int CellHeight = 14;
constexpr int Cells = 7 * 24;

QColor shade(const QColor &empty, const QColor &full, double share)
{
    // A share of 0.6 lies 60% of the way from empty to full. The clamp keeps the colour parts
    // within the range fromRgbF() accepts.
    const double s = std::clamp(share, 0.0, 1.0);
    return QColor::fromRgbF(float(empty.redF() + (full.redF() - empty.redF()) * s),
                            float(empty.greenF() + (full.greenF() - empty.greenF()) * s),
                            float(empty.blueF() + (full.blueF() - empty.blueF()) * s));
}

// Hour 20 gives "20:00-21:00", and 23 gives "23:00-24:00", so the end never reads as 00:00.
QString hours(int hour)
{
    return QStringLiteral("%1:00-%2:00")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg((hour + 1) % 24 == 0 ? 24 : hour + 1, 2, 10, QLatin1Char('0'));
}

QString pluralDay(int day)
{
    // The names are only marked for translation here and looked up on each call, so they follow
    // the language in use. The context has to match the class whose tr() does the lookup. Index 0
    // is Monday.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("WeekStripView", "Mondays"),
        QT_TRANSLATE_NOOP("WeekStripView", "Tuesdays"),
        QT_TRANSLATE_NOOP("WeekStripView", "Wednesdays"),
        QT_TRANSLATE_NOOP("WeekStripView", "Thursdays"),
        QT_TRANSLATE_NOOP("WeekStripView", "Fridays"),
        QT_TRANSLATE_NOOP("WeekStripView", "Saturdays"),
        QT_TRANSLATE_NOOP("WeekStripView", "Sundays"),
    };
    return WeekStripView::tr(names[day]);
}

// One cell, for a screen reader: a child of the strip with its name and place.
class CellAccessible final : public QAccessibleInterface
{
public:
    CellAccessible(WeekStripView *view, int cell) : m_view(view), m_cell(cell) {}

    // The pointer clears itself when the view is destroyed, which turns the cell invalid instead
    // of leaving it dangling.
    bool isValid() const override { return m_view; }
    // A cell has no QObject of its own, so it is reached through the id it was registered under.
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return m_view->cellText(m_cell / 24, m_cell % 24);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        // Accessibility works in screen coordinates, while cellRect() is local to the widget.
        const QRect local = m_view->cellRect(m_cell / 24, m_cell % 24).toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        // The strip keeps its current cell while focus is elsewhere, so both conditions are
        // needed.
        state.focused = m_view->hasFocus() && m_view->currentCell() == m_cell;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<WeekStripView> m_view;
    int m_cell;
};

// The strip: a table of 7 by 24 cells whose focused child is the cell with the keyboard.
class StripAccessible final : public QAccessibleWidget
{
public:
    explicit StripAccessible(WeekStripView *view) : QAccessibleWidget(view, QAccessible::Table)
    {
        // Registering hands each cell to Qt's accessibility cache, and the ids kept here are the
        // way back to them. The index is the cell number, the same one setCurrentCell() puts in
        // its focus event.
        for (int cell = 0; cell < Cells; ++cell)
            m_ids[cell] = QAccessible::registerAccessibleInterface(new CellAccessible(view, cell));
    }
    ~StripAccessible() override
    {
        // The cache owns the cells, so they have to be deleted through it, by id.
        for (const QAccessible::Id id : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return Cells; }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && index < Cells ? QAccessible::accessibleInterface(m_ids[index])
                                           : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (int cell = 0; cell < Cells; ++cell)
            if (QAccessible::accessibleInterface(m_ids[cell]) == child)
                return cell;
        return -1;
    }
    QAccessibleInterface *focusChild() const override { return child(view()->currentCell()); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates. Over the labels or the gaps between cells there
        // is no child.
        const QPoint local = view()->mapFromGlobal(QPoint(x, y));
        for (int cell = 0; cell < Cells; ++cell)
            if (view()->cellRect(cell / 24, cell % 24).contains(local))
                return child(cell);
        return nullptr;
    }

private:
    WeekStripView *view() const { return static_cast<WeekStripView *>(widget()); }
    std::array<QAccessible::Id, Cells> m_ids{};
};

QAccessibleInterface *stripAccessible(const QString &className, QObject *object)
{
    // Qt asks the factory about other classes too; null leaves those to other factories. The name
    // check is what makes the cast below valid.
    if (className == QLatin1String("WeekStripView") && object && object->isWidgetType())
        return new StripAccessible(static_cast<WeekStripView *>(object));
    return nullptr;
}

} // namespace

WeekStripView::WeekStripView(QWidget *parent) : QWidget(parent)
{
    // The factory serves the whole process, so the static installs it once, however many strips
    // are created.
    static const bool installed = [] {
        QAccessible::installFactory(stripAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    // Cells have a fixed pixel size, so extra room would not enlarge the grid.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("When on, by hour of the week"));
}

void WeekStripView::setStrip(const WeekStrip &strip, const QStringList &callsigns)
{
    m_strip = strip;
    m_callsigns = callsigns;
    update();
}

void WeekStripView::clear()
{
    // The default argument empties the callsigns as well; the current cell stays where it was.
    setStrip(WeekStrip{});
}

void WeekStripView::setCurrentCell(int cell)
{
    cell = std::clamp(cell, 0, Cells - 1);
    if (cell == m_current)
        return;
    m_current = cell;
    update();
    // Sent after m_current has changed, because a screen reader may answer by asking for the
    // focused child. Without focus there is nothing to announce.
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(cell);
        QAccessible::updateAccessibility(&event);
    }
}

QString WeekStripView::cellText(int day, int hour) const
{
    const WeekCell &cell = m_strip[day][hour];
    // QLocale numbers the days from 1 for Monday, while day starts at 0.
    const QString when = QLocale().dayName(day + 1) + QLatin1Char(' ') + hours(hour);
    if (!cell.known())
        return tr("%1: not known").arg(when);
    return tr("%1: on %2 of %3 recorded days").arg(when).arg(cell.on).arg(cell.recorded);
}

QString WeekStripView::cellToolTip(int day, int hour) const
{
    const WeekCell &cell = m_strip[day][hour];
    if (!cell.known())
        return tr("%1, %2: not known").arg(pluralDay(day), hours(hour));
    QString text = tr("on %1 of %2 recorded %3, %4")
                       .arg(cell.on)
                       .arg(cell.recorded)
                       .arg(pluralDay(day), hours(hour));
    // For a single callsign the breakdown would repeat the first line. The loop stops at the
    // shorter of the two lists, so names and counts need not match in length.
    if (m_callsigns.size() > 1) {
        for (qsizetype i = 0; i < m_callsigns.size() && i < cell.byCallsign.size(); ++i)
            text += QLatin1Char('\n') +
                    tr("%1: on %2 of them").arg(m_callsigns.at(i)).arg(cell.byCallsign.at(i));
    }
    return text;
}

QRectF WeekStripView::gridArea() const
{
    const QFontMetrics metrics = fontMetrics();
    qreal labelWidth = 0;
    // The column fits the widest short day name in the current language and font; being worked out
    // on each call, it follows changes of either.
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
    // One pixel less each way leaves a gap between cells. Day 1, hour 20 starts 20 * 16 = 320
    // pixels right of the grid's corner and 14 below it.
    return QRectF(area.left() + hour * CellWidth, area.top() + day * CellHeight, CellWidth - 1,
                  CellHeight - 1);
}

void WeekStripView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = gridArea();
    const QColor text = palette().color(QPalette::WindowText);
    painter.setPen(text);
    // Labels stand at 0, 6, 12 and 18; each may run over three cells, as one is narrow for two
    // digits.
    for (int hour = 0; hour < 24; hour += 6)
        painter.drawText(QRectF(cellRect(0, hour).left(), 0, 3 * CellWidth, area.top()),
                         Qt::AlignLeft | Qt::AlignBottom, QString::number(hour));
    for (int day = 0; day < 7; ++day)
        painter.drawText(QRectF(0, cellRect(day, 0).top(), area.left() - 4, CellHeight),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QLocale().dayName(day + 1, QLocale::ShortFormat));
    const QColor empty = palette().color(QPalette::Base);
    const QColor full = palette().color(QPalette::Highlight);
    const QBrush unknown(palette().color(QPalette::Mid), Qt::BDiagPattern);
    for (int day = 0; day < 7; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            const WeekCell &cell = m_strip[day][hour];
            const QRectF rect = cellRect(day, hour);
            if (cell.known()) {
                // The cast avoids integer division, which would turn 3 of 5 into 0 rather than
                // 0.6.
                painter.fillRect(rect, shade(empty, full, double(cell.on) / cell.recorded));
            } else {
                // The hatch pattern leaves the space between its lines unpainted, so a plain
                // background goes first.
                painter.fillRect(rect, palette().color(QPalette::Window));
                painter.fillRect(rect, unknown);
            }
        }
    }
    if (hasFocus()) {
        painter.setPen(QPen(text, 1, Qt::DotLine));
        painter.drawRect(cellRect(m_current / 24, m_current % 24).adjusted(-0.5, -0.5, 0.5, 0.5));
    }
}

// Moves stop at the edges and do not wrap: from cell 20 Down gives 44, the same hour on Tuesday,
// but Right from 23 stays at 23 instead of entering the next day. Home and End stay within the
// day.
void WeekStripView::keyPressEvent(QKeyEvent *event)
{
    const int day = m_current / 24;
    const int hour = m_current % 24;
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentCell(day * 24 + std::max(0, hour - 1));
        break;
    case Qt::Key_Right:
        setCurrentCell(day * 24 + std::min(23, hour + 1));
        break;
    case Qt::Key_Up:
        setCurrentCell(std::max(0, day - 1) * 24 + hour);
        break;
    case Qt::Key_Down:
        setCurrentCell(std::min(6, day + 1) * 24 + hour);
        break;
    case Qt::Key_Home:
        setCurrentCell(day * 24);
        break;
    case Qt::Key_End:
        setCurrentCell(day * 24 + 23);
        break;
    default:
        // Keys not used here go to the base class, which leaves them for the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void WeekStripView::mousePressEvent(QMouseEvent *event)
{
    for (int cell = 0; cell < Cells; ++cell) {
        // A click on a label or in a gap matches no cell and leaves the current one alone.
        if (cellRect(cell / 24, cell % 24).contains(event->position())) {
            setCurrentCell(cell);
            break;
        }
    }
    QWidget::mousePressEvent(event);
}

bool WeekStripView::event(QEvent *event)
{
    // Tooltips are handled here because the text depends on the cell under the pointer. Other
    // events have to reach the base class, which passes them on to the paint, key and mouse
    // handlers.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int day = 0; day < 7; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                if (!cellRect(day, hour).contains(help->pos()))
                    continue;
                QToolTip::showText(help->globalPos(), cellToolTip(day, hour), this);
                return true;
            }
        }
        // Off the cells, a tooltip still showing from an earlier one is removed.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
