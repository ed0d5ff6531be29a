// SPDX-License-Identifier: GPL-3.0-or-later
#include <ctime>

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "core/history/History.h"
#include "gui/activity/ActivityLogModel.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/activity/MemberCountChart.h"
#include "gui/activity/WeekStripView.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/IsolatedText.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Hour = 60 * Minute;
const QString Base = QStringLiteral("base.example");

ChannelList lobby(const QList<QByteArray> &members)
{
    return {{"/Lobby", members}};
}

bool nearColor(QRgb pixel, const QColor &color, int tolerance = 40)
{
    return std::abs(qRed(pixel) - color.red()) + std::abs(qGreen(pixel) - color.green()) +
               std::abs(qBlue(pixel) - color.blue()) <=
           tolerance;
}

// The topmost row near x where the chart's line is drawn, or -1.
int lineRowAt(const QImage &image, int x, const QColor &line)
{
    for (int y = 0; y < image.height(); ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (x + dx >= 0 && x + dx < image.width() &&
                nearColor(image.pixel(x + dx, y), line, 120))
                return y;
    return -1;
}

} // namespace

class TestActivityWindow final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void offLineTurnsHistoryOn();
    void logShowsNewestFirstAndFilters();
    void logIsCopiedAndSaved();
    void chartLineRisesAndHoverTellsTheCount();
    void weekStripReadsCellByCell_data();
    void weekStripReadsCellByCell();
    void togetherShadesWhenEnoughWereOn();
    void logKeepsItsRowsAndSelection();
    void chartTellsItsEndsAndCounts();
    void failingHistoryIsShownNotFatal();

private:
    void showWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<History> m_history;
    std::unique_ptr<ActivityWindow> m_window;
};

void TestActivityWindow::initTestCase()
{
    // The week strip and the times read local time; the cases are written in UTC.
    qputenv("TZ", "UTC");
    tzset();
}

void TestActivityWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_history = std::make_unique<History>(m_dir->filePath(QStringLiteral("history.sqlite")));
    m_window = std::make_unique<ActivityWindow>();
    m_window->setBasestation(Base);
    m_window->setHistory(m_history.get());
    m_window->setKeeping(true);
}

void TestActivityWindow::cleanup()
{
    m_window.reset();
    m_history.reset();
}

void TestActivityWindow::showWindow()
{
    QSignalSpy reloaded(m_window.get(), &ActivityWindow::reloaded);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(waitForSignals(reloaded, 1, 5000));
}

void TestActivityWindow::offLineTurnsHistoryOn()
{
    m_window->setKeeping(false);
    showWindow();
    auto *bar = m_window->findChild<QWidget *>(QStringLiteral("historyOffBar"));
    QVERIFY(bar->isVisible());
    QSignalSpy requested(m_window.get(), &ActivityWindow::keepHistoryRequested);
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("keepHistoryButton")),
                      Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    m_window->setKeeping(true);
    QVERIFY(!bar->isVisible());
}

void TestActivityWindow::logShowsNewestFirstAndFilters()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_history->record(Base, lobby({"Mira"}), now - 3 * Minute);
    m_history->record(Base, lobby({"Mira", "newbie"}), now - 2 * Minute);
    m_history->record(Base, lobby({"newbie"}), now - Minute);
    m_history->record(QStringLiteral("elsewhere"), lobby({"stranger"}), now - Minute);
    m_window->setWatched({QStringLiteral("Mira")});
    showWindow();

    auto *view = m_window->findChild<QListView *>(QStringLiteral("logView"));
    auto *model = view->model();
    QCOMPARE(model->rowCount(), 2);
    const QString leftTime = QDateTime::fromMSecsSinceEpoch(now - Minute).toString("HH:mm:ss");
    // The names are set apart for direction in the shown line.
    QCOMPARE(model->index(0, 0).data().toString(),
             leftTime + QStringView(u"  \u2068Mira\u2069 left \u2068/Lobby\u2069").toString());
    QVERIFY(model->index(1, 0).data().toString().endsWith(
        u"\u2068newbie\u2069 came to \u2068/Lobby\u2069"));
    QVERIFY(model->index(0, 0).data(ActivityLogModel::WatchedRole).toBool());
    QVERIFY(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model->index(1, 0).data(ActivityLogModel::WatchedRole).toBool());

    QSignalSpy reloaded(m_window.get(), &ActivityWindow::reloaded);
    QTest::keyClicks(m_window->findChild<QLineEdit *>(QStringLiteral("logFilterEdit")), "NEW");
    QVERIFY(waitForSignals(reloaded, 1, 5000));
    QCOMPARE(model->rowCount(), 1);
    QVERIFY(model->index(0, 0).data().toString().endsWith(
        u"\u2068newbie\u2069 came to \u2068/Lobby\u2069"));
    // The typed callsign is the member the lower part speaks of.
    QCOMPARE(m_window->member(), QStringLiteral("NEW"));
}

