// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/activity/ActivityWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/history/History.h"
#include "core/text/OutsideText.h"
#include "gui/activity/ActivityLogModel.h"
#include "gui/activity/MemberCountChart.h"
#include "gui/activity/WeekStripView.h"

namespace {

// qint64 matters: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
constexpr qint64 HourMs = 3600 * 1000;
constexpr qint64 DayMs = 24 * HourMs;
// The log shows this many lines at most; the filter finds older ones.
constexpr int LogLines = 1000;
constexpr int WeekStripDays = 30;

// "today at 21:55", "Tuesday 21:55" within the week, else the date.
QString whenText(qint64 time, qint64 now)
{
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(time);
    const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
    if (when.date() == today)
        return ActivityWindow::tr("today at %1").arg(when.toString(QStringLiteral("HH:mm")));
    // With today the 15th, the 9th is 6 days back and shows its weekday; the 8th is 7 days back
    // and shows its date, since its weekday is the same as today's. A time on a later day than
    // today also gets the date.
    if (when.date() < today && when.date().daysTo(today) < 7)
        return QLocale().dayName(when.date().dayOfWeek()) + QLatin1Char(' ') +
               when.toString(QStringLiteral("HH:mm"));
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

ActivityWindow::ActivityWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Activity"));
    setObjectName(QStringLiteral("activityWindow"));
    // Gathers bursts of changes into one reload: start() on a running timer begins the 200 ms
    // again, so typing in the filter reloads only after a pause.
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(200);
    connect(&m_reloadTimer, &QTimer::timeout, this, &ActivityWindow::reload);
    buildForm();
}

// Builds the widgets once, from the constructor. Signals that lead to reload() are connected after
// the initial items and ranges are set, as those would otherwise fire while widgets that reload()
// reads do not exist yet.
void ActivityWindow::buildForm()
{
    auto *layout = new QVBoxLayout(this);

    m_offBar = new QFrame(this);
    m_offBar->setObjectName(QStringLiteral("historyOffBar"));
    m_offBar->setFrameShape(QFrame::StyledPanel);
    auto *offLayout = new QHBoxLayout(m_offBar);
    auto *offLabel = new QLabel(tr("No history is kept: turn it on to record who comes and goes "
                                   "on the basestation, on this machine only."),
                                m_offBar);
    offLabel->setWordWrap(true);
    auto *keepButton = new QPushButton(tr("Keep a History"), m_offBar);
    keepButton->setObjectName(QStringLiteral("keepHistoryButton"));
    connect(keepButton, &QPushButton::clicked, this, &ActivityWindow::keepHistoryRequested);
    offLayout->addWidget(offLabel, 1);
    offLayout->addWidget(keepButton);
    layout->addWidget(m_offBar);

    m_basestationLabel = new QLabel(this);
    m_basestationLabel->setObjectName(QStringLiteral("basestationLabel"));
    m_basestationLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_basestationLabel);
    m_failureLabel = new QLabel(this);
    m_failureLabel->setObjectName(QStringLiteral("historyFailureLabel"));
    m_failureLabel->setTextFormat(Qt::PlainText);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->hide();
    layout->addWidget(m_failureLabel);

    auto *columns = new QHBoxLayout;
    layout->addLayout(columns, 1);

