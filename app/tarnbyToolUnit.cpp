/*
 * Runs the main window around a tree of channels and their members. StartRefresh empties the tree
 * and starts a background worker, AddChannelToTree and ShowServerInfo put reports into the window,
 * and RefreshDone sorts the tree and enables the commands again. A double-click looks up the
 * selected member on another thread, and a serial number, raised at each selection change and each
 * lookup, lets only the latest answer into the member fields. The looked-up address and the chosen
 * game then decide which game buttons are enabled.
 */
#include "app/tarnbyToolUnit.h"

#include <QClipboard>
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

#include "app/FindDlgUnit.h"
#include "app/ImageList.h"
#include "app/LiveView.h"
#include "app/RepaintThrottle.h"
#include "games/GameLauncher.h"
#include "games/LaunchResult.h"
#include "games/SettingsDlgUnit.h"
#include "query/MemberLookup.h"
#include "query/ServerScanUnit.h"
#include "ui_tarnbyToolUnit.h"
#include "voice/CreateChannelUnit.h"
#include "voice/VoiceLauncher.h"

namespace {

// The raw bytes of a node's text as the basestation sent them, for queries back to it.
constexpr int WireTextRole = Qt::UserRole;

const QString TreeHint = QStringLiteral("Double-Click Callsign to retrieve User "
                                        "Information\r\nRight-Click Channel name to join Channel");
const QString ReportExceeded = QStringLiteral("MAXIMUM REPORT LENGTH EXCEEDED");

// Basestations send bytes; show them as UTF-8 when they are, else byte for byte.
QString fromWire(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, so it takes the fallback
    // too. The bytes 4B F8 62 are not valid UTF-8 and are shown as Latin-1, "Køb". The error is
    // known only after the decoding into text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

// The node must not be null. Queries need these bytes because the shown text no longer tells which
// of the two decodings produced it.
QByteArray wireText(const QTreeWidgetItem *node)
{
    return node->data(0, WireTextRole).toByteArray();
}

const QCollator &treeCollator()
{
    // Built once, at the first comparison, because a sort compares many nodes. A later change of
    // the default locale does not reach it.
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

// Tree nodes sort by the locale's word order, case-sensitive.
class TTreeNode final : public QTreeWidgetItem
{
public:
    TTreeNode(const QByteArray &wire, const QIcon &icon)
        : QTreeWidgetItem(QStringList{fromWire(wire)})
    {
        setData(0, WireTextRole, wire);
        setIcon(0, icon);
        // Drops the dragging, dropping and checking that a tree item allows by default.
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }

    // sortItems compares siblings with this operator, so channels are ordered among themselves and
    // members within their own channel.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return treeCollator().compare(text(0), other.text(0)) < 0;
    }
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
        // A tooltip reads text that looks like rich text as markup, so such a name is escaped to
        // show its own characters. Given the node's rectangle, the tooltip goes away when the
        // pointer leaves the node.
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
        // The option passed in does not carry the node's text yet; initStyleOption fills a copy
        // with the text and font of this index.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        // The margin is kept free on both sides of the text. With a focus margin of 2 it is 3, so
        // a rectangle 100 pixels wide holds 94 pixels of text before the node counts as cut.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        return item.fontMetrics.horizontalAdvance(item.text) > textRect.width() - 2 * margin;
    }
};

// Takes the long part of a hint written as short and long text with a bar between: "Find|Find a
// callsign" gives "Find a callsign". Without a bar the whole hint comes back, and a bar at the end
// gives an empty text.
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
        // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary KeyPress. The
        // copy waits for that second event, so one stroke copies once.
        const bool override = event->type() == QEvent::ShortcutOverride;
        // The type is tested before the cast, which holds only for key events.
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

// Builds the window and loads the settings but starts no refresh; the first one waits for
// FormShow.
TtarnbyToolMain::TtarnbyToolMain(const SettingsFiles &settingsFiles, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TtarnbyToolMain),
      m_settings(settingsFiles, TSettingsModel::defaultKeyFilePath(),
                 TSettingsModel::Keyring::Desktop)
{
    ui->setupUi(this);
    // The form is laid out in pixels for an 11-pixel font; a larger desktop font would clip it.
    QFont formFont = font();
    formFont.setPixelSize(11);
    setFont(formFont);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tarnbytool.TarnbyTool"),
                                   QIcon(QStringLiteral(":/icons/org.tarnbytool.TarnbyTool.svg"))));

    // The fields that a lookup fills take the background of a button, which sets them apart from
    // Edit3.
    for (QLineEdit *edit : {ui->Edit1, ui->Edit2, ui->Edit5}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
    }
    ui->Edit1->setAccessibleName(ui->Label1->text());
    ui->Edit2->setAccessibleName(ui->Label2->text());
    ui->Edit5->setAccessibleName(ui->Label9->text());
    ui->Edit3->setAccessibleName(ui->Label3->text());
    ui->GameSelectComboBox->setAccessibleName(tr("Game"));
    ui->TreeView1->setAccessibleName(tr("Channels"));

    // The report state is wider than the server info panel: it wraps, and the panel keeps room
    // below the label's place for every line of it.
    QLabel *reportState = ui->MaxReportLengthLabel;
    QPalette statePalette = reportState->palette();
    statePalette.setColor(QPalette::WindowText, Qt::red);
    reportState->setPalette(statePalette);
    // QRect::bottom is the last row inside the rectangle, hence the 1: in a panel 100 high, a
    // label ending at row 89 has 10 rows below it. If wrapping adds 13 rows, the label ends at row
    // 102 and the panel becomes 113 high.
    const int belowState = ui->Panel2->minimumHeight() - reportState->geometry().bottom() - 1;
    // Measured with the longer of the two texts that ShowServerInfo sets, so the panel need not
    // grow later.
    const QRect stateText = reportState->fontMetrics().boundingRect(
        QRect(0, 0, reportState->width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, ReportExceeded);
    reportState->resize(reportState->width(), qMax(reportState->height(), stateText.height()));
    ui->Panel2->setFixedHeight(
        qMax(ui->Panel2->minimumHeight(), reportState->geometry().bottom() + 1 + belowState));

    // The status bar paints its message on one line, which cuts the two-line tree hint. A label
    // shows the message instead, wrapped, over the bar's own painting.
    const QString treeStatusTip =
        QString(TreeHint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_statusText = new QLabel(ui->StatusBar1);
    m_statusText->setObjectName(QStringLiteral("statusTextLabel"));
    // Messages can contain names received from the basestation, which must not be read as markup.
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setWordWrap(true);
    m_statusText->setAutoFillBackground(true);
    // Where the bar itself would start its text.
    m_statusText->setContentsMargins(4, 0, 0, 0);
    // The height for both lines of the hint is fixed at the start, so the bar does not jump as
    // messages change.
    m_statusText->setFixedHeight(
        m_statusText->fontMetrics()
            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), 0, treeStatusTip)
            .height());
    // A permanent widget stays visible while the bar shows a message, which would hide an ordinary
    // one. The stretch of 1 lets it take the free width.
    ui->StatusBar1->addPermanentWidget(m_statusText, 1);
    // Clearing the bar's message sends an empty text this way, so the label empties as well.
    connect(ui->StatusBar1, &QStatusBar::messageChanged, m_statusText, &QLabel::setText);

    // The selection shows only while the tree has the focus.
    QPalette treePalette = ui->TreeView1->palette();
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Inactive, QPalette::Base));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Inactive, QPalette::Text));
    ui->TreeView1->setPalette(treePalette);
    ui->TreeView1->setToolTip(TreeHint);
    ui->TreeView1->setToolTipDuration(5000);
    ui->TreeView1->setStatusTip(treeStatusTip);
    // A view does not own its delegate, so the tree is made its parent and deletes it.
    ui->TreeView1->setItemDelegate(new NodeTextDelegate(ui->TreeView1));
    // Double-clicks and Enter are taken from the events: the tree's own activation follows the
    // desktop, which may activate on a single click, and ignores empty space.
    ui->TreeView1->installEventFilter(this);
    // Mouse events go to the viewport and key events to the tree itself, so both need the filter.
    ui->TreeView1->viewport()->installEventFilter(this);

    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_popupMenu->addAction(ui->Join1);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(ui->CreateChannel1);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(ui->ExpandAll1);
    m_popupMenu->addAction(ui->CollapseAll1);

    connect(ui->Exit1, &QAction::triggered, this, &TtarnbyToolMain::Exit1Click);
    connect(ui->Find1, &QAction::triggered, this, &TtarnbyToolMain::Find1Click);
    connect(ui->Options1, &QAction::triggered, this, &TtarnbyToolMain::Options1Click);
    connect(ui->RefreshInfo1, &QAction::triggered, this, &TtarnbyToolMain::RefreshInfo1Click);
    connect(ui->Join1, &QAction::triggered, this, &TtarnbyToolMain::Join1Click);
    connect(ui->CreateChannel1, &QAction::triggered, this, &TtarnbyToolMain::CreateChannel1Click);
    connect(ui->ExpandAll1, &QAction::triggered, this, &TtarnbyToolMain::ExpandAll1Click);
    connect(ui->CollapseAll1, &QAction::triggered, this, &TtarnbyToolMain::CollapseAll1Click);
    connect(ui->TreeView1, &QTreeWidget::currentItemChanged, this,
            &TtarnbyToolMain::TreeView1Change);
    connect(ui->TreeView1, &QWidget::customContextMenuRequested, this,
            &TtarnbyToolMain::TreeView1ContextMenu);
    connect(ui->HostGameBtn, &QPushButton::clicked, this, &TtarnbyToolMain::GameBtnClick);
    connect(ui->JoinGameBtn, &QPushButton::clicked, this, &TtarnbyToolMain::GameBtnClick);

    // The keyring may answer after the load: what it tells comes as the load's own problem does.
    connect(&m_settings, &TSettingsModel::passwordProblemChanged, this,
            &TtarnbyToolMain::tellPasswordProblem);
    // The notice is stored first because it may have to wait for the end of a refresh. A newer
    // notice replaces one still waiting.
    connect(&m_settings, &TSettingsModel::passwordNotice, this, [this](const QString &text) {
        m_waitingNotice = text;
        showWaitingNotice();
    });
    ui->GameSelectComboBox->setModel(&m_settings.GameNames);
    connect(ui->GameSelectComboBox, &QComboBox::currentIndexChanged, this,
            &TtarnbyToolMain::GameSelectComboBoxChange);
    // Connected after the box's own handlers, so these run once the box has made its choice.
    const QStringListModel *games = &m_settings.GameNames;
    // While the list changes, the box may move its index on its own. The flag keeps
    // GameSelectComboBoxChange from taking that for the user's choice.
    const auto listChanging = [this] {
        m_gameListChanging = true;
    };
    connect(games, &QAbstractItemModel::rowsAboutToBeInserted, this, listChanging);
    connect(games, &QAbstractItemModel::rowsAboutToBeRemoved, this, listChanging);
    connect(games, &QAbstractItemModel::rowsAboutToBeMoved, this, listChanging);
    connect(games, &QAbstractItemModel::layoutAboutToBeChanged, this, listChanging);
    connect(games, &QAbstractItemModel::modelAboutToBeReset, this, listChanging);
    connect(games, &QAbstractItemModel::rowsInserted, this, &TtarnbyToolMain::followChosenGame);
    connect(games, &QAbstractItemModel::rowsRemoved, this, &TtarnbyToolMain::followChosenGame);
    connect(games, &QAbstractItemModel::rowsMoved, this, &TtarnbyToolMain::followChosenGame);
    connect(games, &QAbstractItemModel::layoutChanged, this, &TtarnbyToolMain::followChosenGame);
    connect(games, &QAbstractItemModel::modelReset, this, &TtarnbyToolMain::followChosenGame);
    // Changed data moves no row, so the choice stands and only the buttons need a new look.
    connect(games, &QAbstractItemModel::dataChanged, this, &TtarnbyToolMain::updateGameButtons);
    // The settings and game list signals are connected before this first load, so it takes the
    // same paths as later loads. addConveniences comes after it because it builds the recent menu
    // from the loaded list.
    FormCreate();

    m_repaintThrottle = new RepaintThrottle(this);
    m_findDlg = new TFindDlg(this);
    addConveniences();
    // Made after addConveniences, so the menus passed here already have the entries added there.
    m_live = new LiveView(*this, *ui->TreeView1, *ui->StatusBar1, *ui->Server1, *m_popupMenu);
}