void TestActivityWindow::logIsCopiedAndSaved()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_history->record(Base, lobby({}), now - 2 * Minute);
    m_history->record(Base, lobby({"newbie"}), now - Minute);
    showWindow();
    const QString line = QDateTime::fromMSecsSinceEpoch(now - Minute).toString("HH:mm:ss") +
                         "  newbie came to /Lobby\n";
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("copyLogButton")),
                      Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), line);

    const QString file = m_dir->filePath(QStringLiteral("log.txt"));
    QVERIFY(m_window->saveLog(file));
    QCOMPARE(readFileBytes(file), line.toUtf8());
    QVERIFY(!m_window->saveLog(m_dir->filePath(QStringLiteral("no/such/folder/log.txt"))));
    // A disk that fills up during the save is told, not taken for a saved log.
    const FileSizeLimit full(8);
    QVERIFY(!m_window->saveLog(m_dir->filePath(QStringLiteral("full.txt"))));
}

void TestActivityWindow::chartLineRisesAndHoverTellsTheCount()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // From 2 members twelve hours ago to 30 members now, a report every ten minutes.
    for (qint64 step = 0; step <= 72; ++step) {
        QList<QByteArray> members;
        for (int i = 0; i < 2 + int(step * 28 / 72); ++i)
            members << "m" + QByteArray::number(i);
        m_history->record(Base, lobby(members), now - 12 * Hour + step * 10 * Minute);
    }
    showWindow();
    auto *chart = m_window->findChild<MemberCountChart *>(QStringLiteral("memberCountChart"));
    const QImage image = chart->grab().toImage();
    const QColor line = chart->palette().color(QPalette::Highlight);
    const int early = int(chart->position(now - 11 * Hour, 0).x());
    const int late = int(chart->position(now - 10 * Minute, 0).x());
    const int earlyRow = lineRowAt(image, early, line);
    const int lateRow = lineRowAt(image, late, line);
    QVERIFY(earlyRow >= 0);
    QVERIFY(lateRow >= 0);
    QVERIFY2(lateRow < earlyRow - chart->height() / 3,
             qPrintable(QStringLiteral("%1 %2").arg(lateRow).arg(earlyRow)));
    // Nothing was recorded before twelve hours ago.
    QCOMPARE(lineRowAt(image, int(chart->position(now - 18 * Hour, 0).x()), line), -1);

    const QPointF last = chart->position(now, 30);
    QTest::mouseMove(chart, last.toPoint());
    auto *readout = m_window->findChild<QLabel *>(QStringLiteral("chartReadout"));
    QTRY_VERIFY(readout->text().endsWith(QStringLiteral("30 members")));
    QVERIFY(readout->text().startsWith(QDateTime::fromMSecsSinceEpoch(now).toString("HH:mm")));
}

void TestActivityWindow::weekStripReadsCellByCell_data()
{
    QTest::addColumn<bool>("stillOn");
    QTest::addColumn<bool>("keeping");
    QTest::addColumn<QString>("lastSeen");
    // The cell right of Tuesday 20:00, reached by the arrow keys.
    QTest::addColumn<QString>("tuesday21");

    const QString notKnown = QStringLiteral("Tuesday 21:00-22:00: not known");
    const QString onThen = QStringLiteral("Tuesday 21:00-22:00: on 1 of 1 recorded days");
    QTest::newRow("in the report being recorded")
        << true << true << isolatedNames(QStringLiteral("On now, in [/Lobby].")) << onThen;
    QTest::newRow("in the latest report, history off")
        << true << false << isolatedNames(QStringLiteral("Last seen today at 21:30 in [/Lobby]."))
        << onThen;
    QTest::newRow("gone") << false << true
                          << isolatedNames(QStringLiteral("Last seen Monday 20:40 in [/Lobby]."))
                          << notKnown;
}

