// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>
#include <QtTest>

#include "core/radar/FavouriteSettings.h"
#include "gui/MainWindow.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"

// Drives the favourites pane of a MainWindow against loopback basestations that answer with canned
// reports. A test passes its settings to startWindow(), which writes them to a temporary file and
// returns after the window's first refresh; the test then acts through actions, menus and keys.
// Results are read from the view's model, from the settings file loaded afresh, and from the
// basestations' connection counts. Those counts tell whether the pane fetched something itself or
// left it to the window, so many are taken just before the step they measure.
class TestFavouritesPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() before each test function and cleanup() after it, so no test sees
    // another's settings, reports or connection counts.
    void init();
    void cleanup();
    void thePaneIsOffAtFirstAndNothingIsChecked();
    void addingTheShownBasestationFetchesItNoMore();
    void eachFavouriteShowsItsState();
    void enterShowsAFavouriteInTheWindow();
    void renameReorderAndRemove();
    void sortsByAColumn();
    void outsideNamesStayPlainText();

private:
    void startWindow(const QByteArray &settings);
    QTreeView *view() const { return m_window->findChild<QTreeView *>("favouritesView"); }
    QDockWidget *dock() const { return m_window->findChild<QDockWidget *>("favouritesDock"); }
    // An index outside the model reads as an empty string, so a check for an empty cell means
    // something only once the row is known to exist.
    QString cell(int row, int column) const
    {
        return view()->model()->index(row, column).data().toString();
    }
    // Loads the file into a new object each time, so a test compares what has been written to disk
    // and not what the window holds in memory.
    QList<Favourite> stored() const
    {
        FavouriteSettings settings({m_settingsPath, {}});
        settings.load();
        return settings.favourites();
    }
    // The action is a toggle, so this is meant for a pane that is still closed.
    void openPane()
    {
        m_window->findChild<QAction *>("favouritesPaneAction")->trigger();
        QVERIFY(dock()->isVisible());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settingsPath;
    std::unique_ptr<LoopbackBasestation> m_shown;
    std::unique_ptr<LoopbackBasestation> m_casual;
    std::unique_ptr<MainWindow> m_window;
};

void TestFavouritesPane::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settingsPath = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    m_shown = std::make_unique<LoopbackBasestation>();
    // Each entry is a channel and its members. This basestation has three members in all, with
    // Mira the only one on the watch list that startWindow() writes.
    m_shown->setResponse(StatusPath,
                         statusReportOf({"/Lobby:Ace,Jon", "/ladder-finals:Mira"}, "Ladder Night"));
    m_casual = std::make_unique<LoopbackBasestation>();
    // Five members, of whom only Ana is watched; the different total and friend tell its row from
    // the other basestation's.
    m_casual->setResponse(StatusPath, statusReportOf({"/Chat:Ana,Zed,Bo,Cy,Di"}, "Casual"));
}

void TestFavouritesPane::cleanup()
{
    // The window goes first because it may still be using the basestations and the settings file;
    // the directory holding that file goes last.
    m_window.reset();
    m_shown.reset();
    m_casual.reset();
    m_dir.reset();
}

// The given settings follow the [watch] section directly, so they have to begin with a section
// header of their own, or their keys would be read as watched names.
void TestFavouritesPane::startWindow(const QByteArray &settings)
{
    QVERIFY(writeFileBytes(m_settingsPath, "[watch]\n0=Mira\n1=Ana\n" + settings));
    m_window = std::make_unique<MainWindow>(m_settingsPath);
    // Set before the window is shown, so that the first refresh already goes to the test's
    // basestation.
    m_window->setBasestationPort(m_shown->port());
    // Made before show(), so a refresh that ends quickly is still counted.
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->show();
    QVERIFY(waitForSignals(finished));
}

void TestFavouritesPane::thePaneIsOffAtFirstAndNothingIsChecked()
{
    startWindow({});
    QVERIFY(dock());
    QVERIFY(!dock()->isVisible());
    QAction *paneAction = m_window->findChild<QAction *>("favouritesPaneAction");
    QVERIFY(paneAction);
    QVERIFY(!paneAction->isChecked());
    QMenu *viewMenu = m_window->menuBar()->findChild<QMenu *>("viewMenu");
    QVERIFY(viewMenu && viewMenu->actions().contains(paneAction));
    openPane();
    QCOMPARE(view()->model()->rowCount(), 0);
    // Leaves time for an unwanted fetch to arrive. The one connection counted is the refresh that
    // startWindow() waited for.
    QTest::qWait(500);
    QCOMPARE(m_shown->connectionCount(), 1);
    QVERIFY(!readFileBytes(m_settingsPath).contains("[favourites]"));
}