TCreateChannelDlg *TtarnbyToolMain::CreateChannelDlg()
{
    // Made at first use and then kept, with the window as owner. Callers rely on getting the same
    // dialog again: CreateChannel1Click reads the channel from it after exec has returned.
    if (!m_createChannelDlg)
        m_createChannelDlg = new TCreateChannelDlg(this);
    return m_createChannelDlg;
}

TSettingsDlg *TtarnbyToolMain::SettingsDlg()
{
    if (!m_settingsDlg)
        m_settingsDlg = new TSettingsDlg(m_settings, this);
    return m_settingsDlg;
}

TtarnbyToolMain::~TtarnbyToolMain()
{
    // A refresh may still be running when the window goes. Its worker is detached before ui is
    // deleted, because the reports are written to ui's widgets.
    if (m_worker)
        m_worker->detach();
    delete ui;
}

void TtarnbyToolMain::FormCreate()
{
    m_hintAttached = true;
    // Must be set before LoadSettings: it makes showWaitingNotice hold back a password problem
    // found by this load until the first refresh is over.
    FirstShow = true;
    LoadSettings();
}

void TtarnbyToolMain::LoadSettings()
{
    m_settings.LoadSettings();
    // No game stays chosen after a load. If the box showed one, GameSelectComboBoxChange gets the
    // index -1, stores an invalid model index and so forgets the game.
    ui->GameSelectComboBox->setCurrentIndex(-1);
    tellPasswordProblem();
}

