// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "core/settings/Settings.h"
#include "gui/MainWindow.h"
#include "gui/settings/SettingsDialog.h"
#include "tests/support/CannedReplies.h"
#include "tests/support/LoopbackBasestation.h"
#include "tests/support/SignalWait.h"
#include "tests/support/TestFiles.h"

namespace {

// A complete reply that lists no channels, ended by a blank line. It is enough for a refresh to
// finish, and the tests here need nothing more from the server.
const QByteArray EmptyReport = "channelcount 0\r\n\r\n";

} // namespace

// The list of basestations used last: what the settings file keeps of it, and the Server
// menu's Recent Basestations.
class TestRecentBasestations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends Qt's standard paths to test locations before the first window exists. The windows are
    // given a settings path but no key file path, so what they place by standard paths stays out
    // of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void addressChangeUpdatesTheList_data();
    void addressChangeUpdatesTheList();
    void fileWithoutTheListKeepsHavingNone();
    void sessionAddressIsNotSaved();
    void sessionEndsWhenTheUserSetsAnAddress();
    void optionsDuringASessionSaveOnlyWhatTheUserChanged();
    void choosingARecentBasestationSavesAndRefreshes_data();
    void choosingARecentBasestationSavesAndRefreshes();
    void optionsAddressJoinsTheMenu();
    void menuWaitsForARefresh();

private:
    std::unique_ptr<Settings> loaded() const;
    std::unique_ptr<MainWindow> shownWindow(LoopbackBasestation &server) const;
    static QStringList menuEntries(MainWindow &window);
    // options..., the address field set to address unless it is empty, then OK.
    static void optionsOk(MainWindow &window, const QString &address);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QString m_keyPath;
};

// Makes the folder and the two names but no files. A test that writes nothing first, such as
// optionsAddressJoinsTheMenu(), starts without a settings file.
void TestRecentBasestations::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
    m_keyPath = m_dir->filePath(QStringLiteral("password.key"));
}

void TestRecentBasestations::cleanup()
{
    // Deletes the folder once the test's own windows and settings have been destroyed.
    m_dir.reset();
}

// Gives a new Settings fresh from the file. Tests also use it as a second reader, to see what was
// really saved and not what the first model still has in memory.
std::unique_ptr<Settings> TestRecentBasestations::loaded() const
{
    auto model = std::make_unique<Settings>(m_path, m_keyPath);
    model->load();
    return model;
}

// The reply and the port have to be set before show(), which starts the first refresh. Returns
// null if that refresh does not finish in ten seconds, so callers check the result. They declare
// the server before the window, so it outlives it.
std::unique_ptr<MainWindow> TestRecentBasestations::shownWindow(LoopbackBasestation &server) const
{
    server.setResponse(StatusPath, EmptyReport);
    auto window = std::make_unique<MainWindow>(m_path);
    window->setBasestationPort(server.port());
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->show();
    if (!finished.wait(10000))
        return nullptr;
    return window;
}

// The addresses the menu offers as it opens, each after its number ("&1 ").
QStringList TestRecentBasestations::menuEntries(MainWindow &window)
{
    auto *server = window.findChild<QMenu *>(QStringLiteral("serverMenu"));
    // Opening the menu gives the window its chance to bring the submenu up to date. popup()
    // returns at once, where exec() would wait for a choice.
    server->popup(QPoint(0, 0));
    auto *recent = window.findChild<QMenu *>(QStringLiteral("recentBasestationsMenu"));
    QStringList entries;
    // A disabled submenu counts as offering nothing, whatever actions it still holds. The tests
    // rely on this for "no list" and for a running refresh.
    if (recent->menuAction()->isEnabled()) {
        for (const QAction *entry : recent->actions()) {
            // The number expected follows from the entries collected so far: the first must begin
            // with "&1 ", so "&1 localhost" is returned as "localhost". An entry with another
            // number keeps its whole text behind a mark, which makes the caller's comparison fail
            // and shows what was there.
            const QString number = QStringLiteral("&%1 ").arg(entries.size() + 1);
            entries << (entry->text().startsWith(number)
                            ? entry->text().mid(number.size())
                            : QStringLiteral("unnumbered: ") + entry->text());
        }
    }
    server->close();
    return entries;
}