    auto *logBox = new QGroupBox(tr("Who came and went"), this);
    auto *logLayout = new QVBoxLayout(logBox);
    m_filterEdit = new QLineEdit(logBox);
    m_filterEdit->setObjectName(QStringLiteral("logFilterEdit"));
    m_filterEdit->setPlaceholderText(tr("Callsign"));
    m_filterEdit->setClearButtonEnabled(true);
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this] { m_reloadTimer.start(); });
    logLayout->addWidget(m_filterEdit);
    m_log = new ActivityLogModel(this);
    m_logView = new QListView(logBox);
    m_logView->setObjectName(QStringLiteral("logView"));
    m_logView->setModel(m_log);
    m_logView->setUniformItemSizes(true);
    m_logView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The selection matters only to the strip of the log's selection, so in the other modes a
    // click asks the history nothing. m_whoCombo is created further down; the log is still empty
    // until then, so no selection can change.
    connect(m_logView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (Who(m_whoCombo->currentData().toInt()) == Who::Selected)
            m_reloadTimer.start();
    });
    logLayout->addWidget(m_logView, 1);
    auto *buttons = new QHBoxLayout;
    auto *copyButton = new QPushButton(tr("Copy"), logBox);
    copyButton->setObjectName(QStringLiteral("copyLogButton"));
    connect(copyButton, &QPushButton::clicked, this, &ActivityWindow::copyLog);
    auto *saveButton = new QPushButton(tr("Save As..."), logBox);
    saveButton->setObjectName(QStringLiteral("saveLogButton"));
    connect(saveButton, &QPushButton::clicked, this, &ActivityWindow::chooseSaveFile);
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(saveButton);
    logLayout->addLayout(buttons);
    columns->addWidget(logBox, 1);

    auto *right = new QVBoxLayout;
    columns->addLayout(right, 1);
    auto *chartBox = new QGroupBox(tr("Members over time"), this);
    auto *chartLayout = new QVBoxLayout(chartBox);
    m_periodCombo = new QComboBox(chartBox);
    m_periodCombo->setObjectName(QStringLiteral("periodCombo"));
    m_periodCombo->addItem(tr("Last 24 hours"), DayMs);
    m_periodCombo->addItem(tr("Last 7 days"), 7 * DayMs);
    connect(m_periodCombo, &QComboBox::currentIndexChanged, this, &ActivityWindow::reload);
    chartLayout->addWidget(m_periodCombo, 0, Qt::AlignLeft);
    m_chart = new MemberCountChart(chartBox);
    m_chart->setObjectName(QStringLiteral("memberCountChart"));
    chartLayout->addWidget(m_chart, 1);
    m_readout = new QLabel(chartBox);
    m_readout->setObjectName(QStringLiteral("chartReadout"));
    m_readout->setTextFormat(Qt::PlainText);
    connect(m_chart, &MemberCountChart::readoutChanged, m_readout, &QLabel::setText);
    chartLayout->addWidget(m_readout);
    right->addWidget(chartBox, 1);

    auto *memberBox = new QGroupBox(tr("When is a member on?"), this);
    auto *memberLayout = new QVBoxLayout(memberBox);
    auto *whoLayout = new QHBoxLayout;
    m_whoCombo = new QComboBox(memberBox);
    m_whoCombo->setObjectName(QStringLiteral("whoCombo"));
    m_whoCombo->addItem(tr("One member"), int(Who::One));
    m_whoCombo->addItem(tr("The watched callsigns together"), int(Who::Watched));
    m_whoCombo->addItem(tr("The log's selection together"), int(Who::Selected));
    m_whoCombo->setAccessibleName(tr("Whom the strip is of"));
    connect(m_whoCombo, &QComboBox::currentIndexChanged, this, &ActivityWindow::reload);
    m_atLeastSpin = new QSpinBox(memberBox);
    m_atLeastSpin->setObjectName(QStringLiteral("atLeastSpin"));
    // 0, the lowest value, is shown as "all" and passed on to weekStrip() as 0. reload() sets the
    // upper end to the number of callsigns.
    m_atLeastSpin->setRange(0, 99);
    m_atLeastSpin->setSpecialValueText(tr("all"));
    m_atLeastSpin->setPrefix(tr("at least "));
    m_atLeastSpin->setAccessibleName(tr("How many of them together"));
    connect(m_atLeastSpin, &QSpinBox::valueChanged, this, [this] { m_reloadTimer.start(); });
    whoLayout->addWidget(m_whoCombo, 1);
    whoLayout->addWidget(m_atLeastSpin);
    memberLayout->addLayout(whoLayout);
    m_memberTitle = new QLabel(memberBox);
    m_memberTitle->setObjectName(QStringLiteral("memberTitle"));
    m_memberTitle->setTextFormat(Qt::PlainText);
    m_lastSeenLabel = new QLabel(memberBox);
    m_lastSeenLabel->setObjectName(QStringLiteral("lastSeenLabel"));
    m_lastSeenLabel->setTextFormat(Qt::PlainText);
    m_weekStrip = new WeekStripView(memberBox);
    m_weekStrip->setObjectName(QStringLiteral("weekStrip"));
    memberLayout->addWidget(m_memberTitle);
    memberLayout->addWidget(m_lastSeenLabel);
    memberLayout->addWidget(m_weekStrip);
    right->addWidget(memberBox);

    setKeeping(false);
    resize(900, 520);
}