void TtarnbyToolMain::tellPasswordProblem()
{
    // Told once, not at every load that finds the same problem.
    if (m_settings.passwordProblem() != m_toldPasswordProblem) {
        // An empty problem is stored as well. It drops a password notice that still waits, and
        // lets the same problem be told again if it comes back later.
        m_toldPasswordProblem = m_settings.passwordProblem();
        m_waitingNotice = m_toldPasswordProblem;
        showWaitingNotice();
    }
}

void TtarnbyToolMain::showWaitingNotice()
{
    // A refresh, and the first one that is still to come, would cover it at once.
    if (m_waitingNotice.isEmpty() || FirstShow || m_worker)
        return;
    ui->StatusBar1->showMessage(m_waitingNotice);
    // Forgotten once shown, or the end of the next refresh would show it again.
    m_waitingNotice.clear();
}

void TtarnbyToolMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // only showings by the program itself go on to FormShow.
    if (!event->spontaneous())
        FormShow();
}

void TtarnbyToolMain::FormShow()
{
    // The program can show the window more than once, but only the first showing starts a refresh.
    if (!FirstShow)
        return;
    FirstShow = false;
    StartRefresh(m_settings.BasestationAddress);
}

bool TtarnbyToolMain::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click anywhere in the tree, on a node or on empty space, is for the selected
    // member; the press before it has already selected the node under the pointer.
    if (watched == ui->TreeView1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        TreeView1DblClick();
    } else if (watched == ui->TreeView1 && event->type() == QEvent::KeyPress) {
        // Enter on a member looks it up as a double-click does.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            TreeView1DblClick();
    }
    // The event is not consumed, so the tree still handles it: a double-click on a channel opens
    // or closes it, while TreeView1DblClick does nothing for a channel.
    return QMainWindow::eventFilter(watched, event);
}