void TestActivityWindow::weekStripReadsCellByCell()
{
    QFETCH(bool, stillOn);
    QFETCH(bool, keeping);
    QFETCH(QString, lastSeen);
    QFETCH(QString, tuesday21);

    // Tuesday 8 December 2026, 21:30: Mira was on Monday from 20:20 to 20:40.
    const qint64 now = QDateTime(QDate(2026, 12, 8), QTime(21, 30), Qt::UTC).toMSecsSinceEpoch();
    m_history->setClock([now] { return now; });
    const qint64 t = now - 25 * Hour - 10 * Minute;
    m_history->record(Base, lobby({"Oskar"}), t - 10 * Minute);
    m_history->record(Base, lobby({"Oskar", "Mira"}), t);
    m_history->record(Base, lobby({"Oskar", "Mira"}), t + 10 * Minute);
    m_history->record(Base, lobby({"Oskar"}), t + 20 * Minute);
    if (stillOn)
        m_history->record(Base, lobby({"Mira"}), now);
    m_window->setKeeping(keeping);
    m_window->setSelectedMember(QStringLiteral("Mira"));
    showWindow();

    auto *strip = m_window->findChild<WeekStripView *>(QStringLiteral("weekStrip"));
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(strip);
    QVERIFY(table);
    QCOMPARE(table->childCount(), 7 * 24);
    auto cell = [&](int day, int hour) {
        return table->child(day * 24 + hour)->text(QAccessible::Name);
    };
    QCOMPARE(cell(0, 20), QStringLiteral("Monday 20:00-21:00: on 1 of 1 recorded days"));
    // Recorded that Monday (from 20:10), but Mira was not on at 21:00.
    QCOMPARE(cell(0, 8), QStringLiteral("Monday 08:00-09:00: not known"));
    QCOMPARE(strip->cellToolTip(0, 20), QStringLiteral("on 1 of 1 recorded Mondays, 20:00-21:00"));
    QCOMPARE(strip->cellToolTip(0, 8), QStringLiteral("Mondays, 08:00-09:00: not known"));

    // From Monday 20:00 down to Tuesday and right to 21:00, by the keyboard.
    strip->setFocus();
    strip->setCurrentCell(20);
    QTest::keyClick(strip, Qt::Key_Down);
    QCOMPARE(table->focusChild()->text(QAccessible::Name),
             QStringLiteral("Tuesday 20:00-21:00: not known"));
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(table->focusChild()->text(QAccessible::Name), tuesday21);

    auto *seen = m_window->findChild<QLabel *>(QStringLiteral("lastSeenLabel"));
    QCOMPARE(seen->text(), lastSeen);
}