// history may be null: ActivityPart passes null before it deletes a failed History, so that the
// window keeps no pointer to it.
void ActivityWindow::setHistory(History *history)
{
    if (m_history == history)
        return;
    // Drops every connection from the old object to this window, the lambda's too, since this is
    // its context.
    if (m_history)
        disconnect(m_history, nullptr, this, nullptr);
    m_history = history;
    if (history) {
        // New reports show while the window is open.
        connect(history, &History::recorded, this, [this] {
            // Unlike with the filter, a running timer is left alone: a steady flow of reports then
            // cannot put the reload off again and again. A hidden window needs none, as
            // showEvent() reloads.
            if (isVisible() && !m_reloadTimer.isActive())
                m_reloadTimer.start();
        });
        connect(history, &History::cleared, this, &ActivityWindow::reload);
        connect(history, &History::failed, this, &ActivityWindow::setFailure);
        // A failure from before the connection above would otherwise go unseen.
        if (history->hasFailed())
            setFailure(history->failure());
    }
    if (isVisible())
        reload();
}

// Also decides, through m_keeping, whether showLastSeen() may say that a member is on now.
void ActivityWindow::setKeeping(bool keeping)
{
    m_keeping = keeping;
    m_offBar->setVisible(!keeping);
    if (isVisible())
        reload();
}

// Takes both the History's failed signal and the error of an answer in reload(). The views keep
// what they last showed.
void ActivityWindow::setFailure(const QString &message)
{
    m_failureLabel->setText(tr("The history has stopped: %1\nWhat is shown is what was recorded "
                               "before. Free some disk space or close the program that holds "
                               "the file, then turn Keep a History on again.")
                                .arg(message));
    m_failureLabel->show();
}

void ActivityWindow::setBasestation(const QString &address)
{
    if (address == m_basestation)
        return;
    m_basestation = address;
    m_basestationLabel->setText(tr("Basestation: %1").arg(OutsideText::isolated(address)));
    setWindowTitle(address.isEmpty() ? tr("Activity")
                                     : tr("Activity: %1").arg(OutsideText::isolated(address)));
    if (isVisible())
        reload();
}

// Marks the log's lines at once but does not reload: a strip of the watched callsigns follows at
// the next reload().
void ActivityWindow::setWatched(const QStringList &callsigns)
{
    m_watched = callsigns;
    m_log->setWatched(callsigns);
}

void ActivityWindow::setSelectedMember(const QString &callsign)
{
    if (callsign == m_selectedMember)
        return;
    m_selectedMember = callsign;
    // Text in the filter takes precedence over the selected member, so a new selection changes
    // nothing on show then; it is used once the filter is emptied.
    if (isVisible() && m_filterEdit->text().trimmed().isEmpty())
        reload();
}

// The filter text does two jobs: it narrows the log and names the strip's member, ahead of the
// main window's selection.
QString ActivityWindow::member() const
{
    const QString typed = m_filterEdit->text().trimmed();
    return typed.isEmpty() ? m_selectedMember : typed;
}

// The callsigns the strip is of; empty when nothing is chosen. Three selected log lines of two
// members give two callsigns, as duplicates go, and this size later decides which questions
// reload() asks.
QStringList ActivityWindow::members() const
{
    QStringList callsigns;
    switch (Who(m_whoCombo->currentData().toInt())) {
    case Who::One:
        if (!member().isEmpty())
            callsigns << member();
        break;
    case Who::Watched:
        callsigns = m_watched;
        break;
    case Who::Selected:
        for (const QModelIndex &index : m_logView->selectionModel()->selectedRows())
            callsigns << m_log->entry(index.row()).event.callsign;
        break;
    }
    callsigns.removeDuplicates();
    return callsigns;
}