bool TtarnbyToolMain::event(QEvent *event)
{
    // DisplayHint: hints reach the status bar only while no refresh runs.
    if (event->type() == QEvent::StatusTip) {
        // The event ends here even when the hint is not shown. Passed on, QMainWindow would put
        // the tip in the status bar itself and cover the message of a running refresh. An empty
        // tip clears the bar.
        if (m_hintAttached)
            ui->StatusBar1->showMessage(longHint(static_cast<QStatusTipEvent *>(event)->tip()));
        return true;
    }
    return QMainWindow::event(event);
}

// Expects that no refresh is running, since m_worker holds one worker. The disabled Refresh action
// and the test in useRecentBasestation see to this for their callers.
void TtarnbyToolMain::StartRefresh(const QString &Address)
{
    ui->TreeView1->setUpdatesEnabled(false);
    ui->TreeView1->clear();
    ui->TreeView1->setUpdatesEnabled(true);

    // Stays false unless ShowServerInfo receives a fetched report, so a refresh that brings none
    // reaches LiveView as incomplete.
    m_reportComplete = false;
    auto *worker = new TTarnbyGetInfo(Address, this, this, m_port);
    // Connected in this order so that RefreshDone clears m_worker before the worker is deleted.
    connect(worker, &QThread::finished, this, &TtarnbyToolMain::RefreshDone);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_worker = worker;
    m_repaintThrottle->setOn(true);
    worker->start();

    // This also disables the recent menu, which is rebuilt at each change of the action.
    ui->RefreshInfo1->setEnabled(false);
    m_hintAttached = false;
    ui->StatusBar1->showMessage(tr("Working, please wait..."));
}

bool TtarnbyToolMain::AddChannelToTree(const TStatusReport &report)
{
    auto *channelNode = new TTreeNode(report.ChannelName, ImageList1().channel());
    // The tree takes ownership of the channel here, and the channel takes its members below.
    ui->TreeView1->addTopLevelItem(channelNode);
    // The processEvents call can run other slots between two members, so the loop must not rely on
    // the selection staying the same. channelNode must stay in the tree throughout; the refresh
    // commands, which clear the tree, are disabled while a refresh runs.
    for (const QByteArray &callsign : report.ChannelMembers) {
        channelNode->addChild(new TTreeNode(callsign, ImageList1().member()));
        // A long report keeps the window responsive while it fills.
        QCoreApplication::processEvents();
    }
    return true;
}

bool TtarnbyToolMain::ShowServerInfo(const TStatusReport &report)
{
    m_reportComplete = report.Fetched;
    // ChannelsSeen 12 with ChannelCount 15 is shown as 12/15.
    ui->ChannelCountLabel->setText(
        QStringLiteral("%1/%2").arg(report.ChannelsSeen).arg(report.ChannelCount));
    ui->CallsignsLabel->setText(QString::number(report.MembersSeen));
    ui->ServerNameLabel->setText(fromWire(report.ServerName));
    ui->ServerIpAddressLabel->setText(report.ServerAddress);
    ui->MaxReportLengthLabel->setText(report.ReportTruncated ? ReportExceeded
                                                             : QStringLiteral("FULL REPORT"));
    return true;
}

void TtarnbyToolMain::RefreshDone()
{
    // Must come before showWaitingNotice, which stays silent as long as m_worker is set.
    m_worker = nullptr;
    m_repaintThrottle->setOn(false);
    ui->StatusBar1->showMessage(tr("Sorting..."));
    ui->TreeView1->setUpdatesEnabled(false);
    // Nodes arrive in report order and are sorted once at the end, with painting off until the
    // first one is selected.
    sortTree();
    // In an empty tree topLevelItem(0) is null, which leaves no node current.
    ui->TreeView1->setCurrentItem(ui->TreeView1->topLevelItem(0));
    ui->TreeView1->setUpdatesEnabled(true);
    ui->StatusBar1->clearMessage();
    // Comes after clearMessage, which would otherwise wipe the notice at once.
    showWaitingNotice();
    m_hintAttached = true;
    ui->RefreshInfo1->setEnabled(true);
    // LiveView and the signal's receivers are told last, when the tree is sorted and the commands
    // are enabled again.
    m_live->refreshFinished(m_reportComplete);
    Q_EMIT refreshFinished();
}