void TestActivityWindow::togetherShadesWhenEnoughWereOn()
{
    const qint64 now = QDateTime(QDate(2026, 12, 8), QTime(23, 0), Qt::UTC).toMSecsSinceEpoch();
    m_history->setClock([now] { return now; });
    // Tuesday: Mira 20:00-21:30, Ann 21:10-22:00, Ben 20:20-20:40.
    const qint64 evening = QDateTime(QDate(2026, 12, 8), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch();
    for (qint64 minute = 0; minute <= 140; minute += 10) {
        QList<QByteArray> on;
        if (minute < 90)
            on << "Mira";
        if (minute >= 70 && minute < 120)
            on << "Ann";
        if (minute >= 20 && minute < 40)
            on << "Ben";
        m_history->record(Base, lobby(on), evening + minute * Minute);
    }
    m_window->setWatched({QStringLiteral("Mira"), QStringLiteral("Ann"), QStringLiteral("Ben")});
    showWindow();
    auto *strip = m_window->findChild<WeekStripView *>(QStringLiteral("weekStrip"));
    auto *who = m_window->findChild<QComboBox *>(QStringLiteral("whoCombo"));
    auto *atLeast = m_window->findChild<QSpinBox *>(QStringLiteral("atLeastSpin"));
    QSignalSpy reloaded(m_window.get(), &ActivityWindow::reloaded);
    who->setCurrentIndex(1);
    QVERIFY(waitForSignals(reloaded, 1, 5000));
    // All three never met.
    QCOMPARE(strip->cellText(1, 20),
             QStringLiteral("Tuesday 20:00-21:00: on 0 of 1 recorded days"));
    atLeast->setValue(2);
    QVERIFY(waitForSignals(reloaded, 2, 5000));
    QCOMPARE(strip->cellText(1, 20),
             QStringLiteral("Tuesday 20:00-21:00: on 1 of 1 recorded days"));
    QCOMPARE(strip->cellText(1, 22),
             QStringLiteral("Tuesday 22:00-23:00: on 0 of 1 recorded days"));
    QCOMPARE(strip->cellToolTip(1, 21), QStringLiteral("on 1 of 1 recorded Tuesdays, 21:00-22:00\n"
                                                       "Mira: on 1 of them\nAnn: on 1 of them\n"
                                                       "Ben: on 0 of them"));
}

void TestActivityWindow::logKeepsItsRowsAndSelection()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_history->record(Base, lobby({}), now - 100 * Minute);
    for (int i = 0; i < 60; ++i)
        m_history->record(Base, lobby({"m" + QByteArray::number(i)}), now - (99 - i) * Minute);
    showWindow();
    auto *view = m_window->findChild<QListView *>(QStringLiteral("logView"));
    QAbstractItemModel *model = view->model();
    const int rows = model->rowCount();
    QVERIFY(rows > 50);
    // The user scrolls down the log and selects a line there.
    view->scrollTo(model->index(rows - 1, 0));
    const QModelIndex chosen = model->index(rows - 5, 0);
    view->setCurrentIndex(chosen);
    const QString chosenText = chosen.data().toString();
    QCoreApplication::processEvents();
    const QRect chosenPlace = view->visualRect(chosen);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy reloaded(m_window.get(), &ActivityWindow::reloaded);

    m_history->record(Base, lobby({"late", "later"}), now - 30 * Minute);
    QVERIFY(waitForSignals(reloaded, 1, 5000));
    QCOMPARE(model->rowCount(), rows + 3);
    QCOMPARE(reset.size(), 0);
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), chosenText);
    QCoreApplication::processEvents();
    QCOMPARE(view->visualRect(selected.first()), chosenPlace);

    // Read by a screen reader: the log's rows are its children.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list);
    bool found = false;
    for (int i = 0; i < list->childCount() && !found; ++i)
        found = list->child(i)
                    ->text(QAccessible::Name)
                    .endsWith(isolatedNames(QStringLiteral("[late] came to [/Lobby]")));
    QVERIFY(found);
}

void TestActivityWindow::chartTellsItsEndsAndCounts()
{
    const qint64 now = QDateTime(QDate(2026, 12, 8), QTime(20, 17), Qt::UTC).toMSecsSinceEpoch();
    m_history->setClock([now] { return now; });
    m_history->record(Base, lobby({"a", "b"}), now - 3 * Hour);
    m_history->record(Base, lobby({"a", "b", "c"}), now - 3 * Hour + 10 * Minute);
    m_history->record(Base, lobby({"a"}), now - 10 * Minute);
    showWindow();
    auto *chart = m_window->findChild<MemberCountChart *>(QStringLiteral("memberCountChart"));
    QCOMPARE(chart->endLabel(now - 24 * Hour), QStringLiteral("yesterday 20:17"));
    QCOMPARE(chart->endLabel(now), QStringLiteral("today 20:17"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(chart);
    QCOMPARE(face->text(QAccessible::Description),
             QStringLiteral("today 17:00: 3 members\ntoday 20:00: 1 member"));
}

void TestActivityWindow::failingHistoryIsShownNotFatal()
{
    const QString garbage = m_dir->filePath(QStringLiteral("garbage.sqlite"));
    QVERIFY(writeFileBytes(garbage, QByteArray(4096, 'x')));
    History broken(garbage);
    QSignalSpy failed(&broken, &History::failed);
    m_window->setHistory(&broken);
    showWindow();
    auto *failure = m_window->findChild<QLabel *>(QStringLiteral("historyFailureLabel"));
    QVERIFY(failure->isVisible());
    QVERIFY(failure->text().contains(garbage));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(readFileBytes(garbage), QByteArray(4096, 'x'));
}

QTEST_MAIN(TestActivityWindow)
#include "tst_activitywindow.moc"