void TestRecentBasestations::optionsOk(MainWindow &window, const QString &address)
{
    // Queued before the action is triggered, because trigger() comes back only when the dialog has
    // closed. The steps run inside the dialog's own event loop, and the click on OK is what lets
    // the call below return.
    QTimer::singleShot(0, &window, [&window, address] {
        SettingsDialog *dialog = window.settingsDialog();
        QTRY_VERIFY(dialog->isVisible());
        if (!address.isEmpty()) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("addressEdit"));
            // Selects the address shown, so that typing replaces it and does not add to it.
            edit->selectAll();
            QTest::keyClicks(edit, address);
        }
        dialog->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    window.findChild<QAction *>(QStringLiteral("optionsAction"))->trigger();
}

// The columns are the file before, the address set, the list expected from the model, and the text
// the saved file must end with.
void TestRecentBasestations::addressChangeUpdatesTheList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QByteArray>("section");

    QTest::newRow("first change starts the list, the old address behind the new")
        << QByteArray("[host]\naddress=a\n") << "b" << QStringList{"b", "a"}
        << QByteArray("[recent-basestations]\n0=b\n1=a\n");
    QTest::newRow("no address in the file: the default was in use")
        << QByteArray() << "b" << QStringList{"b", "127.0.0.1"}
        << QByteArray("[recent-basestations]\n0=b\n1=127.0.0.1\n");
    // "f" goes in front of a, b, c, d, e, which makes six; the oldest, "e", falls off the end.
    QTest::newRow("newest first, five at most")
        << QByteArray("[host]\naddress=a\n[recent-basestations]\n0=a\n1=b\n2=c\n3=d\n4=e\n") << "f"
        << QStringList{"f", "a", "b", "c", "d"}
        << QByteArray("[recent-basestations]\n0=f\n1=a\n2=b\n3=c\n4=d\n");
    QTest::newRow("an address listed already moves to the front")
        << QByteArray("[host]\naddress=a\n[recent-basestations]\n0=a\n1=b\n2=c\n") << "c"
        << QStringList{"c", "a", "b"} << QByteArray("[recent-basestations]\n0=c\n1=a\n2=b\n");
    // The entries count in file order and their keys do not matter: a, blank, a again, b, c, d, e,
    // f. Without the blank and the repeat that is a to f; "g" in front and the limit of five leave
    // g, a, b, c, d. The keys are numbered from 0 again on saving.
    QTest::newRow("blanks, repeats and extra entries of a hand-edited list are dropped")
        << QByteArray("[host]\naddress=a\n[recent-basestations]\nx=a\ny=\nz=a\n9=b\n8=c\n7=d\n"
                      "6=e\n5=f\n")
        << "g" << QStringList{"g", "a", "b", "c", "d"}
        << QByteArray("[recent-basestations]\n0=g\n1=a\n2=b\n3=c\n4=d\n");
    // The old address still joins the list, although the new one does not.
    QTest::newRow("an empty address does not join")
        << QByteArray("[host]\naddress=a\n") << "" << QStringList{"a"}
        << QByteArray("[recent-basestations]\n0=a\n");
}

void TestRecentBasestations::addressChangeUpdatesTheList()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, address);
    QFETCH(QStringList, list);
    QFETCH(QByteArray, section);
    QVERIFY(writeFileBytes(m_path, file));

    auto model = loaded();
    model->setBasestationAddress(address);
    QVERIFY(model->save());
    const QByteArray written = readFileBytes(m_path);
    // The section has to be the last thing in the file, so a leftover entry after it would fail
    // here; the file's text is printed if it does.
    QVERIFY2(written.endsWith(section), written.constData());
    // The old section must be replaced, not followed by a second one.
    QCOMPARE(written.count("[recent-basestations]"), 1);
    QCOMPARE(model->recentBasestations(), list);
    // Compared once in memory and once through a fresh load, so the list in use and the list on
    // disk cannot drift apart.
    QCOMPARE(loaded()->recentBasestations(), list);
}