void TtarnbyToolMain::sortTree()
{
    ui->TreeView1->sortItems(0, Qt::AscendingOrder);
}

void TtarnbyToolMain::RefreshInfo1Click()
{
    StartRefresh(m_settings.BasestationAddress);
}

void TtarnbyToolMain::Options1Click()
{
    if (SettingsDlg()->exec() == QDialog::Accepted)
        LoadSettings();
    // Apply may have changed the shown game's commands, which the list does not signal.
    updateGameButtons();
}

void TtarnbyToolMain::Exit1Click()
{
    close();
}

void TtarnbyToolMain::TreeView1Change()
{
    // Puts any lookup still under way out of date, so its answer cannot fill the fields for the
    // new selection. A copy or join waiting for that lookup lapses too, since it is tied to the
    // old number.
    ++m_lookupSerial;
    ClearMemberFields();
    // No address is known for the new node, so both buttons wait for a lookup.
    ui->JoinGameBtn->setEnabled(false);
    ui->HostGameBtn->setEnabled(false);
}

void TtarnbyToolMain::ClearMemberFields()
{
    ui->Edit1->clear();
    ui->Edit2->clear();
    ui->Edit5->clear();
}

void TtarnbyToolMain::TreeView1DblClick()
{
    const QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // Only members are looked up. A node with children is a channel, and a channel without members
    // is caught by its missing parent.
    if (!node || node->childCount() > 0 || !node->parent())
        return;
    // A repeated lookup of the same member brings no selection change, so the old answer has to be
    // cleared here.
    ClearMemberFields();
    ui->Edit1->setText(node->text(0));
    // A callsign longer than the field shows its start.
    ui->Edit1->setCursorPosition(0);

    // Each lookup gets its own number. If the serial is 7, this lookup becomes 8, and its answer
    // is dropped once another selection or lookup has made it 9.
    const quint64 serial = ++m_lookupSerial;
    // The lookup runs on another thread and gets copies of all it needs. It must not touch the
    // node, which a refresh may delete meanwhile, nor the settings.
    const QByteArray callsign = wireText(node);
    const QByteArray channel = wireText(node->parent());
    const QString address = m_settings.BasestationAddress;
    const quint16 port = m_port;
    // The watcher lives in the window's thread, so its finished signal arrives where widgets may
    // be changed. As a child of the window it is deleted with it if the lookup lasts longer.
    auto *watcher = new QFutureWatcher<TTarnbyUserInfo>(this);
    // Connected before setFuture, so that even a lookup that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        showLookupResult(serial, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(lookupThreadPool(), [=] {
        return LookupUserInfo(callsign, address, channel, 10000, port);
    }));
}

void TtarnbyToolMain::showLookupResult(quint64 serial, const TTarnbyUserInfo &info)
{
    // The member fields show one member: an answer for a member no longer selected is dropped.
    if (serial != m_lookupSerial)
        return;
    ui->Edit2->setText(info.Address);
    ui->Edit5->setText(QString::number(info.Port));
    // Without a chosen game there is no command to judge, and the buttons stay as they are.
    if (ui->GameSelectComboBox->currentIndex() != -1)
        updateGameButtons();
    if (serial == m_copyAddressSerial)
        finishCopyAddress(info);
    // Tested after updateGameButtons has judged the new address; a disabled button lets the
    // request lapse. The join goes through a click because GameBtnClick reads the action from its
    // sender. The request needs no reset, as serials only grow and no later lookup has this
    // number.
    if (serial == m_joinAfterLookup && ui->JoinGameBtn->isEnabled())
        ui->JoinGameBtn->click();
}

void TtarnbyToolMain::TreeView1ContextMenu(const QPoint &pos)
{
    // The menu's commands work on the current node, so the node under the pointer becomes current
    // before the menu opens. On empty space the current node stays.
    if (QTreeWidgetItem *node = ui->TreeView1->itemAt(pos))
        ui->TreeView1->setCurrentItem(node);
    m_popupMenu->popup(ui->TreeView1->viewport()->mapToGlobal(pos));
}

void TtarnbyToolMain::Find1Click()
{
    if (m_findDlg->exec() != QDialog::Accepted)
        return;
    const TreeSearch search = m_findDlg->search();
    const qsizetype count = selectMatches(search);
    // Kept even when nothing matched, so Find Next can try the same search again after a refresh
    // has filled the tree anew.
    m_lastSearch = search;
    m_findNextAction->setEnabled(true);
    m_findPreviousAction->setEnabled(true);
    ui->StatusBar1->showMessage(search.resultText(count));
}

void TtarnbyToolMain::SelectMatchingNodes(const QString &Text)
{
    selectMatches(TreeSearch{Text});
}

