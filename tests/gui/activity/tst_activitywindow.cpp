// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/history/History.h"
#include "gui/activity/ActivityLogModel.h"
#include "gui/activity/ActivityWindow.h"
#include "gui/activity/MemberCountChart.h"
#include "gui/activity/WeekStripView.h"
#include "tests/support/FileSizeLimit.h"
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
    void init();
    void cleanup();

    void offLineTurnsHistoryOn();
    void logShowsNewestFirstAndFilters();
    void logIsCopiedAndSaved();
    void chartLineRisesAndHoverTellsTheCount();
    void weekStripShadesTheHoursAMemberWasOn_data();
    void weekStripShadesTheHoursAMemberWasOn();
    void failingHistoryIsShownNotFatal();

private:
    void showWindow();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<History> m_history;
    std::unique_ptr<ActivityWindow> m_window;
};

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

void TestActivityWindow::weekStripShadesTheHoursAMemberWasOn_data()
{
    QTest::addColumn<bool>("stillOn");
    QTest::newRow("still on") << true;
    QTest::newRow("gone") << false;
}

void TestActivityWindow::weekStripShadesTheHoursAMemberWasOn()
{
    QFETCH(bool, stillOn);
    // Mira was on for twenty minutes three days ago, in the middle of an hour.
    const QDateTime threeDaysAgo = QDateTime::currentDateTime().addDays(-3);
    const QDateTime start(threeDaysAgo.date(), QTime(threeDaysAgo.time().hour(), 20));
    const qint64 t = start.toMSecsSinceEpoch();
    m_history->record(Base, lobby({"Oskar"}), t - 10 * Minute);
    m_history->record(Base, lobby({"Oskar", "Mira"}), t);
    m_history->record(Base, lobby({"Oskar", "Mira"}), t + 10 * Minute);
    m_history->record(Base, lobby({"Oskar"}), t + 20 * Minute);
    if (stillOn)
        m_history->record(Base, lobby({"Mira"}), QDateTime::currentMSecsSinceEpoch());
    m_window->setSelectedMember(QStringLiteral("Mira"));
    showWindow();

    auto *strip = m_window->findChild<WeekStripView *>(QStringLiteral("weekStrip"));
    const QImage image = strip->grab().toImage();
    const int day = start.date().dayOfWeek() - 1;
    const int hour = start.time().hour();
    const QColor empty = strip->palette().color(QPalette::Base);
    const QPoint shaded = strip->cellRect(day, hour).center().toPoint();
    QVERIFY(!nearColor(image.pixel(shaded), empty, 10));
    // The same hour on another day, and another hour of that day, stay empty.
    QVERIFY(nearColor(image.pixel(strip->cellRect(day, (hour + 12) % 24).center().toPoint()), empty,
                      10));
    QVERIFY(
        nearColor(image.pixel(strip->cellRect((day + 1) % 7, hour).center().toPoint()), empty, 10));

    auto *lastSeen = m_window->findChild<QLabel *>(QStringLiteral("lastSeenLabel"));
    if (stillOn)
        QCOMPARE(lastSeen->text(), QStringView(u"On now, in \u2068/Lobby\u2069.").toString());
    else
        QCOMPARE(lastSeen->text(), "Last seen " +
                                       start.addSecs(20 * 60).toString("yyyy-MM-dd HH:mm") +
                                       QStringView(u", in \u2068/Lobby\u2069.").toString());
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
