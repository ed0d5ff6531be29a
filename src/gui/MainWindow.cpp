#include "gui/MainWindow.h"

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QClipboard>
#include <QCloseEvent>
#include <QCollator>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QtConcurrent>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/Protocol.h"
#include "core/basestation/StatusReportWorker.h"
#include "core/launch/GameLauncher.h"
#include "core/launch/LaunchResult.h"
#include "core/launch/VoiceLauncher.h"
#include "gui/ActivityPart.h"
#include "gui/CreateChannelDialog.h"
#include "gui/DeferredIcon.h"
#include "gui/EventLoopSlice.h"
#include "gui/FindDialog.h"
#include "gui/LiveView.h"
#include "gui/SettingsDialog.h"
#include "gui/SystemTray.h"
#include "gui/TreeIcons.h"
#include "ui_MainWindow.h"

namespace {

// The raw bytes of a node's text as the basestation sent them, for queries back to it.
constexpr int WireTextRole = Qt::UserRole;

const QString TreeHint = QStringLiteral("Double-Click Callsign to retrieve User "
                                        "Information\r\nRight-Click Channel name to join Channel");
const QString ReportExceeded = QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED");

// Members built between two looks at the clock.
constexpr qsizetype MembersPerStep = 128;

// Basestations send bytes; show them as UTF-8 when they are, else byte for byte.
QString fromWire(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

QByteArray wireText(const QTreeWidgetItem *node)
{
    return node->data(0, WireTextRole).toByteArray();
}

const QCollator &treeCollator()
{
    static const QCollator collator = [] {
        // Qt collates the C locale by code point; a word sort needs a real language.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

// Tree nodes sort by the locale's word order, case-sensitive. Each keeps its text apart from
// its data for that: the sort at the end of a refresh makes about five comparisons per node.
class TreeNode final : public QTreeWidgetItem
{
public:
    TreeNode(const QByteArray &wire, const QIcon &icon) : TreeNode(wire, fromWire(wire), icon) {}

    bool operator<(const QTreeWidgetItem &other) const override
    {
        if (other.type() == Type) {
            const auto &node = static_cast<const TreeNode &>(other);
            if (m_rank != NoRank && node.m_rank != NoRank)
                return m_rank < node.m_rank;
            return treeCollator().compare(m_text, node.m_text) < 0;
        }
        return treeCollator().compare(text(0), other.text(0)) < 0;
    }

    // A place in an order worked out apart, which a sort then follows instead of the texts.
    void setRank(int rank) { m_rank = rank; }
    static constexpr int NoRank = -1;

    static constexpr int Type = QTreeWidgetItem::UserType;

private:
    TreeNode(const QByteArray &wire, const QString &text, const QIcon &icon)
        : QTreeWidgetItem(QStringList{text}, Type), m_text(text)
    {
        setData(0, WireTextRole, wire);
        setIcon(0, icon);
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    QString m_text;
    int m_rank = NoRank;
};

// A node whose text the tree's width cuts short shows its whole text as its tooltip; the others
// leave the tooltip to the tree, which shows its hint.
class NodeTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid() || !isCut(view, option, index))
            return false;
        const QString text = index.data(Qt::DisplayRole).toString();
        QToolTip::showText(event->globalPos(),
                           Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text, view,
                           view->visualRect(index), view->toolTipDuration());
        event->accept();
        return true;
    }

private:
    // Measured as the style lays out and elides the text when it draws the node.
    bool isCut(const QAbstractItemView *view, const QStyleOptionViewItem &option,
               const QModelIndex &index) const
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    }
};

QString longHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// The copy key in the tree copies its current node's text. It claims the key before any
// shortcut of the window sees it, and only while the tree has the focus: the member fields
// keep their own copy.
class TreeCopyKey final : public QObject
{
public:
    TreeCopyKey(QTreeWidget *tree, std::function<void()> copy)
        : QObject(tree), m_copy(std::move(copy))
    {
        tree->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool override = event->type() == QEvent::ShortcutOverride;
        if ((override || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            if (!override)
                m_copy();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_copy;
};

} // namespace

MainWindow::MainWindow(const SettingsFiles &settingsFiles, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow),
      m_settings(settingsFiles, Settings::defaultKeyFilePath(), Settings::Keyring::Desktop)
{
    // The form is laid out in pixels for an 11-pixel font; a larger desktop font would clip it.
    // Set before the form is built, so that its widgets are made with it rather than changed.
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    ui->setupUi(this);
    setWindowIcon(deferredIcon([] {
        return QIcon::fromTheme(QStringLiteral("org.tarnbytool.TarnbyTool"),
                                QIcon(QStringLiteral(":/icons/org.tarnbytool.TarnbyTool.svg")));
    }));

    for (QLineEdit *edit : {ui->callsignEdit, ui->memberAddressEdit, ui->memberPortEdit}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    ui->callsignEdit->setAccessibleName(ui->callsignLabel->text());
    ui->memberAddressEdit->setAccessibleName(ui->memberAddressLabel->text());
    ui->memberPortEdit->setAccessibleName(ui->memberPortLabel->text());
    ui->extraArgumentsEdit->setAccessibleName(ui->extraArgumentsLabel->text());
    ui->gameBox->setAccessibleName(tr("Game"));
    ui->channelTree->setAccessibleName(tr("Channels"));

    // The report state is wider than the server info panel: it wraps, and the panel keeps room
    // below the label's place for every line of it.
    QLabel *reportState = ui->reportTruncatedLabel;
    QPalette statePalette = reportState->palette();
    statePalette.setColor(QPalette::WindowText, Qt::red);
    reportState->setPalette(statePalette);
    const int belowState =
        ui->serverInfoPanel->minimumHeight() - reportState->geometry().bottom() - 1;
    const QRect stateText = reportState->fontMetrics().boundingRect(
        QRect(0, 0, reportState->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, ReportExceeded);
    reportState->resize(reportState->width(), qMax(reportState->height(), stateText.height()));
    ui->serverInfoPanel->setFixedHeight(qMax(ui->serverInfoPanel->minimumHeight(),
                                             reportState->geometry().bottom() + 1 + belowState));

    // The status bar paints its message on one line, which cuts the two-line tree hint. A label
    // shows the message instead, wrapped, over the bar's own painting.
    const QString treeStatusTip =
        QString(TreeHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_statusText = new QLabel(ui->mainStatusBar);
    m_statusText->setObjectName(QStringLiteral("statusTextLabel"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setAutoFillBackground(true);
    // Where the bar itself would start its text.
    m_statusText->setContentsMargins(4, 0, 0, 0);
    m_statusText->setFixedHeight(
        m_statusText->fontMetrics()
            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, treeStatusTip)
            .height());
    ui->mainStatusBar->addPermanentWidget(m_statusText, 1);
    connect(ui->mainStatusBar, &QStatusBar::messageChanged, m_statusText, &QLabel::setText);

    // The selection shows only while the tree has the focus.
    QPalette treePalette = ui->channelTree->palette();
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Inactive, QPalette::Base));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Inactive, QPalette::Text));
    ui->channelTree->setPalette(treePalette);
    ui->channelTree->setToolTip(TreeHint);
    ui->channelTree->setToolTipDuration(5000);
    ui->channelTree->setStatusTip(treeStatusTip);
    ui->channelTree->setItemDelegate(new NodeTextDelegate(ui->channelTree));
    // Double-clicks and Enter are taken from the events: the tree's own activation follows the
    // desktop, which may activate on a single click, and ignores empty space.
    ui->channelTree->installEventFilter(this);
    ui->channelTree->viewport()->installEventFilter(this);

    m_channelMenu = new QMenu(this);
    m_channelMenu->setObjectName(QStringLiteral("channelMenu"));
    m_channelMenu->addAction(ui->joinAction);
    m_channelMenu->addSeparator();
    m_channelMenu->addAction(ui->createChannelAction);
    m_channelMenu->addSeparator();
    m_channelMenu->addAction(ui->expandAllAction);
    m_channelMenu->addAction(ui->collapseAllAction);

    connect(ui->exitAction, &QAction::triggered, this, &MainWindow::exit);
    connect(ui->findAction, &QAction::triggered, this, &MainWindow::find);
    connect(ui->optionsAction, &QAction::triggered, this, &MainWindow::editOptions);
    connect(ui->refreshAction, &QAction::triggered, this, &MainWindow::refresh);
    connect(ui->joinAction, &QAction::triggered, this, &MainWindow::joinSelectedChannel);
    connect(ui->createChannelAction, &QAction::triggered, this, &MainWindow::createChannel);
    connect(ui->expandAllAction, &QAction::triggered, this, &MainWindow::expandAll);
    connect(ui->collapseAllAction, &QAction::triggered, this, &MainWindow::collapseAll);
    connect(ui->channelTree, &QTreeWidget::currentItemChanged, this,
            &MainWindow::onCurrentNodeChanged);
    connect(ui->channelTree, &QWidget::customContextMenuRequested, this,
            &MainWindow::showChannelMenu);
    connect(ui->hostGameButton, &QPushButton::clicked, this, &MainWindow::hostGame);
    connect(ui->joinGameButton, &QPushButton::clicked, this, &MainWindow::joinGame);

    // The keyring may answer after the load: what it tells comes as the load's own problem does.
    connect(&m_settings, &Settings::passwordProblemChanged, this, &MainWindow::tellPasswordProblem);
    connect(&m_settings, &Settings::passwordNotice, this, [this](const QString &text) {
        m_waitingNotice = text;
        showWaitingNotice();
    });
    ui->gameBox->setModel(&m_settings.gameNames);
    connect(ui->gameBox, &QComboBox::currentIndexChanged, this, &MainWindow::chooseGame);
    // Connected after the box's own handlers, so these run once the box has made its choice.
    const QStringListModel *games = &m_settings.gameNames;
    const auto listChanging = [this] {
        m_gameListChanging = true;
    };
    connect(games, &QAbstractItemModel::rowsAboutToBeInserted, this, listChanging);
    connect(games, &QAbstractItemModel::rowsAboutToBeRemoved, this, listChanging);
    connect(games, &QAbstractItemModel::rowsAboutToBeMoved, this, listChanging);
    connect(games, &QAbstractItemModel::layoutAboutToBeChanged, this, listChanging);
    connect(games, &QAbstractItemModel::modelAboutToBeReset, this, listChanging);
    connect(games, &QAbstractItemModel::rowsInserted, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::rowsRemoved, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::rowsMoved, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::layoutChanged, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::modelReset, this, &MainWindow::followChosenGame);
    connect(games, &QAbstractItemModel::dataChanged, this, &MainWindow::updateGameButtons);
    initialize();

    // Deleting the previous nodes takes a core only while nothing else wants it.
    m_discardPool.setMaxThreadCount(1);
    m_discardPool.setThreadPriority(QThread::IdlePriority);
    m_insertTimer.setInterval(0);
    connect(&m_insertTimer, &QTimer::timeout, this, &MainWindow::insertArrived);
    addConveniences();
    m_live =
        new LiveView(*this, *ui->channelTree, *ui->mainStatusBar, *ui->serverMenu, *m_channelMenu);
    addCompanionParts();
}

void MainWindow::addCompanionParts()
{
    m_activity = new ActivityPart(
        *this, m_settings.files(), *ui->serverMenu, *ui->mainStatusBar,
        [this] { return m_settings.basestationAddress; },
        [this] { return m_live->settings().watched; });
    m_live->setWholeReportsWanted(m_activity->keepsHistory());
    connect(m_activity->keepHistoryAction(), &QAction::toggled, m_live,
            &LiveView::setWholeReportsWanted);
    connect(m_live, &LiveView::wholeReport, m_activity, &ActivityPart::record);
    m_tray = new SystemTray(*this, m_settings.files(), *ui->fileMenu, ui->exitAction,
                            ui->refreshAction, m_activity->activityAction());
    connect(m_tray, &SystemTray::saveFailed, ui->mainStatusBar,
            [this](const QString &message) { ui->mainStatusBar->showMessage(message); });
}

bool MainWindow::isHiddenToTray() const
{
    return m_tray && m_tray->isHidden();
}

FindDialog *MainWindow::findDialog()
{
    if (!m_findDialog)
        m_findDialog = new FindDialog(this);
    return m_findDialog;
}

CreateChannelDialog *MainWindow::createChannelDialog()
{
    if (!m_createChannelDialog)
        m_createChannelDialog = new CreateChannelDialog(this);
    return m_createChannelDialog;
}

SettingsDialog *MainWindow::settingsDialog()
{
    if (!m_settingsDialog)
        m_settingsDialog = new SettingsDialog(m_settings, this);
    return m_settingsDialog;
}

MainWindow::~MainWindow()
{
    abandonWork();
    m_discardedBefore.waitForFinished();
    m_discarding.waitForFinished();
    // The lookups' threads hold no reference to the window, but they are joined here so that
    // none outlives the window's end.
    for (QFutureWatcherBase *lookup :
         findChildren<QFutureWatcherBase *>(Qt::FindDirectChildrenOnly)) {
        lookup->disconnect(this);
        lookup->waitForFinished();
    }
    delete ui;
}

void MainWindow::initialize()
{
    m_hintAttached = true;
    m_firstShow = true;
    loadSettings();
}

void MainWindow::loadSettings()
{
    m_settings.load();
    ui->gameBox->setCurrentIndex(-1);
    tellPasswordProblem();
}

void MainWindow::tellPasswordProblem()
{
    // Told once, not at every load that finds the same problem.
    if (m_settings.passwordProblem() != m_toldPasswordProblem) {
        m_toldPasswordProblem = m_settings.passwordProblem();
        m_waitingNotice = m_toldPasswordProblem;
        showWaitingNotice();
    }
}

void MainWindow::showWaitingNotice()
{
    // A refresh, and the first one that is still to come, would cover it at once.
    if (m_waitingNotice.isEmpty() || m_firstShow || m_refreshing)
        return;
    ui->mainStatusBar->showMessage(m_waitingNotice);
    m_waitingNotice.clear();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        showFirstTime();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The program ends with its window: nothing more of a refresh or a lookup is shown, and
    // their threads stop waiting on the basestation.
    abandonWork();
    m_live->abandonUpdate();
    QMainWindow::closeEvent(event);
}

void MainWindow::abandonWork()
{
    ++m_lookupSerial;
    m_stopLookups->store(true);
    m_stopLookups = std::make_shared<std::atomic<bool>>(false);
    abandonRefresh();
}

void MainWindow::abandonRefresh()
{
    if (!m_refreshing)
        return;
    ++m_refreshSerial;
    m_worker.reset();
    m_insertTimer.stop();
    m_arrived.clear();
    m_nextArrived = 0;
    m_filling = nullptr;
    m_arrivedSummary.reset();
    m_nextSorted = 0;
    m_memberSort.clear();
    m_refreshing = false;
    m_hintAttached = true;
    ui->refreshAction->setEnabled(true);
    ui->mainStatusBar->clearMessage();
}

void MainWindow::showFirstTime()
{
    if (!m_firstShow)
        return;
    m_firstShow = false;
    startRefresh(m_settings.basestationAddress);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click anywhere in the tree, on a node or on empty space, is for the selected
    // member; the press before it has already selected the node under the pointer.
    if (watched == ui->channelTree->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lookUpSelectedMember();
    } else if (watched == ui->channelTree && event->type() == QEvent::KeyPress) {
        // Enter on a member looks it up as a double-click does.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            lookUpSelectedMember();
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent *event)
{
    // DisplayHint: hints reach the status bar only while no refresh runs.
    if (event->type() == QEvent::StatusTip) {
        if (m_hintAttached)
            ui->mainStatusBar->showMessage(longHint(static_cast<QStatusTipEvent *>(event)->tip()));
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::startRefresh(const QString &address)
{
    abandonRefresh();
    // An automatic update being merged holds nodes that go now.
    m_live->abandonUpdate();
    // Taken out of the tree at once, the old nodes are plain memory: another thread deletes them,
    // which took a frame on this one. A tree may wait its turn behind the one being deleted;
    // only a third makes this thread wait, or delete the oldest itself, as the discard thread
    // runs only when no other wants the core.
    m_discardedBefore.waitForFinished();
    QList<QTreeWidgetItem *> old = ui->channelTree->invisibleRootItem()->takeChildren();
    if (!old.isEmpty())
        m_discardedBefore = std::exchange(
            m_discarding,
            QtConcurrent::run(&m_discardPool, [old = std::move(old)] { qDeleteAll(old); }));

    m_reportComplete = false;
    m_refreshing = true;
    m_workerDone = false;
    const quint64 refresh = ++m_refreshSerial;
    m_worker = std::make_unique<StatusReportWorker>(address, m_port);
    connect(m_worker.get(), &StatusReportWorker::channelArrived, this,
            [this, refresh](const ChannelBlock &block) { takeChannel(refresh, block); });
    connect(m_worker.get(), &StatusReportWorker::summaryArrived, this,
            [this, refresh](const ServerSummary &summary) { takeSummary(refresh, summary); });
    connect(m_worker.get(), &QThread::finished, this, [this, refresh] { workerFinished(refresh); });
    m_worker->start();

    ui->refreshAction->setEnabled(false);
    m_hintAttached = false;
    ui->mainStatusBar->showMessage(tr("Working, please wait..."));
}

void MainWindow::takeChannel(quint64 refresh, const ChannelBlock &block)
{
    if (refresh != m_refreshSerial)
        return;
    m_arrived.append(block);
    m_insertTimer.start();
}

void MainWindow::takeSummary(quint64 refresh, const ServerSummary &summary)
{
    if (refresh != m_refreshSerial)
        return;
    m_arrivedSummary = summary;
    m_insertTimer.start();
}

void MainWindow::workerFinished(quint64 refresh)
{
    if (refresh != m_refreshSerial)
        return;
    m_worker.reset();
    m_workerDone = true;
    m_insertTimer.start();
}

// One turn's share of the tree building: the channels that arrived, in report order, a few
// milliseconds' worth at a time. The turns after the last of them show the summary, sort the
// members and then the channels, and end the refresh; the view has shown the tree in report
// order before.
void MainWindow::insertArrived()
{
    if (m_nextArrived < m_arrived.size()) {
        insertSlice();
        if (m_nextArrived == m_arrived.size()) {
            m_arrived.clear();
            m_nextArrived = 0;
        }
        return;
    }
    if (m_arrivedSummary) {
        showServerSummary(*m_arrivedSummary);
        m_arrivedSummary.reset();
    }
    if (!m_workerDone) {
        m_insertTimer.stop();
        return;
    }
    if (m_nextSorted == 0)
        ui->mainStatusBar->showMessage(tr("Sorting..."));
    // Each channel's members, a slice at a time, then the channels in one go in a turn of
    // their own: with the last members' slice it took a frame.
    QTreeWidget *tree = ui->channelTree;
    if (m_nextSorted < tree->topLevelItemCount()) {
        const EventLoopSlice slice;
        while (m_nextSorted < tree->topLevelItemCount() && slice.hasTimeLeft()) {
            if (sortMembersStep(tree->topLevelItem(m_nextSorted)))
                ++m_nextSorted;
            // Putting a large channel's members in place is a long step: it starts a turn.
            else if (m_memberSort.isSorted())
                break;
        }
        return;
    }
    m_insertTimer.stop();
    finishRefresh();
}

void MainWindow::insertSlice()
{
    const EventLoopSlice slice;
    const QIcon channelIcon = TreeIcons().channel();
    const QIcon memberIcon = TreeIcons().member();
    // Channels are built apart from the tree and added together: each addition makes the view
    // lay out its rows again.
    QList<QTreeWidgetItem *> channels;
    while (m_nextArrived < m_arrived.size() && slice.hasTimeLeft()) {
        const ChannelBlock &block = m_arrived.at(m_nextArrived);
        if (!m_filling) {
            m_filling = new TreeNode(block.name, channelIcon);
            m_nextMember = 0;
            channels.append(m_filling);
        }
        const qsizetype end = std::min(block.members.size(), m_nextMember + MembersPerStep);
        QList<QTreeWidgetItem *> members;
        members.reserve(end - m_nextMember);
        for (qsizetype m = m_nextMember; m < end; ++m)
            members.append(new TreeNode(block.members.at(m), memberIcon));
        m_filling->addChildren(members);
        m_nextMember = end;
        if (end == block.members.size()) {
            m_filling = nullptr;
            ++m_nextArrived;
        }
    }
    ui->channelTree->addTopLevelItems(channels);
}

// A step of sorting a channel's members; true when they are sorted. A channel of a few hundred
// members is one step. A larger one is sorted as a list apart, in runs and then merges of
// runs, each a step, and its members are put in that order at the end.
bool MainWindow::sortMembersStep(QTreeWidgetItem *channel)
{
    if (!m_memberSort.isActive()) {
        if (channel->childCount() <= SteppedSort::RunLength) {
            channel->sortChildren(0, Qt::AscendingOrder);
            return true;
        }
        QList<QTreeWidgetItem *> members;
        members.reserve(channel->childCount());
        for (int m = 0; m < channel->childCount(); ++m)
            members.append(channel->child(m));
        m_memberSort.start(std::move(members));
    }
    if (!m_memberSort.isSorted()) {
        m_memberSort.step();
        return false;
    }
    // The members take their places by the tree's own sort, which then compares their places
    // in the merged list alone: taking 20,000 members out to put them back took most of a frame.
    const QList<QTreeWidgetItem *> &sorted = m_memberSort.nodes();
    for (qsizetype i = 0; i < sorted.size(); ++i)
        static_cast<TreeNode *>(sorted[i])->setRank(int(i));
    channel->sortChildren(0, Qt::AscendingOrder);
    for (QTreeWidgetItem *member : sorted)
        static_cast<TreeNode *>(member)->setRank(TreeNode::NoRank);
    m_memberSort.clear();
    return true;
}

void MainWindow::showServerSummary(const ServerSummary &summary)
{
    m_reportComplete = summary.fetched;
    ui->channelCountLabel->setText(
        QStringLiteral("%1/%2").arg(summary.channelsSeen).arg(summary.channelCount));
    ui->memberCountLabel->setText(QString::number(summary.membersSeen));
    ui->serverNameLabel->setText(fromWire(summary.serverName));
    ui->serverAddressLabel->setText(summary.serverAddress);
    if (m_tray)
        m_tray->setStatus(fromWire(summary.serverName), summary.membersSeen);
    ui->reportTruncatedLabel->setText(summary.reportTruncated ? ReportExceeded
                                                              : QStringLiteral("FULL REPORT"));
}

void MainWindow::finishRefresh()
{
    m_refreshing = false;
    m_nextSorted = 0;
    ui->mainStatusBar->showMessage(tr("Sorting..."));
    ui->channelTree->setUpdatesEnabled(false);
    sortTree();
    ui->channelTree->setCurrentItem(ui->channelTree->topLevelItem(0));
    ui->channelTree->setUpdatesEnabled(true);
    ui->mainStatusBar->clearMessage();
    showWaitingNotice();
    m_hintAttached = true;
    ui->refreshAction->setEnabled(true);
    m_live->refreshFinished(m_reportComplete);
#ifdef __GLIBC__
    // Two trees lived side by side during the refresh, and the allocator keeps what the old one
    // freed for reuse. Given back to the system once the old tree is deleted, which this task
    // follows on the one discard thread. No refresh waits for it.
    m_discardPool.start([] { malloc_trim(0); });
#endif
    Q_EMIT refreshFinished();
}

void MainWindow::sortTree()
{
    // The members are sorted by now.
    ui->channelTree->invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
}

void MainWindow::refresh()
{
    startRefresh(m_settings.basestationAddress);
}

void MainWindow::editOptions()
{
    if (settingsDialog()->exec() == QDialog::Accepted)
        loadSettings();
    // Apply may have changed the shown game's commands, which the list does not signal.
    updateGameButtons();
}

void MainWindow::exit()
{
    // Through the tray part, which lets the window close rather than hide.
    m_tray->exitProgram();
}

void MainWindow::onCurrentNodeChanged()
{
    if (m_activity) {
        const QTreeWidgetItem *node = ui->channelTree->currentItem();
        m_activity->setSelectedMember(node && node->parent() ? fromWire(wireText(node))
                                                             : QString());
    }
    ++m_lookupSerial;
    clearMemberFields();
    ui->joinGameButton->setEnabled(false);
    ui->hostGameButton->setEnabled(false);
}

void MainWindow::clearMemberFields()
{
    ui->callsignEdit->clear();
    ui->memberAddressEdit->clear();
    ui->memberPortEdit->clear();
}

void MainWindow::lookUpSelectedMember()
{
    const QTreeWidgetItem *node = ui->channelTree->currentItem();
    if (!node || node->childCount() > 0 || !node->parent())
        return;
    clearMemberFields();
    ui->callsignEdit->setText(node->text(0));
    // A callsign longer than the field shows its start.
    ui->callsignEdit->setCursorPosition(0);

    const quint64 serial = ++m_lookupSerial;
    const QByteArray callsign = wireText(node);
    const QByteArray channel = wireText(node->parent());
    const QString address = m_settings.basestationAddress;
    const quint16 port = m_port;
    const std::shared_ptr<std::atomic<bool>> stop = m_stopLookups;
    auto *watcher = new QFutureWatcher<MemberAddress>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        showLookupResult(serial, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(lookupThreadPool(), [=] {
        return lookUpMemberAddress(callsign, address, channel, Protocol::TimeLimitMs, port,
                                   [stop] { return stop->load(); });
    }));
}

void MainWindow::showLookupResult(quint64 serial, const MemberAddress &info)
{
    // The member fields show one member: an answer for a member no longer selected is dropped.
    if (serial != m_lookupSerial)
        return;
    ui->memberAddressEdit->setText(info.address);
    ui->memberPortEdit->setText(QString::number(info.port));
    if (ui->gameBox->currentIndex() != -1)
        updateGameButtons();
    if (serial == m_copyAddressSerial)
        finishCopyAddress(info);
    if (serial == m_joinAfterLookup && ui->joinGameButton->isEnabled())
        ui->joinGameButton->click();
}

void MainWindow::showChannelMenu(const QPoint &pos)
{
    if (QTreeWidgetItem *node = ui->channelTree->itemAt(pos))
        ui->channelTree->setCurrentItem(node);
    m_channelMenu->popup(ui->channelTree->viewport()->mapToGlobal(pos));
}

void MainWindow::find()
{
    if (findDialog()->exec() != QDialog::Accepted)
        return;
    const TreeSearch search = m_findDialog->search();
    const qsizetype count = selectMatches(search);
    m_lastSearch = search;
    m_findNextAction->setEnabled(true);
    m_findPreviousAction->setEnabled(true);
    ui->mainStatusBar->showMessage(search.resultText(count));
}

void MainWindow::selectMatchingNodes(const QString &text)
{
    selectMatches(TreeSearch{text});
}

qsizetype MainWindow::selectMatches(const TreeSearch &search)
{
    qsizetype count = 0;
    for (QTreeWidgetItemIterator it(ui->channelTree); *it; ++it) {
        if (search.matches((*it)->text(0))) {
            ++count;
            if (QTreeWidgetItem *parent = (*it)->parent())
                parent->setExpanded(true);
            ui->channelTree->setCurrentItem(*it);
            ui->channelTree->scrollToItem(*it);
        }
    }
    return count;
}

void MainWindow::expandAll()
{
    expandOrCollapseAll(true);
}

void MainWindow::collapseAll()
{
    expandOrCollapseAll(false);
}

void MainWindow::expandOrCollapseAll(bool expand)
{
    QTreeWidget *tree = ui->channelTree;
    tree->setUpdatesEnabled(false);
    if (expand)
        tree->expandAll();
    else
        tree->collapseAll();
    if (QTreeWidgetItem *node = tree->currentItem()) {
        // A member hidden by the collapse hands the selection to its channel, which stays in
        // sight, instead of reopening it.
        if (!expand && node->parent()) {
            node = node->parent();
            tree->setCurrentItem(node);
        }
        tree->scrollToItem(node, QAbstractItemView::PositionAtTop);
    }
    tree->setUpdatesEnabled(true);
}

void MainWindow::joinSelectedChannel()
{
    QTreeWidgetItem *node = ui->channelTree->currentItem();
    if (!node)
        return;
    if (node->parent()) {
        node = node->parent();
        ui->channelTree->setCurrentItem(node);
    }
    joinChannel(channelNameOfNode(node->text(0)));
}

void MainWindow::createChannel()
{
    if (createChannelDialog()->exec() == QDialog::Accepted)
        joinChannel(createChannelDialog()->channelName());
}

void MainWindow::joinChannel(const QString &channel)
{
    showLaunchFailure(
        joinVoiceChannel(m_settings.basestationAddress, channel, m_settings.basestationPassword),
        tr("the voice client"));
}

void MainWindow::chooseGame()
{
    if (!m_gameListChanging)
        m_chosenGame = m_settings.gameNames.index(ui->gameBox->currentIndex());
    updateGameButtons();
}

// After a change of the game list: the box shows the user's game at its new place, or no game
// when it is gone.
void MainWindow::followChosenGame()
{
    m_gameListChanging = false;
    ui->gameBox->setCurrentIndex(m_chosenGame.isValid() ? m_chosenGame.row() : -1);
    updateGameButtons();
}

// Host Game and Join Game follow the game the box shows. While no member address is known they
// keep their state, but never stay enabled for a command that the shown game lacks.
void MainWindow::updateGameButtons()
{
    const int game = ui->gameBox->currentIndex();
    if (const auto states = gameButtonStatesFor(m_settings, game, ui->memberAddressEdit->text())) {
        ui->joinGameButton->setEnabled(states->joinEnabled);
        ui->hostGameButton->setEnabled(states->hostEnabled);
        return;
    }
    if (!isGameCommandUsable(m_settings.joinCommands.value(game)))
        ui->joinGameButton->setEnabled(false);
    if (!isGameCommandUsable(m_settings.hostCommands.value(game)))
        ui->hostGameButton->setEnabled(false);
}

void MainWindow::hostGame()
{
    finishLaunch(launchHostCommand(m_settings, ui->gameBox->currentIndex(),
                                   ui->extraArgumentsEdit->text(), ui->memberAddressEdit->text()));
}

void MainWindow::joinGame()
{
    finishLaunch(launchJoinCommand(m_settings, ui->gameBox->currentIndex(),
                                   ui->extraArgumentsEdit->text(), ui->memberAddressEdit->text()));
}

void MainWindow::finishLaunch(const LaunchResult &result)
{
    if (result)
        showMinimized();
    else
        showLaunchFailure(result, ui->gameBox->currentText());
}

void MainWindow::addConveniences()
{
    addShortcuts();

    m_findNextAction = new QAction(tr("Find Next"), this);
    m_findNextAction->setObjectName(QStringLiteral("findNextAction"));
    m_findNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    m_findNextAction->setStatusTip(tr("Select the next match of the last search"));
    m_findPreviousAction = new QAction(tr("Find Previous"), this);
    m_findPreviousAction->setObjectName(QStringLiteral("findPreviousAction"));
    m_findPreviousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    m_findPreviousAction->setStatusTip(tr("Select the previous match of the last search"));
    // Nothing to step through before the first search.
    m_findNextAction->setEnabled(false);
    m_findPreviousAction->setEnabled(false);
    const QList<QAction *> editActions = ui->editMenu->actions();
    QAction *afterFind = editActions.value(editActions.indexOf(ui->findAction) + 1);
    ui->editMenu->insertActions(afterFind, {m_findNextAction, m_findPreviousAction});
    connect(m_findNextAction, &QAction::triggered, this, &MainWindow::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &MainWindow::findPrevious);

    m_copySeparator = m_channelMenu->addSeparator();
    m_copyNameAction = m_channelMenu->addAction(tr("Copy Name"));
    m_copyNameAction->setObjectName(QStringLiteral("copyNameAction"));
    m_copyAddressAction = m_channelMenu->addAction(tr("Copy Address"));
    m_copyAddressAction->setObjectName(QStringLiteral("copyAddressAction"));
    connect(m_copyNameAction, &QAction::triggered, this, &MainWindow::copyNodeName);
    connect(m_copyAddressAction, &QAction::triggered, this, &MainWindow::copyMemberAddress);
    connect(m_channelMenu, &QMenu::aboutToShow, this, &MainWindow::updateNodeCommands);
    new TreeCopyKey(ui->channelTree, [this] { copyNodeName(); });

    m_recentMenu = new QMenu(tr("Recent Basestations"), this);
    m_recentMenu->setObjectName(QStringLiteral("recentBasestationsMenu"));
    m_recentMenu->menuAction()->setStatusTip(tr("Use a basestation used before"));
    ui->serverMenu->addMenu(m_recentMenu);
    connect(ui->serverMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
    connect(ui->refreshAction, &QAction::changed, this, &MainWindow::rebuildRecentMenu);
    rebuildRecentMenu();
}

void MainWindow::addShortcuts()
{
    // A disabled command ignores its key too: F5 does nothing during a refresh.
    ui->refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    ui->findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ui->optionsAction->setShortcuts(QKeySequence::Preferences);
    ui->exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void MainWindow::findNext()
{
    stepToMatch(true);
}

void MainWindow::findPrevious()
{
    stepToMatch(false);
}

void MainWindow::stepToMatch(bool forward)
{
    if (!m_lastSearch)
        return;
    QTreeWidget *tree = ui->channelTree;
    QTreeWidgetItem *node = m_lastSearch->nextMatch(tree, tree->currentItem(), forward);
    if (node) {
        if (QTreeWidgetItem *parent = node->parent())
            parent->setExpanded(true);
        tree->setCurrentItem(node);
        tree->scrollToItem(node);
    }
    ui->mainStatusBar->showMessage(
        m_lastSearch->resultText(m_lastSearch->matchingNodes(tree).size()));
}

void MainWindow::updateNodeCommands()
{
    const QTreeWidgetItem *node = ui->channelTree->currentItem();
    m_copySeparator->setVisible(node != nullptr);
    m_copyNameAction->setVisible(node != nullptr);
    m_copyAddressAction->setVisible(node && node->parent());
}

void MainWindow::copyNodeName()
{
    if (const QTreeWidgetItem *node = ui->channelTree->currentItem())
        QGuiApplication::clipboard()->setText(node->text(0));
}

void MainWindow::copyMemberAddress()
{
    const QTreeWidgetItem *node = ui->channelTree->currentItem();
    if (!node || !node->parent())
        return;
    // The member fields belong to the current node: a selection change empties them.
    const QString address = ui->memberAddressEdit->text();
    if (!address.isEmpty() && address != QLatin1String("0.0.0.0")) {
        QGuiApplication::clipboard()->setText(address + QLatin1Char(':') +
                                              ui->memberPortEdit->text());
        return;
    }
    lookUpSelectedMember();
    m_copyAddressSerial = m_lookupSerial;
}

void MainWindow::finishCopyAddress(const MemberAddress &info)
{
    m_copyAddressSerial = 0;
    if (info.address.isEmpty() || info.address == QLatin1String("0.0.0.0")) {
        ui->mainStatusBar->showMessage(
            tr("Could not look up the address of %1").arg(ui->callsignEdit->text()));
        return;
    }
    QGuiApplication::clipboard()->setText(info.address + QLatin1Char(':') +
                                          QString::number(info.port));
}

void MainWindow::rebuildRecentMenu()
{
    m_recentMenu->clear();
    for (const QString &address : std::as_const(m_settings.recentBasestations)) {
        QAction *entry = m_recentMenu->addAction(
            QString(address).replace(QLatin1Char('&'), QLatin1String("&&")));
        connect(entry, &QAction::triggered, this,
                [this, address] { useRecentBasestation(address); });
    }
    // Choosing one refreshes, so it waits for a running refresh like Refresh does.
    m_recentMenu->menuAction()->setEnabled(!m_settings.recentBasestations.isEmpty() &&
                                           ui->refreshAction->isEnabled());
}

void MainWindow::useRecentBasestation(const QString &address)
{
    if (isRefreshing())
        return;
    m_settings.basestationAddress = address;
    if (const Result<> saved = m_settings.save(); !saved)
        QMessageBox::critical(this, QStringLiteral("TarnbyTool"), saved.error());
    startRefresh(address);
}

void MainWindow::showLaunchFailure(LaunchResult result, const QString &what)
{
    // No reason: nothing was tried (no game chosen), and nothing is said.
    if (result || result.reason.isEmpty())
        return;
    if (result.program.isEmpty())
        result.program = what;
    ui->mainStatusBar->showMessage(result.message());
}

QTreeWidgetItem *MainWindow::newTreeNode(const QByteArray &wireText, bool channel) const
{
    return new TreeNode(wireText, channel ? TreeIcons().channel() : TreeIcons().member());
}

QByteArray MainWindow::nodeWireText(const QTreeWidgetItem *node)
{
    return wireText(node);
}

QString MainWindow::textFromWire(const QByteArray &wireText)
{
    return fromWire(wireText);
}

void MainWindow::showMember(const QByteArray &channel, const QByteArray &callsign)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    for (int c = 0; c < ui->channelTree->topLevelItemCount(); ++c) {
        QTreeWidgetItem *node = ui->channelTree->topLevelItem(c);
        if (wireText(node) != channel)
            continue;
        for (int m = 0; m < node->childCount(); ++m) {
            if (wireText(node->child(m)) == callsign) {
                ui->channelTree->setCurrentItem(node->child(m));
                ui->channelTree->scrollToItem(node->child(m));
                return;
            }
        }
    }
}

bool MainWindow::canJoinGame() const
{
    const int game = ui->gameBox->currentIndex();
    return game >= 0 && !m_settings.joinCommands.value(game).trimmed().isEmpty();
}

void MainWindow::joinMemberGame(QTreeWidgetItem *member)
{
    ui->channelTree->setCurrentItem(member);
    lookUpSelectedMember();
    m_joinAfterLookup = m_lookupSerial;
}

void MainWindow::joinMemberChannel(QTreeWidgetItem *member)
{
    ui->channelTree->setCurrentItem(member);
    joinSelectedChannel();
}