// Walks through channels and members in tree order and makes each match current in turn, so the
// last match stays selected and the channels of matching members are left open. Matches at the
// second, fifth and ninth node return 3 and leave the ninth current. Without a match the selection
// does not move.
qsizetype TtarnbyToolMain::selectMatches(const TreeSearch &search)
{
    qsizetype count = 0;
    for (QTreeWidgetItemIterator it(ui->TreeView1); *it; ++it) {
        if (search.matches((*it)->text(0))) {
            ++count;
            if (QTreeWidgetItem *parent = (*it)->parent())
                parent->setExpanded(true);
            ui->TreeView1->setCurrentItem(*it);
            ui->TreeView1->scrollToItem(*it);
        }
    }
    return count;
}

void TtarnbyToolMain::ExpandAll1Click()
{
    expandOrCollapseAll(true);
}

void TtarnbyToolMain::CollapseAll1Click()
{
    expandOrCollapseAll(false);
}

void TtarnbyToolMain::expandOrCollapseAll(bool expand)
{
    QTreeWidget *tree = ui->TreeView1;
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
            // As a selection change, this also clears the member fields through TreeView1Change.
            tree->setCurrentItem(node);
        }
        // Opening or closing the channels moves the rows, so the current node is brought back into
        // view.
        tree->scrollToItem(node, QAbstractItemView::PositionAtTop);
    }
    tree->setUpdatesEnabled(true);
}

void TtarnbyToolMain::Join1Click()
{
    QTreeWidgetItem *node = ui->TreeView1->currentItem();
    if (!node)
        return;
    if (node->parent()) {
        // A member stands for its channel. The selection moves there too, which clears the member
        // fields.
        node = node->parent();
        ui->TreeView1->setCurrentItem(node);
    }
    JoinChannel(ChannelNameOfNode(node->text(0)));
}

void TtarnbyToolMain::CreateChannel1Click()
{
    if (CreateChannelDlg()->exec() == QDialog::Accepted)
        JoinChannel(CreateChannelDlg()->Channel()->text());
}

void TtarnbyToolMain::JoinChannel(const QString &channel)
{
    // The last argument is only a fallback name, used when the result names no program itself.
    showLaunchFailure(
        JoinVoiceChannel(m_settings.BasestationAddress, channel, m_settings.BasestationPassword),
        tr("the voice client"));
}

void TtarnbyToolMain::GameSelectComboBoxChange()
{
    // Stored as an index into the list, not as a row number, so that followChosenGame can find the
    // game after rows have moved. Index -1 gives an invalid one, meaning no game.
    if (!m_gameListChanging)
        m_chosenGame = m_settings.GameNames.index(ui->GameSelectComboBox->currentIndex());
    updateGameButtons();
}

// After a change of the game list: the box shows the user's game at its new place, or no game
// when it is gone.
void TtarnbyToolMain::followChosenGame()
{
    // Lowered before the index is set, so that the row the box then shows is stored as the choice
    // again.
    m_gameListChanging = false;
    // With the chosen game at row 3, removing a row above it makes this 2.
    ui->GameSelectComboBox->setCurrentIndex(m_chosenGame.isValid() ? m_chosenGame.row() : -1);
    // Needed even so, because the box signals nothing when its index stays the same although the
    // list has changed.
    updateGameButtons();
}

// Host Game and Join Game follow the game the box shows. While no member address is known they
// keep their state, but never stay enabled for a command that the shown game lacks.
void TtarnbyToolMain::updateGameButtons()
{
    const int game = ui->GameSelectComboBox->currentIndex();
    if (const auto states = GameButtonStatesFor(m_settings, game, ui->Edit2->text())) {
        ui->JoinGameBtn->setEnabled(states->joinEnabled);
        ui->HostGameBtn->setEnabled(states->hostEnabled);
        return;
    }
    // For index -1, or a game without an entry, value() gives an empty command instead of reading
    // out of range.
    if (!GameCommandUsable(m_settings.JoinCommands.value(game)))
        ui->JoinGameBtn->setEnabled(false);
    if (!GameCommandUsable(m_settings.HostCommands.value(game)))
        ui->HostGameBtn->setEnabled(false);
}

void TtarnbyToolMain::GameBtnClick()
{
    const int game = ui->GameSelectComboBox->currentIndex();
    LaunchResult result;
    // Both buttons share this slot, and their tag tells them apart: 0 hosts, 1 joins. A missing
    // tag would read as 0, so both must carry one. sender() is null in a direct call, so this must
    // be reached through a button's signal.
    switch (sender()->property("tag").toInt()) {
    case 0:
        result = HostGame(m_settings, game, ui->Edit3->text(), ui->Edit2->text());
        break;
    case 1:
        result = JoinGame(m_settings, game, ui->Edit3->text(), ui->Edit2->text());
        break;
    }
    if (result)
        showMinimized();
    else
        showLaunchFailure(result, ui->GameSelectComboBox->currentText());
}