qint64 ActivityWindow::periodMs() const
{
    return m_periodCombo->currentData().toLongLong();
}

// The setters skip reloading while the window is hidden; this makes up for it.
void ActivityWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}

// Asks the history up to four questions and fills each view as its answer comes in. reloaded is
// emitted after the last one, or at once without a history.
void ActivityWindow::reload()
{
    m_reloadTimer.stop();
    // Each reload has its own number, so answers to an earlier one, asked with another filter,
    // period or basestation, are dropped in failedOr.
    const quint64 generation = ++m_generation;
    const QStringList members = this->members();
    const bool together = Who(m_whoCombo->currentData().toInt()) != Who::One;
    m_atLeastSpin->setEnabled(together);
    // Lowering the maximum below the current value clamps it and emits valueChanged, which starts
    // the timer for one more reload; with the same callsigns the value then fits and it ends
    // there. The floor of 1 keeps a choice beside "all" when there are no callsigns.
    m_atLeastSpin->setMaximum(std::max<int>(1, int(members.size())));
    if (members.isEmpty())
        m_memberTitle->setText(together ? tr("No callsigns to put together.")
                                        : tr("Select a member in the main window, or type a "
                                             "callsign."));
    else {
        QStringList shown;
        for (const QString &member : members)
            shown << OutsideText::visible(member);
        m_memberTitle->setText(shown.join(QStringLiteral(", ")));
    }
    // Without a history the views are emptied here and now; the generation has already gone up, so
    // late answers cannot fill them again.
    if (!m_history) {
        m_log->setEntries({}, QDate::currentDate());
        m_chart->setPoints({}, 0, 1);
        m_weekStrip->clear();
        m_lastSeenLabel->clear();
        m_waiting = 0;
        Q_EMIT reloaded();
        return;
    }
    // Must equal the number of ask() calls below, or reloaded comes early or never. Log and counts
    // are always asked; a strip adds one, and last seen another for a single callsign: 2 for none,
    // 4 for one, 3 for several.
    m_waiting = members.isEmpty() ? 2 : (members.size() == 1 ? 4 : 3);
    const QString basestation = m_basestation;
    const QString filter = m_filterEdit->text().trimmed();
    // Taken once from the history's own clock, so that all questions and the texts made from their
    // answers use the same moment.
    const qint64 now = m_history->now();
    const qint64 from = now - periodMs();

    // Wraps every answer: a stale one is dropped before it counts, so it cannot reduce m_waiting
    // of the newer reload; a failed one shows its error and still counts, so that reloaded is not
    // held up.
    auto failedOr = [this, generation](const auto &answer, auto show) {
        if (generation != m_generation)
            return;
        if (answer)
            show(*answer);
        else
            setFailure(answer.error());
        answered();
    };

    m_history->ask<QList<LogEntry>>(
        this,
        [basestation, filter](HistoryStore &store) {
            return store.log(basestation, filter, LogLines);
        },
        [this, failedOr, now](const Result<QList<LogEntry>> &answer) {
            failedOr(answer,
                     [this, now](const QList<LogEntry> &entries) { showLog(entries, now); });
        });
    m_history->ask<QList<CountPoint>>(
        this,
        [basestation, from, now](HistoryStore &store) {
            return store.counts(basestation, from, now);
        },
        [this, failedOr, from, now](const Result<QList<CountPoint>> &answer) {
            failedOr(answer, [this, from, now](const QList<CountPoint> &points) {
                m_chart->setPoints(points, from, now);
            });
        });
    if (members.isEmpty()) {
        m_weekStrip->clear();
        m_lastSeenLabel->clear();
        return;
    }
    // Goes by the number of callsigns, not the mode: a watch list of one gets a last-seen text
    // too.
    if (members.size() == 1) {
        const QString member = members.first();
        m_history->ask<LastSeen>(
            this,
            [basestation, member, now](HistoryStore &store) {
                return store.lastSeen(basestation, member, now);
            },
            [this, failedOr, now](const Result<LastSeen> &answer) {
                failedOr(answer, [this, now](const LastSeen &seen) { showLastSeen(seen, now); });
            });
    } else {
        m_lastSeenLabel->clear();
    }
    // Read after setMaximum() above has clamped it. The one-member mode has no use for it and
    // passes 0.
    const int atLeast = together ? m_atLeastSpin->value() : 0;
    m_history->ask<WeekStrip>(
        this,
        [basestation, members, now, atLeast](HistoryStore &store) {
            return store.weekStrip(basestation, members, now - WeekStripDays * DayMs, now, atLeast);
        },
        [this, failedOr, members](const Result<WeekStrip> &answer) {
            failedOr(answer, [this, members](const WeekStrip &strip) {
                m_weekStrip->setStrip(strip, members);
            });
        });
}