void TestRecentBasestations::fileWithoutTheListKeepsHavingNone()
{
    // Written with the sections a save writes, so that the saves below can be compared byte for
    // byte and differ just in the changed command.
    const QByteArray before =
        "[host]\naddress=a\npassword=\n[programs]\n0=G\n[join-commands]\n0=g\n"
        "[host-commands]\n0=\n[join-options]\n0=\n[host-options]\n0=\n";
    QVERIFY(writeFileBytes(m_path, before));
    auto model = loaded();
    QVERIFY(model->recentBasestations().isEmpty());

    // Saves that leave the address alone write the file as they always did.
    Game game = model->games().at(0);
    game.hostCommand = QStringLiteral("h");
    model->games().replace(0, game);
    QVERIFY(model->save());
    QByteArray expected = before;
    expected.replace("[host-commands]\n0=\n", "[host-commands]\n0=h\n");
    QCOMPARE(readFileBytes(m_path), expected);
    model->games().append(Game{QStringLiteral("H"), {}, {}, {}, {}});
    // Takes out the game appended a line above, which leaves the single game of before. The save
    // must give the same bytes again, with no trace of the second game and no list of
    // basestations.
    model->games().removeAt(1);
    QVERIFY(model->save());
    QCOMPARE(readFileBytes(m_path), expected);
}

void TestRecentBasestations::sessionAddressIsNotSaved()
{
    const QByteArray before = "[host]\naddress=a\n[recent-basestations]\n0=a\n1=b\n";
    QVERIFY(writeFileBytes(m_path, before));
    Settings model(m_path, m_keyPath);
    model.load();
    model.setSessionAddress(QStringLiteral("h"));
    QCOMPARE(model.basestationAddress(), QStringLiteral("h"));

    // An options save that leaves the address as shown keeps the file's own.
    QVERIFY(model.save());
    // The save adds the empty password line, but the session's address appears neither as the
    // address nor in the list.
    QCOMPARE(readFileBytes(m_path),
             QByteArray("[host]\naddress=a\npassword=\n[recent-basestations]\n0=a\n1=b\n"));
    model.load();
    // Loading again keeps the session's address in use, although the file names another.
    QCOMPARE(model.basestationAddress(), QStringLiteral("h"));
    QCOMPARE(model.recentBasestations(), (QStringList{"a", "b"}));
}

void TestRecentBasestations::sessionEndsWhenTheUserSetsAnAddress()
{
    QVERIFY(writeFileBytes(m_path, "[host]\naddress=a\n"));
    Settings model(m_path, m_keyPath);
    model.load();
    model.setSessionAddress(QStringLiteral("h"));
    model.setBasestationAddress(QStringLiteral("x"));
    QVERIFY(model.save());
    model.load();
    QCOMPARE(model.basestationAddress(), QStringLiteral("x"));
    // The address placed behind the new one is the file's "a", not the session's "h", which the
    // user did not choose.
    QCOMPARE(model.recentBasestations(), (QStringList{"x", "a"}));
    QCOMPARE(loaded()->basestationAddress(), QStringLiteral("x"));
}

// As a run with --basestation: the window shows and uses the session's address.
void TestRecentBasestations::optionsDuringASessionSaveOnlyWhatTheUserChanged()
{
    QVERIFY(writeFileBytes(m_path, "[host]\naddress=file.example\n"));
    LoopbackBasestation server;
    server.setResponse(StatusPath, EmptyReport);
    MainWindow window(m_path);
    window.setBasestationPort(server.port());
    // Set before show(), so the first refresh goes to the loopback server and not to the address
    // in the file.
    window.settings().setSessionAddress(QStringLiteral("127.0.0.1"));
    QSignalSpy finished(&window, &MainWindow::refreshFinished);
    window.show();
    QVERIFY(finished.wait(10000));

    optionsOk(window, QString());
    QCOMPARE(window.settingsDialog()->findChild<QLineEdit *>(QStringLiteral("addressEdit"))->text(),
             QStringLiteral("127.0.0.1"));
    QCOMPARE(window.settings().basestationAddress(), QStringLiteral("127.0.0.1"));
    // OK with the address untouched keeps the file's own address and starts no list, so the menu
    // below has nothing to offer.
    QCOMPARE(readFileBytes(m_path), QByteArray("[host]\naddress=file.example\npassword=\n"));
    QCOMPARE(menuEntries(window), QStringList());

    optionsOk(window, QStringLiteral("localhost"));
    QCOMPARE(window.settings().basestationAddress(), QStringLiteral("localhost"));
    QCOMPARE(loaded()->basestationAddress(), QStringLiteral("localhost"));
    QCOMPARE(menuEntries(window), (QStringList{"localhost", "file.example"}));
}