void TestFavouritesPane::addingTheShownBasestationFetchesItNoMore()
{
    startWindow({});
    QAction *add = m_window->findChild<QAction *>("addFavouriteAction");
    QVERIFY(add);
    QMenu *serverMenu = m_window->findChild<QMenu *>("serverMenu");
    QVERIFY(serverMenu->actions().contains(add));
    // The add action's state is read after this signal, both here and once the favourite exists,
    // when it has to be disabled.
    Q_EMIT serverMenu->aboutToShow();
    QVERIFY(add->isEnabled());
    add->trigger();

    QVERIFY(dock()->isVisible());
    QCOMPARE(view()->model()->rowCount(), 1);
    QCOMPARE(cell(0, 0), QStringLiteral("Ladder Night"));
    QCOMPARE(cell(0, 1), QStringLiteral("up"));
    // Ace and Jon in one channel and Mira in the other make 3; the friends column names Mira alone
    // because the other two are not watched.
    QCOMPARE(cell(0, 2), QStringLiteral("3"));
    QCOMPARE(cell(0, 5), QStringLiteral("Mira"));
    // The stored name is empty: "Ladder Night" comes from the report and is not saved as the
    // user's own name for the favourite.
    QCOMPARE(stored(), (QList<Favourite>{{favouriteAddressOf(*m_shown), {}}}));
    Q_EMIT serverMenu->aboutToShow();
    QVERIFY(!add->isEnabled());

    // The window's own refresh keeps it current; the pane does not ask a second time.
    QTest::qWait(1000);
    QCOMPARE(m_shown->connectionCount(), 1);
    m_shown->setResponse(StatusPath, statusReportOf({"/Lobby:Ace"}, "Ladder Night"));
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    m_window->findChild<QAction *>("refreshAction")->trigger();
    QVERIFY(waitForSignals(finished));
    QTRY_COMPARE(cell(0, 2), QStringLiteral("1"));
    QCOMPARE(cell(0, 5), QString());
    // One connection from startWindow() and one from the refresh just triggered; a fetch by the
    // pane would make it three.
    QCOMPARE(m_shown->connectionCount(), 2);
}

void TestFavouritesPane::eachFavouriteShowsItsState()
{
    // An address whose port refuses connections, so the second row reaches its failed state
    // without waiting for a timeout.
    const QString refusing = QStringLiteral("127.0.0.1:%1").arg(refusingPort());
    startWindow("[favourites]\n0=" + favouriteAddressOf(*m_casual).toUtf8() +
                "\n1=" + refusing.toUtf8() + "\n");
    openPane();
    QCOMPARE(view()->model()->rowCount(), 2);
    // Only the state is waited for. The row's other cells are then compared at once, so they have
    // to be filled together with it.
    QTRY_COMPARE(cell(0, 1), QStringLiteral("up"));
    QCOMPARE(cell(0, 0), QStringLiteral("Casual"));
    QCOMPARE(cell(0, 2), QStringLiteral("5"));
    // The time differs from run to run, so only its unit is checked.
    QVERIFY(cell(0, 3).endsWith(QStringLiteral(" ms")));
    QVERIFY(!cell(0, 4).isEmpty());
    QCOMPARE(cell(0, 5), QStringLiteral("Ana"));
    // The cell gives the friend's name alone; the tooltip adds the channel.
    QVERIFY(view()->model()->index(0, 5).data(Qt::ToolTipRole).toString().contains("Ana on /Chat"));

    QTRY_COMPARE(cell(1, 1), QStringLiteral("refused"));
    // Until a report names it, a favourite goes by its address.
    QCOMPARE(cell(1, 0), refusing);
    QCOMPARE(cell(1, 2), QString());
    QCOMPARE(cell(1, 3), QString());
    QVERIFY(view()
                ->model()
                ->index(1, 1)
                .data(Qt::ToolTipRole)
                .toString()
                .contains("connection refused"));
}

void TestFavouritesPane::enterShowsAFavouriteInTheWindow()
{
    startWindow("[favourites]\n0=" + favouriteAddressOf(*m_casual).toUtf8() + "\n");
    openPane();
    QTRY_COMPARE(cell(0, 1), QStringLiteral("up"));
    // Taken after the pane's own fetch has ended, so the one connection more that is expected
    // below belongs to the window.
    const int casualAsked = m_casual->connectionCount();
    view()->setFocus();
    view()->setCurrentIndex(view()->model()->index(0, 0));
    QSignalSpy finished(m_window.get(), &MainWindow::refreshFinished);
    QTest::keyClick(view(), Qt::Key_Return);
    QVERIFY(waitForSignals(finished));
    QCOMPARE(m_casual->connectionCount(), casualAsked + 1);
    QCOMPARE(m_window->findChild<QLabel *>("serverNameLabel")->text(), QStringLiteral("Casual"));
    // It is now the window's basestation: the window's reports keep it, not a fetch of the pane's.
    const int asked = m_casual->connectionCount();
    QTest::qWait(600);
    QCOMPARE(m_casual->connectionCount(), asked);
}