void TtarnbyToolMain::addConveniences()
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
    const QList<QAction *> editActions = ui->Edit4->actions();
    // Finds the action that follows Find1. If Find1 is the last one, value() gives null and
    // insertActions appends. With Find1 at index 0 of 3, the new actions go in before index 1.
    QAction *afterFind = editActions.value(editActions.indexOf(ui->Find1) + 1);
    ui->Edit4->insertActions(afterFind, {m_findNextAction, m_findPreviousAction});
    connect(m_findNextAction, &QAction::triggered, this, &TtarnbyToolMain::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &TtarnbyToolMain::findPrevious);

    m_copySeparator = m_popupMenu->addSeparator();
    m_copyNameAction = m_popupMenu->addAction(tr("Copy Name"));
    m_copyNameAction->setObjectName(QStringLiteral("copyNameAction"));
    m_copyAddressAction = m_popupMenu->addAction(tr("Copy Address"));
    m_copyAddressAction->setObjectName(QStringLiteral("copyAddressAction"));
    connect(m_copyNameAction, &QAction::triggered, this, &TtarnbyToolMain::copyNodeName);
    connect(m_copyAddressAction, &QAction::triggered, this, &TtarnbyToolMain::copyMemberAddress);
    // Runs as the menu opens, when TreeView1ContextMenu has already made the clicked node current.
    connect(m_popupMenu, &QMenu::aboutToShow, this, &TtarnbyToolMain::updateNodeCommands);
    // The tree becomes the filter's parent and deletes it, so no pointer is kept.
    new TreeCopyKey(ui->TreeView1, [this] { copyNodeName(); });

    m_recentMenu = new QMenu(tr("Recent Basestations"), this);
    m_recentMenu->setObjectName(QStringLiteral("recentBasestationsMenu"));
    m_recentMenu->menuAction()->setStatusTip(tr("Use a basestation used before"));
    ui->Server1->addMenu(m_recentMenu);
    // The list may have changed since the menu was last open, so it is built again at each
    // opening. The connection below follows Refresh, whose enabled state the recent menu copies.
    connect(ui->Server1, &QMenu::aboutToShow, this, &TtarnbyToolMain::rebuildRecentMenu);
    connect(ui->RefreshInfo1, &QAction::changed, this, &TtarnbyToolMain::rebuildRecentMenu);
    rebuildRecentMenu();
}