void ActivityWindow::showLog(const QList<LogEntry> &entries, qint64 now)
{
    QScrollBar *bar = m_logView->verticalScrollBar();
    // Read before the rows change, as inserting and removing them can move the bar.
    const int scrolled = bar->value();
    const int added = m_log->setEntries(entries, QDateTime::fromMSecsSinceEpoch(now).date());
    // Rows added above what the user scrolled to push it down: the view stays on it. At the top
    // it stays at the top, showing the newest.
    if (added > 0 && scrolled > 0) {
        // The view lays the new rows out later; the scroll range must hold them first.
        m_logView->doItemsLayout();
        // All rows have the same height, so row 0 stands for them all. The bar counts rows or
        // pixels by scroll mode: with 3 rows added at 18 pixels each, a position of 100 becomes
        // 103 or 154.
        const int rowHeight = m_logView->sizeHintForRow(0);
        bar->setValue(scrolled +
                      (m_logView->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                           ? added
                           : added * rowHeight));
    }
}

void ActivityWindow::answered()
{
    if (--m_waiting == 0)
        Q_EMIT reloaded();
}

// A member who was on at the latest report gets the "Last seen" text with its time instead when
// the history is off or has failed.
void ActivityWindow::showLastSeen(const LastSeen &seen, qint64 now)
{
    // "On now" only while this copy keeps the history: otherwise nothing says the latest report
    // is still true.
    if (!seen.known)
        m_lastSeenLabel->setText(tr("Not seen in the history."));
    else if (seen.onNow && m_keeping && !(m_history && m_history->hasFailed()))
        m_lastSeenLabel->setText(tr("On now, in %1.").arg(OutsideText::isolated(seen.channel)));
    else
        m_lastSeenLabel->setText(
            tr("Last seen %1 in %2.")
                .arg(whenText(seen.time, now), OutsideText::isolated(seen.channel)));
}

void ActivityWindow::copyLog()
{
    const QModelIndexList selected = m_logView->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        QApplication::clipboard()->setText(m_log->text());
        return;
    }
    QList<int> rows;
    for (const QModelIndex &index : selected)
        rows << index.row();
    // selectedRows() does not promise row order: rows 7, 2 and 4 must be copied as 2, 4, 7.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int row : rows)
        text += m_log->line(row) + QLatin1Char('\n');
    QApplication::clipboard()->setText(text);
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed save
// leaves an existing file as it was.
Result<> ActivityWindow::saveLog(const QString &path) const
{
    const QByteArray bytes = m_log->text().toUtf8();
    QSaveFile file(path);
    // commit() overlooks a failure of the last buffered write (a full disk), so flush first.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() ||
        !file.flush() || !file.commit())
        return Result<>::failure(tr("Unable to write to %1").arg(path));
    return {};
}

void ActivityWindow::chooseSaveFile()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the Log"), QString(),
                                                      tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    if (const Result<> saved = saveLog(path); !saved) {
        // Set directly, because setFailure() would say that the history has stopped.
        m_failureLabel->setText(saved.error());
        m_failureLabel->show();
    }
}