void TestFavouritesPane::renameReorderAndRemove()
{
    LoopbackBasestation third;
    third.setResponse(StatusPath, statusReportOf({"/A:x"}, "Third"));
    startWindow("[favourites]\n0=" + favouriteAddressOf(*m_casual).toUtf8() +
                "\n1=" + favouriteAddressOf(third).toUtf8() + "\n");
    openPane();
    // Row 0 is not waited for, since the test gives it a name of its own.
    QTRY_COMPARE(cell(1, 0), QStringLiteral("Third"));
    view()->setFocus();
    view()->setCurrentIndex(view()->model()->index(0, 0));

    QTest::keyClick(view(), Qt::Key_F2);
    // F2 opens the view's in-place editor, which is a child of the view. Its text is selected
    // first so that typing replaces the old name instead of adding to it.
    auto *editor = view()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Chat Night"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(cell(0, 0), QStringLiteral("Chat Night"));
    QCOMPARE(stored().at(0),
             (Favourite{favouriteAddressOf(*m_casual), QStringLiteral("Chat Night")}));

    // Moves the current favourite down one place: Casual, Third becomes Third, Casual. The given
    // name travels with its address.
    QTest::keyClick(view(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(stored(),
             (QList<Favourite>{{favouriteAddressOf(third), {}},
                               {favouriteAddressOf(*m_casual), QStringLiteral("Chat Night")}}));
    QCOMPARE(cell(1, 0), QStringLiteral("Chat Night"));
    // The selection has to follow the moved row, because the Delete key below acts on the current
    // row and is meant to remove "Chat Night".
    QCOMPARE(view()->currentIndex().row(), 1);

    QTest::keyClick(view(), Qt::Key_Delete);
    QCOMPARE(stored(), (QList<Favourite>{{favouriteAddressOf(third), {}}}));
    QCOMPARE(view()->model()->rowCount(), 1);
    QCOMPARE(cell(0, 0), QStringLiteral("Third"));
}

void TestFavouritesPane::sortsByAColumn()
{
    LoopbackBasestation small;
    small.setResponse(StatusPath, statusReportOf({"/A:x"}, "Small"));
    startWindow("[favourites]\n0=" + favouriteAddressOf(*m_casual).toUtf8() +
                "\n1=" + favouriteAddressOf(small).toUtf8() + "\n");
    openPane();
    // Both reports have to be in before sorting, since the member counts and names being sorted
    // come from them.
    QTRY_COMPARE(cell(1, 1), QStringLiteral("up"));
    QTRY_COMPARE(cell(0, 1), QStringLiteral("up"));
    QCOMPARE(cell(0, 0), QStringLiteral("Casual"));
    // Column 2 holds the member counts, so Small with 1 comes before Casual with 5. The order is
    // seen through cell() because it reads the view's own model.
    view()->sortByColumn(2, Qt::AscendingOrder);
    QCOMPARE(cell(0, 0), QStringLiteral("Small"));
    QCOMPARE(cell(1, 0), QStringLiteral("Casual"));
    view()->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(cell(0, 0), QStringLiteral("Casual"));
}

void TestFavouritesPane::outsideNamesStayPlainText()
{
    LoopbackBasestation marked;
    // Both the basestation's name and the channel carry markup, as either can come from outside.
    marked.setResponse(StatusPath, statusReportOf({"/<i>x</i>:Mira"}, "<b>Bold</b> <img src=x>"));
    startWindow("[favourites]\n0=" + favouriteAddressOf(marked).toUtf8() + "\n");
    openPane();
    QTRY_COMPARE(cell(0, 1), QStringLiteral("up"));
    // The cell has to give the name character for character, with its angle brackets.
    QCOMPARE(cell(0, 0), QStringLiteral("<b>Bold</b> <img src=x>"));
    const QString tip = view()->model()->index(0, 5).data(Qt::ToolTipRole).toString();
    // Qt shows a tooltip that looks like markup as rich text, so here the channel's angle brackets
    // have to arrive escaped, unlike in the cell.
    QVERIFY2(tip.contains(QStringLiteral("&lt;i&gt;x&lt;/i&gt;")), qPrintable(tip));
    QVERIFY(!tip.contains(QStringLiteral("<i>")));
}

QTEST_MAIN(TestFavouritesPane)
#include "tst_favouritespane.moc"
