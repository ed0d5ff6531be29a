// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "core/settings/Settings.h"
#include "gui/settings/SettingsDialog.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UnreadableFile.h"
#include "tests/support/gui/ModalAnswer.h"

// Drives a SettingsDialog through simulated mouse, key and input method events and compares three
// views of the result: the dialog's own list and fields, a combo box standing in for the main
// window's game box, and the settings file read back from disk. init() builds a fresh folder,
// model, window and dialog before a test runs, and cleanup() takes them down in reverse. Tests
// usually prepare the file and show the dialog with open(), act through click(), typeInto() or
// act(), and then compare. The helpers find their widgets through dialog(), so setting m_acting
// makes the same helpers work on a second dialog.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file and the key file. Destroying it deletes the folder, so it is
    // released after the objects that use paths in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<QMainWindow> m_window;
    // Owned by m_window as a child widget; init() sets it anew, so it must not be used once
    // cleanup() has run.
    QComboBox *m_gameBox = nullptr;
    // The combo box shows this object's games and the dialog holds it by reference or reads from
    // it, so it has to outlive both.
    std::unique_ptr<Settings> m_model;
    // Built from *m_model and m_window, and therefore destroyed before either of them.
    std::unique_ptr<SettingsDialog> m_dlg;
    // Null means the helpers act in m_dlg. twoDialogsOnOneFile() points it at one of its two
    // dialogs for the length of a step.
    SettingsDialog *m_acting = nullptr;

    // A failing QVERIFY marks the test as failed but returns from this helper alone, so the
    // calling test still runs on to its next check.
    void writeFile(const QByteArray &bytes) { QVERIFY(writeFileBytes(m_path, bytes)); }

    QByteArray readFile() const { return readFileBytes(m_path); }

    // Loads the file into a new Settings, so that the values compared come from disk and not from
    // what m_model has in memory. It is given the same key path, without which a saved password
    // could not be read back. The two-copies tests also use it as the second program's model.
    std::unique_ptr<Settings> reloaded() const
    {
        auto model = std::make_unique<Settings>(m_path, m_dir->filePath("key/password.key"));
        model->load();
        return model;
    }

    // The dialog the helpers act in: m_dlg, or another copy's.
    SettingsDialog *dialog() const { return m_acting ? m_acting : m_dlg.get(); }

    // Looks a widget up by object name among the dialog's descendants. The result is null when the
    // name is unknown or the widget is not a T, and the callers use it without checking.
    template <typename T = QWidget> T *control(const char *name) const
    {
        return dialog()->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    QTreeView *tree() const { return control<QTreeView>("gameList"); }
    int rowCount() const { return tree()->model()->rowCount(); }
    // A row outside the list gives an invalid index, whose data() is empty; removeHighlighted()
    // relies on that when nothing is selected.
    QModelIndex row(int index) const { return tree()->model()->index(index, 0); }
    QIcon iconOf(int index) const { return row(index).data(Qt::DecorationRole).value<QIcon>(); }
    // Returns a list and not one number, so that a test can also tell apart "nothing selected" and
    // "several selected".
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : tree()->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }

    // Presses and releases in the middle of the button, through the same event path as a user's
    // click. A disabled button ignores it, so a test that needs an effect must see to it that the
    // button is enabled.
    void click(const char *button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // The click goes to the viewport, because item views receive mouse events there and
    // visualRect() is given in viewport coordinates. Nothing is scrolled first, so the row has to
    // be visible already.
    void clickNode(int index)
    {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualRect(row(index)).center());
    }

    // Replaces the field's whole text: with everything selected, the first character typed
    // overwrites the old text. An empty text types nothing and so leaves the old value in place,
    // still selected.
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *field = edit(name);
        field->setFocus();
        field->selectAll();
        // Letters beyond ASCII come from an input method, as they do for a user.
        for (const QChar c : text) {
            // keyClick() takes a plain char, and toLatin1() has no value for characters above 255.
            // The input method event carries the QChar itself, so such letters arrive whole.
            if (c.unicode() < 128) {
                QTest::keyClick(field, c.toLatin1());
            } else {
                QInputMethodEvent compose;
                compose.setCommitString(QString(c));
                QCoreApplication::sendEvent(field, &compose);
            }
        }
    }

    // Brings the test to the state a user starts from: file written, model loaded, both windows on
    // screen. The model must be loaded before the dialog is shown, because the dialog fills its
    // list and fields from it at the showing.
    void open(const QByteArray &content)
    {
        // A null array, which open({}) passes, means "keep the file as the test has prepared it".
        // An empty but non-null array would write an empty file instead.
        if (!content.isNull())
            writeFile(content);
        m_model->load();
        m_window->show();
        m_dlg->show();
        // Positions such as visualRect() and the window frame are dependable once the window is
        // really on screen, so the clicks that follow wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    // The games as the main window's game box shows them.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (int i = 0; i < m_gameBox->count(); ++i)
            texts.append(m_gameBox->itemText(i));
        return texts;
    }

    // Reads the dialog's own list. It may differ from boxTexts() while edits are pending, and the
    // tests compare the two to see when a change is handed over.
    QStringList nodeTexts() const
    {
        QStringList texts;
        for (int i = 0; i < rowCount(); ++i)
            texts.append(row(i).data().toString());
        return texts;
    }

    // The order is name, join command, join options, host command, host options. valuesOf() uses
    // the same order, so the two lists can be compared directly; the file's sections come in
    // another order.
    QStringList gameFields() const
    {
        return {edit("gameNameEdit")->text(), edit("joinCommandEdit")->text(),
                edit("joinOptionsEdit")->text(), edit("hostCommandEdit")->text(),
                edit("hostOptionsEdit")->text()};
    }

    // One disabled field is enough to make this false.
    bool gameFieldsEnabled() const
    {
        for (const char *name : {"gameNameEdit", "joinCommandEdit", "joinOptionsEdit",
                                 "hostCommandEdit", "hostOptionsEdit"}) {
            if (!edit(name)->isEnabled())
                return false;
        }
        return true;
    }

    // QIcon has no comparison of its own, so icons are compared by the pixels they draw at one
    // fixed size.
    static QImage imageOf(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

    // Games "G00" ... whose every value carries the game's number, so that the fields tell
    // which game they show.
    static QByteArray numberedGames(int count)
    {
        // One text per section, filled side by side, because the file groups values by kind and
        // not by game.
        QByteArray sections[5];
        // The sections' order in the file, and which of the game's values each holds.
        const int field[5] = {0, 1, 3, 2, 4};
        // headers, sections and field share one index. For s = 2 the header is [host-commands] and
        // field[2] is 3, which picks "/host/G00" from valuesOf("G00").
        const char *headers[5] = {"[programs]\n", "[join-commands]\n", "[host-commands]\n",
                                  "[join-options]\n", "[host-options]\n"};
        for (int i = 0; i < count; ++i) {
            // The number is padded to two digits, so 3 becomes "G03" and 11 becomes "G11".
            const QStringList values =
                valuesOf(QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')));
            // For i = 3 and s = 1 this appends the line "3=/join/G03" to the join commands.
            for (int s = 0; s < 5; ++s)
                sections[s] += QByteArray::number(i) + '=' + values.at(field[s]).toUtf8() + '\n';
        }
        QByteArray content = "[host]\naddress=h\n";
        for (int s = 0; s < 5; ++s)
            content += headers[s] + sections[s];
        return content;
    }

    // The five values of a game made by numberedGames, in the order of gameFields().
    static QStringList valuesOf(const QString &name)
    {
        // The name is part of each value, so one name is enough to work out what the other four
        // fields must show. verifyOneGameShown() depends on this.
        return {name, QStringLiteral("/join/") + name, QStringLiteral("-j ") + name,
                QStringLiteral("/host/") + name, QStringLiteral("-h ") + name};
    }

    // Gives -1 when there is no row under the point, as in an empty list.
    int topVisibleRow() const { return tree()->indexAt(QPoint(1, 1)).row(); }

    // Counts a row that is cut off at the lower edge as visible, since it looks at the last pixel
    // line of the viewport.
    int bottomVisibleRow() const
    {
        // When the rows end above the lower edge, nothing lies under this point and the last row
        // of the list is taken instead.
        const QModelIndex bottom = tree()->indexAt(QPoint(1, tree()->viewport()->height() - 1));
        return bottom.isValid() ? bottom.row() : rowCount() - 1;
    }

    // The highlighted node, the game fields and the current game are one game, and the user
    // can see it.
    void verifyOneGameShown() const
    {
        // Usable only with games from numberedGames(), because the expected fields are computed
        // from the name in the list. At least one game must be left in the list.
        const QList<int> selected = selectedRows();
        QCOMPARE(selected.size(), 1);
        // Selection and current index are separate states in an item view; a removal could move
        // one and leave the other behind.
        QCOMPARE(tree()->currentIndex().row(), selected.first());
        QCOMPARE(m_dlg->currentGame(), selected.first());
        QCOMPARE(gameFields(), valuesOf(row(selected.first()).data().toString()));
        // The centre of the row decides, so a row cut off at an edge still counts as visible while
        // more than half of it shows.
        QVERIFY(tree()->viewport()->rect().contains(
            tree()->visualRect(row(selected.first())).center()));
    }

    // Clicks "-" and checks that it took exactly the highlighted game from the dialog's list,
    // and nothing yet from the main window or the file.
    void removeHighlighted()
    {
        // With nothing selected, value() yields -1 and the name reads as empty; then no entry is
        // taken from the expected list below and the comparison after a removal fails.
        const QString highlighted = row(selectedRows().value(0, -1)).data().toString();
        QStringList expected = nodeTexts();
        // Drops the first match. The names made by numberedGames() are unique, so this is exactly
        // the highlighted one.
        expected.removeOne(highlighted);
        // The window's games and the file are recorded before the click, as the removal must stay
        // inside the dialog until it is applied.
        const QStringList inWindow = boxTexts();
        const QByteArray inFile = readFile();
        click("removeGameButton");
        QCOMPARE(nodeTexts(), expected);
        QCOMPARE(boxTexts(), inWindow);
        QCOMPARE(readFile(), inFile);
        verifyOneGameShown();
    }

    // Acts in the dialog as the user does, one step each: "select N" clicks the Nth game,
    // "+" and "-" click those buttons, "name X" types X as the shown game's name, and any other
    // step clicks the button of that name.
    void act(const QStringList &steps)
    {
        // The prefixes are tested before the fallback, which takes the step as a button's object
        // name such as "okButton". The number given to mid() is the length of the prefix with its
        // blank: "select 2" leaves "2" after 7 characters, and "password p" leaves "p" after 9.
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("select ")))
                clickNode(step.mid(7).toInt());
            else if (step == QLatin1String("+"))
                click("addGameButton");
            else if (step == QLatin1String("-"))
                click("removeGameButton");
            else if (step.startsWith(QLatin1String("name ")))
                typeInto("gameNameEdit", step.mid(5));
            else if (step.startsWith(QLatin1String("join ")))
                typeInto("joinCommandEdit", step.mid(5));
            else if (step.startsWith(QLatin1String("password ")))
                typeInto("passwordEdit", step.mid(9));
            else
                click(step.toLatin1().constData());
        }
    }

    // Defined below the class. Its exact bytes matter, because several tests compare the file with
    // it to show that nothing was written.
    static const QByteArray threeGames;

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard locations to test folders, so that a run does not touch the settings
        // of the user who starts it.
        QStandardPaths::setTestModeEnabled(true);
        // Qt's own file dialog is made of widgets that the tests can find by name and operate; a
        // native one would offer none of them. The attribute has to be set before the first such
        // dialog appears.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    // Runs before each test function and again for each row of its data, so no row sees files or
    // widget states left by another. The dialog is built but not shown, which formLayout() and
    // applyButtonState() rely on.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
        // Neither the settings file nor the key file exists at this point. Tests write the first
        // with open() or writeFile(), or let save() create it.
        m_model = std::make_unique<Settings>(m_path, m_dir->filePath("key/password.key"));
        m_window = std::make_unique<QMainWindow>();
        m_window->setGeometry(100, 100, 492, 411);
        // The first call creates the status bar, where statusTipsReachTheMainWindow() looks for
        // the tips.
        m_window->statusBar();
        m_gameBox = new QComboBox(m_window.get());
        // The box shows the model's games directly and is not filled by the test, so its texts
        // change at the moment the dialog hands its games over.
        m_gameBox->setModel(&m_model->games());
        m_window->setCentralWidget(m_gameBox);
        m_dlg = std::make_unique<SettingsDialog>(*m_model, m_window.get());
    }

    // The dialog goes first because it uses the window and the model, then the window with the
    // combo box that shows the model's games, then the model. The folder is deleted last, when
    // nobody refers to a file in it.
    void cleanup()
    {
        m_dlg.reset();
        m_window.reset();
        m_model.reset();
        m_dir.reset();
    }

    // Frame and list have no text of their own and expect an empty string. The texts given for the
    // edits are those the form starts with, before the first showing puts the settings in.
    void formLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("gameFrame") << "gameFrame"
                                   << "";
        QTest::newRow("gameList") << "gameList"
                                  << "";
        QTest::newRow("gameNameEdit") << "gameNameEdit"
                                      << "Game Name";
        QTest::newRow("joinCommandEdit") << "joinCommandEdit"
                                         << "Join Command";
        QTest::newRow("joinOptionsEdit") << "joinOptionsEdit"
                                         << "Join Parameters";
        QTest::newRow("hostCommandEdit") << "hostCommandEdit"
                                         << "Host Command";
        QTest::newRow("chooseJoinCommandButton") << "chooseJoinCommandButton"
                                                 << "...";
        QTest::newRow("chooseHostCommandButton") << "chooseHostCommandButton"
                                                 << "...";
        QTest::newRow("hostOptionsEdit") << "hostOptionsEdit"
                                         << "Host Parameters";
        QTest::newRow("okButton") << "okButton"
                                  << "OK";
        QTest::newRow("cancelButton") << "cancelButton"
                                      << "Cancel";
        QTest::newRow("applyButton") << "applyButton"
                                     << "Apply";
        QTest::newRow("addressLabel") << "addressLabel"
                                      << "Basestation Address:";
        QTest::newRow("addressEdit") << "addressEdit"
                                     << "Address";
        QTest::newRow("passwordLabel") << "passwordLabel"
                                       << "Password";
        QTest::newRow("passwordEdit") << "passwordEdit"
                                      << "Password";
        QTest::newRow("addGameButton") << "addGameButton"
                                       << "+";
        QTest::newRow("removeGameButton") << "removeGameButton"
                                          << "-";
    }

    // What the user sees of each control: its text whole, the control inside the dialog and
    // clear of every other. Checked before the first showing, which replaces the edits' texts.
    void formLayout()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        auto *widget = m_dlg->findChild<QWidget *>(name);
        QVERIFY(widget);
        // Read as a property so that labels, buttons and edits need no separate cases. A widget
        // without a "text" property returns an invalid value, which counts as an empty text.
        const QVariant shown = widget->property("text");
        QCOMPARE(shown.isValid() ? shown.toString() : QString(), text);
        QCOMPARE(widget->toolTip(), QString());
        // Climbs from the widget to the dialog and checks every level, because a widget may lie
        // inside its direct parent while that parent reaches beyond the dialog.
        for (const QWidget *w = widget; w != m_dlg.get(); w = w->parentWidget())
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                     qPrintable(w->objectName()));
        // A label has to be as wide as its size hint, and a button wider than its text. Edits are
        // left out, since they scroll.
        if (qobject_cast<QLabel *>(widget))
            QVERIFY(widget->width() >= widget->sizeHint().width());
        else if (qobject_cast<QAbstractButton *>(widget))
            QVERIFY(widget->fontMetrics().horizontalAdvance(text) < widget->width());

        // A plain frame is the panel others lie on.
        const auto isPanel = [](const QWidget *w) {
            // Compares the exact class. A cast to QFrame would also accept labels and the list,
            // which derive from it, and would exempt them from the overlap check.
            return w->metaObject() == &QFrame::staticMetaObject;
        };
        // Places are converted to dialog coordinates. The size is taken from the widget itself, so
        // the rectangle is the area it really covers.
        const QRect place(widget->mapTo(m_dlg.get(), QPoint(0, 0)), widget->size());
        for (const QWidget *other : m_dlg->findChildren<QWidget *>()) {
            // Only siblings that would be visible are compared, because a child lies on its parent
            // by design. isVisibleTo() is asked and not isVisible(), as the dialog is not on
            // screen yet and the latter would be false throughout.
            if (isPanel(widget) || isPanel(other) || other == widget ||
                !other->isVisibleTo(m_dlg.get()) || other->isAncestorOf(widget) ||
                widget->isAncestorOf(other) || other->parentWidget() != widget->parentWidget())
                continue;
            const QRect otherPlace(other->mapTo(m_dlg.get(), QPoint(0, 0)), other->size());
            // Rectangles that merely touch do not intersect; sharing one pixel is enough to fail.
            QVERIFY2(!place.intersects(otherPlace), qPrintable(other->objectName()));
        }
    }

    void windowBasics()
    {
        QCOMPARE(m_dlg->objectName(), QStringLiteral("SettingsDialog"));
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("SettingsDlg"));
        // Minimum and maximum are equal, so the user cannot resize the window.
        QCOMPARE(m_dlg->minimumSize(), QSize(443, 172));
        QCOMPARE(m_dlg->maximumSize(), QSize(443, 172));
        QVERIFY(!(m_dlg->windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(m_dlg->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(control<QPushButton>("applyButton")->isEnabled());

        open(threeGames);
        // Asks the dialog for its focus child, which it knows even if the desktop has not made it
        // the active window.
        QCOMPARE(m_dlg->focusWidget(), tree());
        // Measured between the frames' centres, because the title bar and borders belong to what
        // the user sees as the window.
        const QPoint offset = m_dlg->frameGeometry().center() - m_window->frameGeometry().center();
        // The two distances are added, so (2, -2) gives 4 and passes while (3, 2) gives 5 and
        // fails. The slack absorbs rounding and the window manager's placement.
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QString::number(offset.x())));
    }

    void tabOrder()
    {
        const QStringList expected = {"gameList",
                                      "gameNameEdit",
                                      "joinCommandEdit",
                                      "joinOptionsEdit",
                                      "hostCommandEdit",
                                      "chooseJoinCommandButton",
                                      "chooseHostCommandButton",
                                      "hostOptionsEdit",
                                      "okButton",
                                      "cancelButton",
                                      "applyButton",
                                      "addressEdit",
                                      "passwordEdit",
                                      "addGameButton",
                                      "removeGameButton"};
        QStringList order;
        QWidget *widget = tree();
        // The focus chain is a ring that also holds labels and inner widgets, so names that are
        // not expected are skipped. The loop tests at its end because it starts on the widget that
        // also stops it.
        do {
            if (expected.contains(widget->objectName()))
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != tree());
        QCOMPARE(order, expected);
    }

    // The "%1" is part of the tip and has to reach the status bar unreplaced.
    void statusTipsReachTheMainWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("join parameters") << "joinOptionsEdit"
                                         << "Use %1 to insert selected persons IP address.";
        QTest::newRow("host parameters") << "hostOptionsEdit"
                                         << "Use %1 to insert selected persons IP address.";
        QTest::newRow("plus") << "addGameButton"
                              << "Add New Game";
        QTest::newRow("minus") << "removeGameButton"
                               << "Remove Selected Game";
    }

    void statusTipsReachTheMainWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        open(threeGames);
        auto *widget = m_dlg->findChild<QWidget *>(name);
        // Sent straight to the widget, so the result does not depend on where the real pointer is.
        // On entering, Qt sends the widget's status tip as an event that travels up through the
        // parents until something shows it.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &enter);
        QCOMPARE(m_window->statusBar()->currentMessage(), tip);
        // Leaving sends an empty tip, which clears the message again.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
        QCOMPARE(m_window->statusBar()->currentMessage(), QString());
        QCOMPARE(widget->toolTip(), QString());
    }

    void noGame()
    {
        open("[host]\naddress=10.1.1.1\n");
        QCOMPARE(rowCount(), 0);
        QCOMPARE(m_dlg->currentGame(), -1);
        QCOMPARE(edit("addressEdit")->text(), QStringLiteral("10.1.1.1"));
        // Five empty strings, one for each game field.
        QCOMPARE(gameFields(), QStringList(5));
        QVERIFY(!gameFieldsEnabled());
        QVERIFY(!control<QPushButton>("chooseJoinCommandButton")->isEnabled());

        QList<ShownMessage> shown;
        // Stands ready before the first click, because a message box runs its own event loop and
        // would otherwise hold the test there. The list is declared before it and so outlives it.
        std::unique_ptr<ModalAnswer<QMessageBox>> answer(answerMessages(shown));
        // With no game to remove, the click must change nothing and ask nothing.
        click("removeGameButton");
        QCOMPARE(readFile(), QByteArray("[host]\naddress=10.1.1.1\n"));

        typeInto("addressEdit", QStringLiteral("basestation.lan"));
        typeInto("passwordEdit", QStringLiteral("hunter2"));
        click("applyButton");
        QVERIFY(shown.isEmpty());
        QCOMPARE(m_model->basestationAddress(), QStringLiteral("basestation.lan"));
        QCOMPARE(m_model->basestationPassword(), QStringLiteral("hunter2"));
        // The password must not stand in the file as typed, and yet the second Settings below gets
        // it back, with the help of the key file.
        QVERIFY(!readFile().contains("hunter2"));
        auto again = reloaded();
        QCOMPARE(again->basestationAddress(), QStringLiteral("basestation.lan"));
        QCOMPARE(again->basestationPassword(), QStringLiteral("hunter2"));
        QCOMPARE(again->gameCount(), 0);
    }

    // Two new games get the same name, so duplicates have to be accepted, and the later one
    // becomes the selected game. Neither the game box nor the file learns of them without Apply.
    void plusTwice()
    {
        open("[host]\naddress=h\n");
        click("addGameButton");
        click("addGameButton");
        QCOMPARE(nodeTexts(), QStringList({"NewCommand", "NewCommand"}));
        QCOMPARE(selectedRows(), QList<int>{1});
        QCOMPARE(m_dlg->currentGame(), 1);
        QVERIFY(gameFieldsEnabled());
        QCOMPARE(gameFields(), QStringList({"NewCommand", "", "", "", ""}));
        QCOMPARE(m_gameBox->count(), 0);
        QCOMPARE(readFile(), QByteArray("[host]\naddress=h\n"));

        // The icon for an empty command serves as the reference, since a new game has no command
        // yet.
        const QImage generic = imageOf(m_dlg->gameIcon(QString()));
        QVERIFY(!generic.isNull());
        QCOMPARE(imageOf(iconOf(0)), generic);
        QCOMPARE(imageOf(iconOf(1)), generic);
    }

    // The words in capitals are replaced by real paths at run time, as the folder's name is not
    // known here. warns says whether the game must show the same icon as one whose command is
    // missing.
    void commandIcon_data()
    {
        QTest::addColumn<QString>("command"); // GAME, SPACED, TEXT, SCRIPT, DIR: files made below
        QTest::addColumn<bool>("warns");
        QTest::newRow("executable file") << "GAME" << false;
        // Without quotes the text could also be split at its blanks; the row requires that the
        // whole text is tried as a path too.
        QTest::newRow("path with blanks, as the chooser gives it") << "SPACED" << false;
        QTest::newRow("executable with arguments") << "GAME -x" << false;
        // The hardest split: the path itself has blanks and arguments follow without quotes, so
        // the boundary can be found only by looking at which file exists.
        QTest::newRow("path with blanks and arguments") << "SPACED -x %1" << false;
        QTest::newRow("quoted executable") << "\"GAME\" -x" << false;
        QTest::newRow("program on the search path") << "sh" << false;
        QTest::newRow("no command yet") << "" << false;
        QTest::newRow("missing file") << "/no/such/game" << true;
        QTest::newRow("missing file with arguments") << "/no/such/game -x" << true;
        QTest::newRow("file that cannot be executed") << "TEXT" << true;
        QTest::newRow("script without the execute bit") << "SCRIPT" << true;
        QTest::newRow("folder") << "DIR" << true;
        QTest::newRow("name not on the search path") << "no-such-program-7f3a" << true;
    }

    // A command that names nothing that can run shows a warning, not a working program's icon.
    void commandIcon()
    {
        QFETCH(QString, command);
        QFETCH(bool, warns);
        const QDir dir(m_dir->path());
        QVERIFY(dir.mkpath(QStringLiteral("my games")));
        // Creates a small script. The execute bit is added to the permissions the file already
        // has, so reading and writing remain possible.
        const auto makeFile = [&](const QString &name, bool executable) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            if (executable)
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        };
        makeFile(QStringLiteral("game"), true);
        makeFile(QStringLiteral("my games/run the game"), true);
        makeFile(QStringLiteral("notes.txt"), false);
        makeFile(QStringLiteral("script.sh"), false);
        // Works on the test's own copy of the command. A command without such a word, like "sh",
        // passes through unchanged.
        command.replace(QStringLiteral("GAME"), dir.filePath(QStringLiteral("game")))
            .replace(QStringLiteral("SPACED"),
                     dir.filePath(QStringLiteral("my games/run the game")))
            .replace(QStringLiteral("TEXT"), dir.filePath(QStringLiteral("notes.txt")))
            .replace(QStringLiteral("SCRIPT"), dir.filePath(QStringLiteral("script.sh")))
            .replace(QStringLiteral("DIR"), dir.filePath(QStringLiteral("my games")));

        // Game 0 can never run and game 1 can, so their icons are the two references; game 2
        // carries the command under test.
        writeFile("[programs]\n0=Broken\n1=Working\n2=Tested\n[join-commands]\n0=/no/such/x\n1=" +
                  dir.filePath(QStringLiteral("game")).toUtf8() + "\n2=" + command.toUtf8() + "\n");
        // Keeps the file written just above.
        open({});
        const QImage warning = imageOf(iconOf(0));
        const QImage working = imageOf(iconOf(1));
        QVERIFY(!warning.isNull());
        // Without this check the comparison at the end would prove nothing, as both references
        // could be the same picture.
        QVERIFY(warning != working);
        QVERIFY(warning != imageOf(m_dlg->gameIcon(QString())));
        // For "GAME -x" the icons must differ, so the left side is false like warns; for "DIR"
        // they must match.
        QCOMPARE(imageOf(iconOf(2)) == warning, warns);

        // The icon follows the command as it is applied.
        clickNode(1);
        typeInto("joinCommandEdit", QStringLiteral("/no/such/game"));
        click("applyButton");
        QCOMPARE(imageOf(iconOf(1)), warning);
    }

    // scrolledTo is a fraction of the scroll bar's range. pick counts from the first visible row
    // when it is zero or more, and from the last one when it is negative.
    void minusRemovesTheHighlightedGame_data()
    {
        QTest::addColumn<double>("scrolledTo");
        QTest::addColumn<int>("pick"); // among the visible rows: 0 the first, -1 the last
        QTest::newRow("at the top, first row") << 0.0 << 0;
        QTest::newRow("at the top, last visible row") << 0.0 << -1;
        QTest::newRow("in the middle, middle row") << 0.5 << 2;
        QTest::newRow("at the end, first visible row") << 1.0 << 0;
        QTest::newRow("at the end, near the bottom") << 1.0 << -2;
        QTest::newRow("at the end, last game") << 1.0 << -1;
    }

    // Removes two games in a row from different scroll positions, then edits the game that ends up
    // highlighted. Since the values carry their game's name, a removal or a write that hits a
    // neighbouring row shows up at once.
    void minusRemovesTheHighlightedGame()
    {
        QFETCH(double, scrolledTo);
        QFETCH(int, pick);
        open(numberedGames(12));
        QScrollBar *scroll = tree()->verticalScrollBar();
        QVERIFY2(scroll->maximum() >= 4, "the games must not fit the list");
        // With a maximum of 8, for example, 0.5 scrolls to 4 and 1.0 to the end.
        scroll->setValue(qRound(scroll->maximum() * scrolledTo));
        // With rows 3 to 8 visible, a pick of 2 gives row 5, -1 gives 8 and -2 gives 7.
        const int row = pick >= 0 ? topVisibleRow() + pick : bottomVisibleRow() + 1 + pick;
        clickNode(row);
        QCOMPARE(m_dlg->currentGame(), row);
        verifyOneGameShown();

        removeHighlighted();
        // The next "-" takes the game now highlighted, and Apply writes into that game.
        removeHighlighted();
        // Taken after both removals and before Apply, so that the result can be checked against
        // the row and name that were highlighted when the text was typed.
        const int current = m_dlg->currentGame();
        const QString name = nodeTexts().at(current);
        typeInto("hostOptionsEdit", QStringLiteral("-changed"));
        click("applyButton");
        // Up to this click the box still listed all twelve games; now it has to match the dialog.
        QCOMPARE(boxTexts(), nodeTexts());
        auto again = reloaded();
        QCOMPARE(again->games().column(&Game::name), nodeTexts());
        for (int i = 0; i < again->gameCount(); ++i) {
            // The expected values follow from the name read back, and only the edited game
            // differs, in its host options. A value that slipped to another game during
            // renumbering fails here.
            QStringList expected = valuesOf(again->gameName(i));
            if (i == current)
                expected[4] = QStringLiteral("-changed");
            QCOMPARE(
                QStringList({again->gameName(i), again->games().column(&Game::joinCommand).at(i),
                             again->games().column(&Game::joinOptions).at(i),
                             again->games().column(&Game::hostCommand).at(i),
                             again->games().column(&Game::hostOptions).at(i)}),
                expected);
        }
        QCOMPARE(again->gameName(current), name);
    }

    // Nothing is clicked in the list first: the showing itself selects the first game, and that is
    // the one "-" takes.
    void removingTheFirstGameShowsTheNewFirst()
    {
        open(threeGames);
        click("removeGameButton");
        QCOMPARE(nodeTexts(), QStringList({"B", "C"}));
        QCOMPARE(selectedRows(), QList<int>{0});
        QCOMPARE(m_dlg->currentGame(), 0);
        QCOMPARE(gameFields(), QStringList({"B", "b.sh", "-jb", "hb.sh", "-hb"}));
        QCOMPARE(m_gameBox->count(), 3);
        QCOMPARE(readFile(), threeGames);

        // Apply right after writes the shown values back unchanged, and no key of the third.
        QVERIFY(control<QPushButton>("applyButton")->isEnabled());
        click("applyButton");
        QCOMPARE(boxTexts(), QStringList({"B", "C"}));
        // The full text is compared, since the remaining games must be renumbered in all five
        // sections. A leftover key 2 in one of them would be a remnant of the old third game.
        QCOMPARE(readFile(), QByteArray("[host]\naddress=127.0.0.1\npassword=\n"
                                        "[programs]\n0=B\n1=C\n"
                                        "[join-commands]\n0=b.sh\n1=c.sh\n"
                                        "[host-commands]\n0=hb.sh\n1=hc.sh\n"
                                        "[join-options]\n0=-jb\n1=-jc\n"
                                        "[host-options]\n0=-hb\n1=-hc\n"));
    }

    // Covers the step from one game to none, where no neighbour is left to select.
    void removingTheOnlyGameKeepsHost()
    {
        open("[host]\naddress=h\n[programs]\n0=A\n[join-commands]\n0=a\n[host-commands]\n0=b\n"
             "[join-options]\n0=c\n[host-options]\n0=d\n");
        click("removeGameButton");
        QCOMPARE(rowCount(), 0);
        QCOMPARE(m_dlg->currentGame(), -1);
        QCOMPARE(gameFields(), QStringList(5));
        QVERIFY(!gameFieldsEnabled());
        click("okButton");
        QCOMPARE(m_gameBox->count(), 0);
        // The section headers stay although their keys are gone, and the address survives. The
        // password line is new: the save writes it even though the file had none.
        QCOMPARE(readFile(),
                 QByteArray("[host]\naddress=h\npassword=\n[programs]\n[join-commands]\n"
                            "[host-commands]\n[join-options]\n[host-options]\n"));
    }

    // Cancel closes the dialog and drops what is pending, but it does not undo an earlier Apply.
    // The values are looked up in the model, the game box and the file.
    void applyThenCancelKeepsTheAppliedValues()
    {
        open(threeGames);
        clickNode(1);
        QCOMPARE(gameFields().first(), QStringLiteral("B"));
        typeInto("gameNameEdit", QStringLiteral("Renamed"));
        typeInto("hostOptionsEdit", QStringLiteral("-new"));
        click("applyButton");
        // The list in the dialog takes the new name at Apply, without being shown again.
        QCOMPARE(row(1).data().toString(), QStringLiteral("Renamed"));
        click("cancelButton");
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));

        QCOMPARE(m_model->gameName(1), QStringLiteral("Renamed"));
        QCOMPARE(m_gameBox->itemText(1), QStringLiteral("Renamed"));
        auto again = reloaded();
        QCOMPARE(again->games().column(&Game::name), QStringList({"A", "Renamed", "C"}));
        QCOMPARE(again->games().column(&Game::hostOptions), QStringList({"-ha", "-new", "-hc"}));
    }

    // Escape has to behave like Cancel: the added game disappears and the file keeps its exact
    // bytes.
    void plusThenEscapeLeavesTheGamesAlone()
    {
        open(threeGames);
        click("addGameButton");
        QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
        QCOMPARE(boxTexts(), QStringList({"A", "B", "C"}));
        QCOMPARE(readFile(), threeGames);

        // The next showing starts from the main window's games again.
        m_dlg->show();
        QCOMPARE(nodeTexts(), QStringList({"A", "B", "C"}));
    }

    void okAppliesAndCloses()
    {
        open(threeGames);
        typeInto("joinCommandEdit", QStringLiteral("/opt/a/run"));
        click("okButton");
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
        // Read from disk after the dialog has closed, which shows that OK saved and did not merely
        // hand the value to the model.
        QCOMPARE(reloaded()->games().column(&Game::joinCommand).first(),
                 QStringLiteral("/opt/a/run"));
    }

    // Follows the button through its states: enabled before the first showing, disabled after an
    // Apply, and enabled again as soon as a field's text changes, whether by typing or by loading
    // another game.
    void applyButtonState()
    {
        QVERIFY(control<QPushButton>("applyButton")->isEnabled());
        open(threeGames);
        click("applyButton");
        QVERIFY(!control<QPushButton>("applyButton")->isEnabled());

        // A new showing that loads the same texts leaves it disabled.
        m_dlg->hide();
        m_dlg->show();
        QVERIFY(!control<QPushButton>("applyButton")->isEnabled());

        // Typed without typeInto(), so a single added character is what turns the button on.
        QTest::keyClicks(edit("hostOptionsEdit"), QStringLiteral("x"));
        QVERIFY(control<QPushButton>("applyButton")->isEnabled());
        click("applyButton");
        QVERIFY(!control<QPushButton>("applyButton")->isEnabled());

        // Loading another game's different values counts as a change.
        clickNode(2);
        QCOMPARE(gameFields().first(), QStringLiteral("C"));
        QVERIFY(control<QPushButton>("applyButton")->isEnabled());
    }

    // Moving with the keyboard has to load the fields just as a click does. Down goes from the
    // first game to the second, End to the last.
    void keyboardMoveLoadsTheFields()
    {
        open(threeGames);
        QTest::keyClick(tree(), Qt::Key_Down);
        QCOMPARE(m_dlg->currentGame(), 1);
        QCOMPARE(gameFields(), QStringList({"B", "b.sh", "-jb", "hb.sh", "-hb"}));
        QTest::keyClick(tree(), Qt::Key_End);
        QCOMPARE(m_dlg->currentGame(), 2);
        QCOMPARE(gameFields().first(), QStringLiteral("C"));
    }

    void passwordIsMasked()
    {
        // Set directly in the model, and open() is left out on purpose: its load() would read the
        // file again and replace this value.
        m_model->setBasestationPassword(QStringLiteral("hunter2"));
        m_window->show();
        m_dlg->show();
        QLineEdit *password = edit("passwordEdit");
        QCOMPARE(password->text(), QStringLiteral("hunter2"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->displayText().contains(QLatin1Char('h')));
        // One mask character for each of the seven letters of the password.
        QCOMPARE(password->displayText().size(), 7);
    }

    void unreadablePasswordIsKept_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("Apply") << QStringList{"applyButton"};
        QTest::newRow("OK") << QStringList{"okButton"};
        QTest::newRow("minus, then Apply") << QStringList{"removeGameButton", "applyButton"};
    }

    // The key is gone for a while: the dialog shows no password, and no save may wipe it.
    void unreadablePasswordIsKept()
    {
        QFETCH(QStringList, clicks);
        m_model->setBasestationPassword(QStringLiteral("hunter2"));
        // The fields need a game to edit, and the row with "-" needs one to remove.
        m_model->games().append(Game{QStringLiteral("G"), {}, {}, {}, {}});
        QVERIFY(m_model->save());
        const QByteArray stored = readFile();
        // The file now holds a stored password that nothing can read any more. Settings loads it
        // in that state when open() runs below.
        QVERIFY(QFile::remove(m_dir->filePath("key/password.key")));

        open({});
        QCOMPARE(edit("passwordEdit")->text(), QString());
        // Gives the save something to write, so that the check on the whole file further down can
        // tell a save from no save.
        typeInto("addressEdit", QStringLiteral("elsewhere"));
        typeInto("joinCommandEdit", QStringLiteral("/opt/g"));
        for (const QString &button : clicks)
            click(button.toLatin1().constData());
        const QByteArray saved = readFile();
        // Proves that a save took place; otherwise an unchanged password line would say nothing.
        QVERIFY(saved != stored);
        // Cuts out the stored line from "password=" up to its line break, so that the two can be
        // compared as text without being readable.
        const auto passwordLine = [](const QByteArray &file) {
            const qsizetype start = file.indexOf("password=");
            return file.mid(start, file.indexOf('\n', start) - start);
        };
        QCOMPARE(passwordLine(saved), passwordLine(stored));
    }

    // The opposite case: what the user types wins over a stored password that cannot be read, and
    // it can be read back although the old key file was deleted.
    void typedPasswordReplacesAnUnreadableOne()
    {
        m_model->setBasestationPassword(QStringLiteral("hunter2"));
        QVERIFY(m_model->save());
        QVERIFY(QFile::remove(m_dir->filePath("key/password.key")));
        open({});
        typeInto("passwordEdit", QStringLiteral("fresh"));
        click("applyButton");
        QVERIFY(!readFile().contains("fresh"));
        QCOMPARE(reloaded()->basestationPassword(), QStringLiteral("fresh"));
    }

    // namesInFile and listed differ for "+" and "-", whose effect stays in the dialog until it is
    // applied. typedIsSaved tells whether the host options typed beforehand have reached the file.
    void enterKey_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state"); // open, accepted or rejected
        QTest::addColumn<QStringList>("namesInFile");
        QTest::addColumn<bool>("typedIsSaved");
        QTest::addColumn<QStringList>("listed"); // in the dialog's list
        const QStringList abc = {"A", "B", "C"};
        QTest::newRow("Enter on Cancel")
            << "cancelButton" << int(Qt::Key_Return) << "rejected" << abc << false << abc;
        QTest::newRow("keypad Enter on Cancel")
            << "cancelButton" << int(Qt::Key_Enter) << "rejected" << abc << false << abc;
        QTest::newRow("Enter on OK")
            << "okButton" << int(Qt::Key_Return) << "accepted" << abc << true << abc;
        QTest::newRow("Enter on Apply")
            << "applyButton" << int(Qt::Key_Return) << "open" << abc << true << abc;
        QTest::newRow("Enter on +") << "addGameButton" << int(Qt::Key_Return) << "open" << abc
                                    << false << QStringList({"A", "B", "C", "NewCommand"});
        QTest::newRow("Enter on -") << "removeGameButton" << int(Qt::Key_Return) << "open" << abc
                                    << false << QStringList({"B", "C"});
        // No button is the dialog's default: Enter in a field or the list closes nothing.
        QTest::newRow("Enter in a field")
            << "hostOptionsEdit" << int(Qt::Key_Return) << "open" << abc << false << abc;
        QTest::newRow("Enter in the list")
            << "gameList" << int(Qt::Key_Return) << "open" << abc << false << abc;
    }

    void enterKey()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, state);
        QFETCH(QStringList, namesInFile);
        QFETCH(bool, typedIsSaved);
        QFETCH(QStringList, listed);
        open(threeGames);
        // A pending edit, there to show whether the key press saved it or left it alone.
        typeInto("hostOptionsEdit", QStringLiteral("-typed"));
        auto *widget = m_dlg->findChild<QWidget *>(focus);
        widget->setFocus();
        // Makes sure the focus has really moved, since Enter acts on whichever widget holds it.
        QCOMPARE(QApplication::focusWidget(), widget);
        // The keypad's Enter comes with its modifier, as it does from a real keyboard.
        QTest::keyClick(widget, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        QCOMPARE(m_dlg->isVisible(), state == QLatin1String("open"));
        if (state != QLatin1String("open")) {
            QCOMPARE(m_dlg->result(), state == QLatin1String("accepted") ? int(QDialog::Accepted)
                                                                         : int(QDialog::Rejected));
        }
        auto again = reloaded();
        QCOMPARE(again->games().column(&Game::name), namesInFile);
        // Searches all games, so a value saved into the wrong one would be noticed as well.
        QCOMPARE(again->games().column(&Game::hostOptions).contains(QStringLiteral("-typed")),
                 typedIsSaved);
        QCOMPARE(nodeTexts(), listed);
        // The main window's games change only with the file.
        QCOMPARE(boxTexts(), namesInFile);
    }

    void gameFieldsSayWhatTheyHold()
    {
        // Only the name is given, so the four other fields are empty and their placeholders are
        // what the user sees.
        open("[host]\naddress=h\n[programs]\n0=G\n");
        QCOMPARE(
            QStringList({edit("joinCommandEdit")->placeholderText(),
                         edit("joinOptionsEdit")->placeholderText(),
                         edit("hostCommandEdit")->placeholderText(),
                         edit("hostOptionsEdit")->placeholderText()}),
            QStringList({"Join command", "Join parameters", "Host command", "Host parameters"}));
        // An empty field shows its placeholder; one with a value shows the value.
        QCOMPARE(edit("joinCommandEdit")->text(), QString());
        QCOMPARE(edit("gameNameEdit")->text(), QStringLiteral("G"));
    }

    void unwritableSettingsFile_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::newRow("Apply") << QStringList{"applyButton"};
        QTest::newRow("OK") << QStringList{"okButton"};
        QTest::newRow("minus, then Apply") << QStringList{"removeGameButton", "applyButton"};
    }

    // Makes the save fail half-way and checks both sides: the file must keep its old content,
    // while the program goes on with the new values in memory. The user gets exactly one message.
    void unwritableSettingsFile()
    {
        QFETCH(QStringList, clicks);
        const QString action = clicks.constLast();
        open(threeGames);
        // The rows with no removal need a change to save. The row with "-" removes this very game,
        // so there the typed name must not turn up.
        typeInto("gameNameEdit", QStringLiteral("A much longer name than before"));
        QList<ShownMessage> shown;
        {
            // The inner scope ends the size limit and the automatic answers together, before the
            // file is read and before the later save that has to succeed.
            std::unique_ptr<ModalAnswer<QMessageBox>> answer(answerMessages(shown));
            const FileSizeLimit limit(16);
            for (const QString &button : clicks)
                click(button.toLatin1().constData());
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("TarnbyTool"));
        QCOMPARE(shown.first().text, QStringLiteral("Unable to write to ") + m_path);
        QCOMPARE(readFile(), threeGames);

        // In this row game A is gone from the dialog and from the main window's box, although the
        // file still lists it.
        if (clicks.first() == QLatin1String("removeGameButton")) {
            QVERIFY(m_dlg->isVisible());
            QCOMPARE(nodeTexts(), QStringList({"B", "C"}));
            QCOMPARE(boxTexts(), QStringList({"B", "C"}));
            // The removal is still owed to the file, also after Cancel: the next save that
            // succeeds leaves no key of a third game, which would come back at the next start.
            click("cancelButton");
            m_dlg->show();
            click("okButton");
            QCOMPARE(reloaded()->games().column(&Game::name), QStringList({"B", "C"}));
        } else {
            // The new name is in the model although it could not be written, and Apply counts the
            // change as done.
            QCOMPARE(m_model->gameName(0), QStringLiteral("A much longer name than before"));
            QVERIFY(!control<QPushButton>("applyButton")->isEnabled());
            // A failed write does not hold the dialog open: OK still closes it as accepted, and
            // Apply leaves it open as usual.
            QCOMPARE(m_dlg->isVisible(), action == QLatin1String("applyButton"));
            if (action == QLatin1String("okButton"))
                QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
        }
    }

    // A file restored with the wrong owner or mode: the save the user asked for says why it
    // cannot be done, and the file keeps the user's games.
    void unreadableSettingsFile_data()
    {
        QTest::addColumn<QStringList>("clicks");
        // After a "+" in a dialog that shows no game: the file's games are not known.
        QTest::newRow("plus, then OK") << QStringList{"okButton"};
        QTest::newRow("plus and minus, then Apply")
            << QStringList{"removeGameButton", "applyButton"};
    }

    void unreadableSettingsFile()
    {
        QFETCH(QStringList, clicks);
        writeFile(threeGames);
        QList<ShownMessage> shown;
        {
            // Ends the test with the helper's own message if the file could not be made
            // unreadable, as the checks below would mean nothing then. It lasts to the end of the
            // scope, so readFile() works again afterwards.
            const UnreadableFile unreadable(m_path);
            QVERIFY2(unreadable.error().isEmpty(), qPrintable(unreadable.error()));
            // A null array, so the file is not rewritten. The load gets no games and the dialog
            // comes up empty.
            open(QByteArray());
            click("addGameButton");
            // Set up after the dialog is open, so the one message expected below comes from the
            // save and not from loading.
            std::unique_ptr<ModalAnswer<QMessageBox>> answer(answerMessages(shown));
            for (const QString &button : clicks)
                click(button.toLatin1().constData());
        }
        QCOMPARE(shown.size(), 1);
        // Compares the beginning alone, since the reason follows the path.
        QVERIFY2(shown.first().text.startsWith(QStringLiteral("Unable to read ") + m_path),
                 qPrintable(shown.first().text));
        // Writing the dialog's games would have replaced three games the program had not been able
        // to read.
        QCOMPARE(readFile(), threeGames);
    }

    void chooseFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("choose");
        QTest::newRow("join command chosen") << "chooseJoinCommandButton"
                                             << "joinCommandEdit" << true;
        QTest::newRow("host command chosen") << "chooseHostCommandButton"
                                             << "hostCommandEdit" << true;
        QTest::newRow("cancelled") << "chooseJoinCommandButton"
                                   << "joinCommandEdit" << false;
    }

    void chooseFile()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(bool, choose);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("my games")));
        // Has blanks in the folder and in the file name; the field must take the path as it is,
        // without quotes or escapes.
        const QString game = m_dir->filePath(QStringLiteral("my games/run the game.sh"));
        QFile file(game);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        open(threeGames);
        const QString before = m_dlg->findChild<QLineEdit *>(field)->text();

        QString title;
        QString startFolder;
        // Runs while the click below is still waiting inside the modal file dialog, so title and
        // folder are copied out for the checks that come after it closes.
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            startFolder = dialog->directory().absolutePath();
            if (choose) {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(game);
                // Called by name because QFileDialog does not make accept() public.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        click(button.toLatin1().constData());
        // Exactly one dialog came up, so the callback really ran and the copied values are filled
        // in.
        QCOMPARE(answer.count, 1);
        QCOMPARE(title, QStringLiteral("Select File"));
        QCOMPARE(startFolder, QCoreApplication::applicationDirPath());
        QCOMPARE(m_dlg->findChild<QLineEdit *>(field)->text(), choose ? game : before);

        // The file dialog outlives its closing as a child of the settings dialog. Its folder is
        // back at the program's own, even after a file from elsewhere was chosen.
        auto *dialog = m_dlg->findChild<QFileDialog *>(QStringLiteral("fileChooser"));
        QCOMPARE(dialog->directory().absolutePath(), QCoreApplication::applicationDirPath());
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->nameFilters().size(), 2);
    }

    // Most programs here have no extension: the first filter shows folders, executable files
    // and scripts by what they are, the second every file.
    void fileChooserShowsProgramsFirst()
    {
        const QDir dir(m_dir->filePath(QStringLiteral("programs")));
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        // Creates an empty file, so the listing has to decide by name and execute bit; there is no
        // content to go by.
        const auto makeFile = [&](const QString &name, bool executable) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (executable)
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        };
        // Two files qualify by their execute bit, with and without an extension. start.sh and
        // setup.exe have no such bit and qualify by extension, while data and readme.txt qualify
        // by neither.
        makeFile(QStringLiteral("game"), true);
        makeFile(QStringLiteral("tool.py"), true);
        makeFile(QStringLiteral("start.sh"), false);
        makeFile(QStringLiteral("setup.exe"), false);
        makeFile(QStringLiteral("data"), false);
        makeFile(QStringLiteral("readme.txt"), false);
        open(threeGames);
        // Dismisses the dialog at once; the click is needed only to have it created.
        ModalAnswer<QFileDialog> answer([](QFileDialog *dialog) { dialog->reject(); });
        click("chooseJoinCommandButton");
        QCOMPARE(answer.count, 1);

        // The dialog stays for the next "...": look into it as the user would see it.
        auto *dialog = m_dlg->findChild<QFileDialog *>(QStringLiteral("fileChooser"));
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        dialog->show();
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        // "listView" and "fileTypeCombo" are the names Qt's own file dialog gives its parts, so
        // this works only with native dialogs switched off.
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(types && list);
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->itemText(0), QStringLiteral("Programs and Scripts"));
        QCOMPARE(types->itemText(1), QStringLiteral("All Files"));
        QCOMPARE(types->currentIndex(), 0);
        // Rows are read below the view's root index, because the model behind it is a tree of
        // folders. The names are sorted to keep the comparison independent of the view's own
        // order.
        const auto shown = [list] {
            QStringList names;
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                names.append(list->model()->index(row, 0, root).data().toString());
            names.sort();
            return names;
        };
        const QStringList programs = {"game", "setup.exe", "start.sh", "sub", "tool.py"};
        // The folder is read in the background, so the comparison is repeated until it holds or
        // times out.
        QTRY_COMPARE(shown(), programs);

        types->setFocus();
        // A key press makes the combo box emit its activated signals, as a user's choice does;
        // setting the index from code would not.
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), 1);
        QTRY_COMPARE(shown(), QStringList({"data", "game", "readme.txt", "setup.exe", "start.sh",
                                           "sub", "tool.py"}));
        QTest::keyClick(types, Qt::Key_Up);
        QTRY_COMPARE(shown(), programs);
        dialog->reject();
    }

    // readBack differs from typed in one row: blanks at the ends of the options are gone after a
    // reload, while those of a password are kept.
    void typedTextIsSavedAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("readBack");
        // Holds characters with a meaning in an INI file, such as the equals sign, the semicolon,
        // brackets and quotes, which must come back as plain text.
        const QString odd = QStringLiteral("a=b;c [host] \"q\" 'r' %1");
        // Written as UTF-8 bytes. The text contains letters beyond ASCII, and some beyond Latin-1,
        // so it tests the file's encoding and the input method path of typeInto().
        const QString letters = QString::fromUtf8("J\xC3\xA4ger \xC3\xB8 \xE6\x97\xA5\xE6\x9C\xAC");
        QTest::newRow("name with = ; [ ] quotes") << "gameNameEdit" << odd << odd;
        QTest::newRow("command, non-ASCII") << "joinCommandEdit" << letters << letters;
        QTest::newRow("options, blanks at the ends") << "joinOptionsEdit"
                                                     << "  -x  "
                                                     << "-x";
        QTest::newRow("address with a section") << "addressEdit"
                                                << "[programs]"
                                                << "[programs]";
        QTest::newRow("password, anything") << "passwordEdit"
                                            << "  =;[x] \"\xC3\xA4 "
                                            << "  =;[x] \"\xC3\xA4 ";
    }

    void typedTextIsSavedAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, readBack);
        open(threeGames);
        typeInto(field.toLatin1().constData(), typed);
        // The field itself keeps the blanks at the ends; if they are dropped, that happens on the
        // way to the file or back.
        QCOMPARE(m_dlg->findChild<QLineEdit *>(field)->text(), typed);
        click("applyButton");

        auto again = reloaded();
        const QStringList values = {again->gameName(0),
                                    again->games().column(&Game::joinCommand).at(0),
                                    again->games().column(&Game::joinOptions).at(0),
                                    again->games().column(&Game::hostCommand).at(0),
                                    again->games().column(&Game::hostOptions).at(0),
                                    again->basestationAddress(),
                                    again->basestationPassword()};
        // Same order as values and expected, so the field's position finds its entry. For
        // joinOptionsEdit the position is 2, and expected[2] changes from "-ja" to "-x" while the
        // rest must stay as loaded.
        const QStringList fields = {"gameNameEdit",    "joinCommandEdit", "joinOptionsEdit",
                                    "hostCommandEdit", "hostOptionsEdit", "addressEdit",
                                    "passwordEdit"};
        QStringList expected = {"A", "a.sh", "-ja", "ha.sh", "-ha", "127.0.0.1", ""};
        expected[fields.indexOf(field)] = readBack;
        QCOMPARE(values, expected);
        // The other games follow in the file, so a value that broke out of its line would disturb
        // them.
        QCOMPARE(again->games().column(&Game::name).mid(1), QStringList({"B", "C"}));
    }

    // A field holds whatever the file holds: Apply writes it back whole.
    void longValuesSurviveApply()
    {
        QStringList values;
        QByteArray content = "[host]\n";
        // The first two are keys of [host], the others are sections with a key 0. Index i ties a
        // name here to the value with the same index.
        const char *keys[7] = {"address",       "password",     "programs",    "join-commands",
                               "host-commands", "join-options", "host-options"};
        for (int i = 0; i < 7; ++i) {
            // One more than the 32767 characters a QLineEdit takes by default, so a field left at
            // that limit would cut the text. Length and letter differ for each value, which
            // reveals a mix-up.
            values.append(QString(32768 + i, QLatin1Char('a' + char(i))));
            // For i = 2 this starts "[programs]" and the key 0; for i = 0 the key is "address"
            // itself.
            if (i >= 2)
                content += '[' + QByteArray(keys[i]) + "]\n0";
            else
                content += keys[i];
            content += '=' + values.last().toLatin1() + '\n';
        }
        // Without the main window: painting its game box with such a name takes seconds.
        writeFile(content);
        // Does the work of open() by hand, leaving out the window.
        m_model->load();
        m_dlg->show();
        QCOMPARE(edit("addressEdit")->text(), values.at(0));
        QCOMPARE(edit("passwordEdit")->text(), values.at(1));
        // Index 5 stands before 4, because the fields show the join options ahead of the host
        // command while keys lists the sections the other way round.
        QCOMPARE(gameFields(), QStringList({values.at(2), values.at(3), values.at(5), values.at(4),
                                            values.at(6)}));
        click("applyButton");

        auto again = reloaded();
        QCOMPARE(
            QStringList({again->basestationAddress(), again->basestationPassword(),
                         again->gameName(0), again->games().column(&Game::joinCommand).value(0),
                         again->games().column(&Game::hostCommand).value(0),
                         again->games().column(&Game::joinOptions).value(0),
                         again->games().column(&Game::hostOptions).value(0)}),
            values);

        // Typed or pasted, a long value goes in whole as well.
        QLineEdit *name = edit("gameNameEdit");
        name->setFocus();
        name->selectAll();
        // Pasting puts 70000 characters in at once, more than twice the default limit. The "y"
        // typed afterwards shows that there is still room behind them.
        QGuiApplication::clipboard()->setText(QString(70000, QLatin1Char('z')));
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(name, Qt::Key_Y);
        click("applyButton");
        QCOMPARE(reloaded()->gameName(0), QString(70000, QLatin1Char('z')) + QLatin1Char('y'));
    }

    void editsReachTheWindowWhenApplied_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("games"); // in the main window and the file afterwards

        const QStringList abc = {"A", "B", "C"};
        // Five sets of edits, each combined below with four ways of closing the dialog, which
        // makes twenty rows. edited lists the games that remain if the edits are applied.
        const struct
        {
            const char *name;
            QStringList edits;
            QStringList edited;
        } edits[] = {
            {"add", {"+", "name N"}, {"A", "B", "C", "N"}},
            {"remove", {"select 1", "-"}, {"A", "C"}},
            {"edit", {"select 2", "name Z"}, {"A", "B", "Z"}},
            {"remove, add and edit", {"select 0", "-", "+", "name N"}, {"B", "C", "N"}},
            {"remove every game", {"-", "-", "-"}, {}},
        };
        for (const auto &edit : edits) {
            QTest::addRow("%s, then OK", edit.name)
                << edit.edits + QStringList{"okButton"} << edit.edited;
            QTest::addRow("%s, then Cancel", edit.name)
                << edit.edits + QStringList{"cancelButton"} << abc;
            QTest::addRow("%s, then Apply and Cancel", edit.name)
                << edit.edits + QStringList{"applyButton", "cancelButton"} << edit.edited;
            // The later edits begin with "+", so that there is a row 0 to select even after all
            // games were removed. Cancel drops them and leaves what Apply saved.
            QTest::addRow("%s, Apply, then more edits and Cancel", edit.name)
                << edit.edits + QStringList{"applyButton", "+", "select 0", "-", "cancelButton"}
                << edit.edited;
        }
    }

    // The dialog's games are its own until Apply or OK hands them over whole: the main window
    // shows them then, and the file holds them. Cancel leaves both as they were.
    void editsReachTheWindowWhenApplied()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, games);
        open(threeGames);
        act(steps);
        // The steps end with OK or Cancel in every row, so the dialog must be closed by now.
        QVERIFY(!m_dlg->isVisible());

        QCOMPARE(boxTexts(), games);
        const auto again = reloaded();
        // Compares whole games and not just names, so the program's memory and the file agree in
        // every value.
        QCOMPARE(again->games().games(), m_model->games().games());
        // In the data, this list belongs to the rows that cancel without an Apply. There the file
        // must not even be rewritten with equal content.
        if (games == QStringList({"A", "B", "C"}))
            QCOMPARE(readFile(), threeGames);

        // The next showing lists the main window's games.
        m_dlg->show();
        QCOMPARE(nodeTexts(), games);
    }

    void twoCopiesOnOneFile_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("games");
        QTest::newRow("edit, then Apply")
            << QStringList{"select 1", "name X", "applyButton"} << QStringList{"A", "X", "C"};
        QTest::newRow("remove, then Apply")
            << QStringList{"select 0", "-", "applyButton"} << QStringList{"B", "C"};
        QTest::newRow("add, then OK")
            << QStringList{"+", "name N", "okButton"} << QStringList{"A", "B", "C", "N"};
    }

    // Another copy of the program saves a new address while the dialog is open: the dialog's
    // save keeps it, and the file holds the dialog's games.
    void twoCopiesOnOneFile()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, games);
        open(threeGames);
        // Loaded from the same file while the dialog is open, and saved before the dialog does
        // anything. From here on the dialog shows an address that is out of date.
        auto other = reloaded();
        other->setBasestationAddress(QStringLiteral("other.lan"));
        QVERIFY(other->save());

        act(steps);
        const auto again = reloaded();
        // The user did not touch the address field, so its old text must not overwrite the newer
        // address.
        QCOMPARE(again->basestationAddress(), QStringLiteral("other.lan"));
        // The newest address comes first, and the earlier one is kept behind it.
        QCOMPARE(again->recentBasestations(), QStringList({"other.lan", "127.0.0.1"}));
        QCOMPARE(again->games().column(&Game::name), games);
        QCOMPARE(again->games().games(), m_model->games().games());
    }

    void twoDialogsOnOneFile_data()
    {
        // Steps of copy A (m_dlg) and copy B (a second program on the same file), each
        // "A <step>" or "B <step>" as act() takes them; "B open" shows B's dialog again.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("games");    // in the file at the end
        QTest::addColumn<QStringList>("commands"); // their join commands
        QTest::addColumn<QString>("password");

        const QStringList abc = {"A", "B", "C"};
        const QStringList commands = {"a.sh", "b.sh", "c.sh"};
        // B still lists the old games when it saves, but its user changed only the password. The
        // save must bring A's edit through and not put B's old list back.
        QTest::newRow("A edits, OK; B types a password, Apply, OK")
            << QStringList{"A select 1",   "A name X",      "A okButton",
                           "B password p", "B applyButton", "B okButton"}
            << QStringList{"A", "X", "C"} << commands << "p";
        QTest::newRow("A removes, OK; B types a password, Apply, OK")
            << QStringList{"A select 1",   "A -",           "A okButton",
                           "B password p", "B applyButton", "B okButton"}
            << QStringList{"A", "C"} << QStringList{"a.sh", "c.sh"} << "p";
        // The second Apply starts from what the first one merged, so A's command has to survive
        // both, and the later password wins.
        QTest::newRow("A edits, OK; B Apply twice")
            << QStringList{"A select 1",    "A join x.sh",  "A okButton",    "B password p",
                           "B applyButton", "B password q", "B applyButton", "B cancelButton"}
            << abc << QStringList{"a.sh", "x.sh", "c.sh"} << "q";
        // Each save contributes its own change: B takes away game A, and the N added meanwhile
        // stays. N has no join command, hence the empty last entry.
        QTest::newRow("A adds, OK; B removes another, OK")
            << QStringList{"A +", "A name N", "A okButton", "B select 0", "B -", "B okButton"}
            << QStringList{"B", "C", "N"} << QStringList{"b.sh", "c.sh", ""} << "";
        QTest::newRow("B removes, OK; A adds, OK")
            << QStringList{"B select 0", "B -", "B okButton", "A +", "A name N", "A okButton"}
            << QStringList{"B", "C", "N"} << QStringList{"b.sh", "c.sh", ""} << "";
        // The order follows the saves, not the clicks: B saves first, so M stands before N.
        QTest::newRow("both add a game")
            << QStringList{"A +", "A name N", "B +", "B name M", "B okButton", "A okButton"}
            << QStringList{"A", "B", "C", "M", "N"} << QStringList{"a.sh", "b.sh", "c.sh", "", ""}
            << "";
        // A's last OK comes after B has saved z.sh, while A's own list still has c.sh for that
        // game. As A did not change it, z.sh has to stay.
        QTest::newRow("different games edited, Apply in turn")
            << QStringList{"A select 0",  "A join x.sh",   "A applyButton", "B select 2",
                           "B join z.sh", "B applyButton", "A okButton",    "B okButton"}
            << abc << QStringList{"x.sh", "b.sh", "z.sh"} << "";
        QTest::newRow("one game edited by both: A saves later")
            << QStringList{"B select 1", "B name Y", "B okButton",
                           "A select 1", "A name X", "A okButton"}
            << QStringList{"A", "X", "C"} << commands << "";
        QTest::newRow("one game edited by both: B saves later")
            << QStringList{"A select 1", "A name X",      "A applyButton",  "B select 1",
                           "B name Y",   "B applyButton", "A cancelButton", "B cancelButton"}
            << QStringList{"A", "Y", "C"} << commands << "";
        // The later save decides here too: B's edit brings the removed game back, at its old place
        // and with the new command.
        QTest::newRow("A removes, Apply; B edits the same game later, OK")
            << QStringList{"A select 1",  "A -",        "A applyButton", "B select 1",
                           "B join y.sh", "B okButton", "A cancelButton"}
            << abc << QStringList{"a.sh", "y.sh", "c.sh"} << "";
        QTest::newRow("A edits, Cancel; B Apply")
            << QStringList{"A select 1", "A name X", "A cancelButton", "B password p",
                           "B applyButton"}
            << abc << commands << "p";
        // Showing B's dialog again reads the games afresh, so its Apply does not bring back the
        // game that A removed in between.
        QTest::newRow("B Cancel, then opens again after A's OK and applies")
            << QStringList{"B cancelButton", "A select 2",    "A -",       "A okButton",
                           "B open",         "B applyButton", "B okButton"}
            << QStringList{"A", "B"} << QStringList{"a.sh", "b.sh"} << "";
    }

    // Two copies of the program, each with its options dialog open on one settings file: the
    // file ends with every change either user applied, one game changed by both as the later
    // save has it, and each dialog shows the games as the file holds them after its Apply.
    void twoDialogsOnOneFile()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, games);
        QFETCH(QStringList, commands);
        QFETCH(QString, password);
        open(threeGames);
        // Loaded before the first step, so both copies start from the same games. The dialog is
        // declared after its model and is therefore destroyed before it.
        auto otherModel = reloaded();
        SettingsDialog other(*otherModel, m_window.get());
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        for (const QString &step : steps) {
            // "A select 1" is split into the copy, "A", and the action "select 1", which begins at
            // the third character.
            SettingsDialog *copy = step.startsWith(QLatin1Char('A')) ? m_dlg.get() : &other;
            const QString action = step.mid(2);
            // From here the helpers and act() work on this copy's widgets.
            m_acting = copy;
            // Handled here because act() would take the word for the name of a button.
            if (action == QLatin1String("open")) {
                copy->show();
            } else {
                act({action});
                if (action == QLatin1String("applyButton")) {
                    Settings &model = copy == &other ? *otherModel : *m_model;
                    // After an Apply the dialog must list the merged result, including what the
                    // other copy had saved, and not merely its own edits.
                    QCOMPARE(nodeTexts(), reloaded()->games().column(&Game::name));
                    QCOMPARE(model.games().games(), reloaded()->games().games());
                    // The fields show the chosen game as saved, with nothing left to apply.
                    if (m_acting->currentGame() >= 0)
                        QCOMPARE(gameFields().first(), model.gameName(m_acting->currentGame()));
                    QVERIFY(!control<QPushButton>("applyButton")->isEnabled());
                }
            }
            m_acting = nullptr;
        }

        const auto again = reloaded();
        QCOMPARE(again->games().column(&Game::name), games);
        QCOMPARE(again->games().column(&Game::joinCommand), commands);
        QCOMPARE(again->basestationPassword(), password);
        // Keys 0 to n-1 in each game section, nothing above.
        QSettings file(m_path, QSettings::IniFormat);
        for (const char *section :
             {"programs", "join-commands", "host-commands", "join-options", "host-options"}) {
            file.beginGroup(QLatin1String(section));
            QStringList keys = file.childKeys();
            // Sorted as text, which agrees with the order of the numbers as long as there are no
            // more than ten games.
            std::sort(keys.begin(), keys.end());
            QStringList expected;
            for (int i = 0; i < games.size(); ++i)
                expected.append(QString::number(i));
            QCOMPARE(keys, expected);
            file.endGroup();
        }
    }

    void pastedLineBreakStaysInItsKey()
    {
        open(threeGames);
        QLineEdit *name = edit("gameNameEdit");
        name->setFocus();
        name->selectAll();
        // The pasted text would start a second [host] section with another address if it were
        // written as it stands.
        QGuiApplication::clipboard()->setText(QStringLiteral("one\n[host]\naddress=evil"));
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        // The line breaks are still in the field, so they have to be dealt with when the value is
        // saved.
        QCOMPARE(name->text(), QStringLiteral("one\n[host]\naddress=evil"));
        click("applyButton");

        auto again = reloaded();
        QCOMPARE(again->gameCount(), 3);
        // The address from the pasted text has not taken effect, and no game was lost or added by
        // the extra lines.
        QCOMPARE(again->basestationAddress(), QStringLiteral("127.0.0.1"));
        // A value is one line: the line breaks come back as blanks.
        QCOMPARE(again->gameName(0), QStringLiteral("one [host] address=evil"));
        QCOMPARE(again->games().column(&Game::joinCommand).first(), QStringLiteral("a.sh"));
    }
};

// Sections and keys stand in the order in which the dialog's save writes them, so a saved file can
// be compared as text. The values carry their game's letter, for example "hb.sh" and "-hb" for B,
// which shows which game a field belongs to.
const QByteArray TestSettingsDialog::threeGames = "[host]\n"
                                                  "address=127.0.0.1\n"
                                                  "password=\n"
                                                  "[programs]\n0=A\n1=B\n2=C\n"
                                                  "[join-commands]\n0=a.sh\n1=b.sh\n2=c.sh\n"
                                                  "[host-commands]\n0=ha.sh\n1=hb.sh\n2=hc.sh\n"
                                                  "[join-options]\n0=-ja\n1=-jb\n2=-jc\n"
                                                  "[host-options]\n0=-ha\n1=-hb\n2=-hc\n";

// Creates the QApplication that the widgets need and runs the private slots as tests. The
// generated moc code is included after it because the class is defined in this source file and has
// no header.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