void TtarnbyToolMain::addShortcuts()
{
    // A disabled command ignores its key too: F5 does nothing during a refresh.
    ui->RefreshInfo1->setShortcut(QKeySequence(Qt::Key_F5));
    ui->Find1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // The platform chooses these keys and may define none.
    ui->Options1->setShortcuts(QKeySequence::Preferences);
    ui->Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TtarnbyToolMain::findNext()
{
    stepToMatch(true);
}

void TtarnbyToolMain::findPrevious()
{
    stepToMatch(false);
}

void TtarnbyToolMain::stepToMatch(bool forward)
{
    // Empty until Find has been used once.
    if (!m_lastSearch)
        return;
    QTreeWidget *tree = ui->TreeView1;
    // The step starts from the current node, so it continues from wherever the user has moved in
    // the meantime. A null result leaves the selection alone.
    QTreeWidgetItem *node = m_lastSearch->nextMatch(tree, tree->currentItem(), forward);
    if (node) {
        if (QTreeWidgetItem *parent = node->parent())
            parent->setExpanded(true);
        tree->setCurrentItem(node);
        tree->scrollToItem(node);
    }
    // Counted anew at each step, since a refresh may have changed the tree after the search.
    ui->StatusBar1->showMessage(m_lastSearch->resultText(m_lastSearch->matchingNodes(tree).size()));
}

void TtarnbyToolMain::updateNodeCommands()
{
    const QTreeWidgetItem *node = ui->TreeView1->currentItem();
    // Without a current node there is nothing to copy, and a channel has a name but no address.
    m_copySeparator->setVisible(node != nullptr);
    m_copyNameAction->setVisible(node != nullptr);
    m_copyAddressAction->setVisible(node && node->parent());
}

void TtarnbyToolMain::copyNodeName()
{
    // Copies the text as shown, not the wire bytes. Without a current node the clipboard keeps its
    // content.
    if (const QTreeWidgetItem *node = ui->TreeView1->currentItem())
        QGuiApplication::clipboard()->setText(node->text(0));
}

void TtarnbyToolMain::copyMemberAddress()
{
    const QTreeWidgetItem *node = ui->TreeView1->currentItem();
    if (!node || !node->parent())
        return;
    // The member fields belong to the current node: a selection change empties them.
    const QString address = ui->Edit2->text();
    if (!address.isEmpty() && address != QLatin1String("0.0.0.0")) {
        QGuiApplication::clipboard()->setText(address + QLatin1Char(':') + ui->Edit5->text());
        return;
    }
    // The lookup raises the serial, so the number is noted after the call. The answer cannot slip
    // in between, because it arrives through the event loop.
    TreeView1DblClick();
    m_copyAddressSerial = m_lookupSerial;
}

void TtarnbyToolMain::finishCopyAddress(const TTarnbyUserInfo &info)
{
    // The request is used up whether or not an address has come.
    m_copyAddressSerial = 0;
    if (info.Address.isEmpty() || info.Address == QLatin1String("0.0.0.0")) {
        // Edit1 still holds this member's name, because showLookupResult drops the answer after a
        // change of selection.
        ui->StatusBar1->showMessage(
            tr("Could not look up the address of %1").arg(ui->Edit1->text()));
        return;
    }
    QGuiApplication::clipboard()->setText(info.Address + QLatin1Char(':') +
                                          QString::number(info.Port));
}

void TtarnbyToolMain::rebuildRecentMenu()
{
    m_recentMenu->clear();
    for (const QString &address : std::as_const(m_settings.RecentBasestations)) {
        // A single ampersand in an action's text marks a shortcut letter and is not shown;
        // doubled, it appears as one. The entry's handler keeps the address unchanged.
        QAction *entry = m_recentMenu->addAction(
            QString(address).replace(QLatin1Char('&'), QLatin1String("&&")));
        // The address is captured by value, because the list may be replaced while the entry
        // exists.
        connect(entry, &QAction::triggered, this,
                [this, address] { useRecentBasestation(address); });
    }
    // Choosing one refreshes, so it waits for a running refresh like Refresh does.
    m_recentMenu->menuAction()->setEnabled(!m_settings.RecentBasestations.isEmpty() &&
                                           ui->RefreshInfo1->isEnabled());
}

void TtarnbyToolMain::useRecentBasestation(const QString &address)
{
    // StartRefresh must not run twice at once, so this is tested here as well as through the
    // disabled menu.
    if (isRefreshing())
        return;
    m_settings.BasestationAddress = address;
    // A failed save is reported but stops nothing: the address stays in m_settings and the refresh
    // goes ahead with it.
    try {
        m_settings.SaveSettings();
    } catch (const std::exception &failure) {
        QMessageBox::critical(this, QStringLiteral("TarnbyTool"),
                              QString::fromUtf8(failure.what()));
    }
    StartRefresh(address);
}

void TtarnbyToolMain::showLaunchFailure(LaunchResult result, const QString &what)
{
    // No reason: nothing was tried (no game chosen), and nothing is said.
    if (result || result.reason.isEmpty())
        return;
    // The result is a copy, so a name can be filled in without changing the caller's.
    if (result.program.isEmpty())
        result.program = what;
    ui->StatusBar1->showMessage(result.message());
}

// TTreeNode is known only in this file, so other code gets its nodes here. The new node has no
// parent yet; the caller must put it into the tree or delete it.
QTreeWidgetItem *TtarnbyToolMain::newTreeNode(const QByteArray &wireText, bool channel) const
{
    return new TTreeNode(wireText, channel ? ImageList1().channel() : ImageList1().member());
}

// Gives code outside this file the wire bytes; the node must not be null.
QByteArray TtarnbyToolMain::nodeWireText(const QTreeWidgetItem *node)
{
    return wireText(node);
}

QString TtarnbyToolMain::textFromWire(const QByteArray &wireText)
{
    return fromWire(wireText);
}

void TtarnbyToolMain::showMember(const QByteArray &channel, const QByteArray &callsign)
{
    // Raising alone does not restore a minimised window.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    for (int c = 0; c < ui->TreeView1->topLevelItemCount(); ++c) {
        QTreeWidgetItem *node = ui->TreeView1->topLevelItem(c);
        // Names are compared as bytes, because different bytes can look alike once decoded: E6
        // alone and C3 A6 both show as "æ". If this channel lacks the member, the search goes on
        // to later channels of the same name. Without a match the window comes forward and the
        // selection stays.
        if (wireText(node) != channel)
            continue;
        for (int m = 0; m < node->childCount(); ++m) {
            if (wireText(node->child(m)) == callsign) {
                ui->TreeView1->setCurrentItem(node->child(m));
                ui->TreeView1->scrollToItem(node->child(m));
                return;
            }
        }
    }
}

bool TtarnbyToolMain::canJoinGame() const
{
    const int game = ui->GameSelectComboBox->currentIndex();
    // Asks only for a chosen game with a join command that is not blank. The address is left out,
    // since joinMemberGame looks it up.
    return game >= 0 && !m_settings.JoinCommands.value(game).trimmed().isEmpty();
}

void TtarnbyToolMain::joinMemberGame(QTreeWidgetItem *member)
{
    // The lookup works on the current node, so the member is selected first.
    ui->TreeView1->setCurrentItem(member);
    TreeView1DblClick();
    // Noted after the lookup has taken its number; showLookupResult starts the game when the
    // answer with this number arrives. Selecting another node before then cancels the join.
    m_joinAfterLookup = m_lookupSerial;
}

void TtarnbyToolMain::joinMemberChannel(QTreeWidgetItem *member)
{
    // Join1Click then moves the selection on to the member's channel.
    ui->TreeView1->setCurrentItem(member);
    Join1Click();
}