void TestRecentBasestations::choosingARecentBasestationSavesAndRefreshes_data()
{
    QTest::addColumn<QString>("sessionAddress");
    QTest::newRow("address from the file") << QString();
    // As a run with --basestation localhost: choosing it is the user's choice all the same.
    QTest::newRow("the session's address chosen") << QStringLiteral("localhost");
}

void TestRecentBasestations::choosingARecentBasestationSavesAndRefreshes()
{
    QFETCH(QString, sessionAddress);
    QVERIFY(writeFileBytes(
        m_path, "[host]\naddress=127.0.0.1\n[recent-basestations]\n0=127.0.0.1\n1=localhost\n"));
    LoopbackBasestation server;
    server.setResponse(StatusPath, EmptyReport);
    auto window = std::make_unique<MainWindow>(m_path);
    window->setBasestationPort(server.port());
    if (!sessionAddress.isEmpty())
        window->settings().setSessionAddress(sessionAddress);
    {
        // This spy covers just the refresh at start and ends with the scope. The one created
        // further down begins at zero and so counts the refresh caused by the choice.
        QSignalSpy shown(window.get(), &MainWindow::refreshFinished);
        window->show();
        QVERIFY(shown.wait(10000));
    }
    QCOMPARE(menuEntries(*window), (QStringList{"127.0.0.1", "localhost"}));

    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    auto *recent = window->findChild<QMenu *>(QStringLiteral("recentBasestationsMenu"));
    // Index 1 is "localhost", as the comparison above has just shown.
    recent->actions().at(1)->trigger();
    // The refresh must already be running when the trigger returns, without waiting for the event
    // loop.
    QVERIFY(window->isRefreshing());
    QVERIFY(finished.wait(10000));
    // Both names lead to the same loopback server, so the Host header is what shows that the
    // chosen address was used.
    QVERIFY(server.requests().constLast().contains("Host: localhost\r\n"));
    QCOMPARE(window->settings().basestationAddress(), QStringLiteral("localhost"));

    // Saved as options saves: the address, the password, and the list in its new order.
    QCOMPARE(readFileBytes(m_path),
             QByteArray("[host]\naddress=localhost\npassword=\n"
                        "[recent-basestations]\n0=localhost\n1=127.0.0.1\n"));
    QCOMPARE(menuEntries(*window), (QStringList{"localhost", "127.0.0.1"}));
}

void TestRecentBasestations::optionsAddressJoinsTheMenu()
{
    LoopbackBasestation server;
    auto window = shownWindow(server);
    QVERIFY(window);
    // No list yet: the menu has nothing to offer.
    QCOMPARE(menuEntries(*window), QStringList());

    optionsOk(*window, QStringLiteral("basestation.lan"));
    QCOMPARE(menuEntries(*window), (QStringList{"basestation.lan", "127.0.0.1"}));
}

void TestRecentBasestations::menuWaitsForARefresh()
{
    QVERIFY(writeFileBytes(m_path, "[host]\naddress=127.0.0.1\n[recent-basestations]\n0=a\n"));
    LoopbackBasestation server;
    auto window = shownWindow(server);
    QVERIFY(window);
    QCOMPARE(menuEntries(*window), QStringList{"a"});

    // Lets the reply arrive slowly, so the refresh is still under way when the menu is opened
    // after the trigger. An immediate reply could finish before the check.
    server.setTrickleInterval(20);
    server.setResponse(StatusPath, EmptyReport, LoopbackBasestation::Behaviour::Trickle);
    QSignalSpy finished(window.get(), &MainWindow::refreshFinished);
    window->findChild<QAction *>(QStringLiteral("refreshAction"))->trigger();
    // During the refresh the submenu is disabled, which menuEntries() reports as an empty list;
    // the entry is back once the refresh has finished.
    QCOMPARE(menuEntries(*window), QStringList());
    QVERIFY(waitForSignals(finished, 1, 10000));
    QCOMPARE(menuEntries(*window), QStringList{"a"});
}

QTEST_MAIN(TestRecentBasestations)
#include "tst_recentbasestations.moc"
