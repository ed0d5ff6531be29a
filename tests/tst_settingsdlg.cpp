/*
 * Qt Test cases that drive a TSettingsDlg with synthetic mouse and key events and check the
 * outcome in three places: the widgets, the TSettingsModel in memory and the ini file on disk. A
 * fresh temporary folder, model, main window and dialog are made before each data row and torn
 * down after it. A test normally hands file content to open(), which writes it, loads the model
 * and then shows the dialog, because showing is what fills the fields. It then clicks and types,
 * and reads the file back through a second model, so that unsaved changes in the first one cannot
 * hide a missing save.
 */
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
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "tests/support/TestFiles.h"
#include "games/SettingsDlgUnit.h"
#include "games/TSettingsModel.h"
#include "tests/support/FileSizeLimit.h"

namespace {

// Answers the first modal dialog of type T that opens while it lives; any later one, or one the
// answer left open, is rejected so that a failing test cannot hang. count tells how many came.
template <typename T> class ModalAnswer final
{
public:
    // Must exist before the click that opens the dialog: a modal dialog blocks that click in its
    // own event loop, and the timer, which still fires there, is what gets the answer in.
    explicit ModalAnswer(std::function<void(T *)> answer) : m_answer(std::move(answer))
    {
        // The timer is also the context object of the connection, so the lambda and its captured
        // this go out of use together with the timer.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // With no modal widget the cast yields null and the tick does nothing; a modal widget
            // of another type is likewise left alone.
            if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
                // Counted before the answer runs, so a tick that arrives while the answer still
                // works sees 2 and rejects. A dialog the answer leaves open is met again 10 ms
                // later and also raises the count to 2, so a count of 1 tells that the answer
                // closed it.
                if (++count == 1)
                    m_answer(dialog);
                else
                    dialog->reject();
            }
        });
        m_timer.start(10);
    }
    int count = 0;

private:
    // Called for the first dialog found, from inside that dialog's event loop; what it captures by
    // reference must outlive this object.
    std::function<void(T *)> m_answer;
    QTimer m_timer;
};

// Title and text are copied out while the box is open, so that a test can compare them after it
// has closed.
struct ShownMessage
{
    QString title;
    QString text;
};

// The caller owns the returned object and must keep shown alive longer than it; the tests declare
// the list first and the smart pointer second for that reason.
ModalAnswer<QMessageBox> *answerMessages(QList<ShownMessage> &shown)
{
    return new ModalAnswer<QMessageBox>([&shown](QMessageBox *box) {
        shown.append({box->windowTitle(), box->text()});
        // Clicking OK closes the box as a user would. The box must have a standard OK button,
        // since button() returns null for one that is missing.
        box->button(QMessageBox::Ok)->click();
    });
}

} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each test row,
// with a slot named x_data supplying the rows for x. The ordinary private methods are helpers and
// are not run as tests.
class TestSettingsDlg : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<QMainWindow> m_window;
    // Owned by the main window, its parent, so it needs no deletion here and dangles once the
    // window is gone.
    QComboBox *m_gameBox = nullptr;
    std::unique_ptr<TSettingsModel> m_model;
    // Built on the model and the main window above, so it has to be destroyed before either of
    // them.
    std::unique_ptr<TSettingsDlg> m_dlg;

    // A failing QVERIFY returns from this helper and marks the test failed, but the calling test
    // carries on with its next line.
    void writeFile(const QByteArray &bytes) { QVERIFY(writeFileBytes(m_path, bytes)); }

    QByteArray readFile() const { return readFileBytes(m_path); }

    // A second model on the same ini and key files shows what a restarted program would read,
    // including whether the password can still be decrypted.
    std::unique_ptr<TSettingsModel> reloaded() const
    {
        auto model = std::make_unique<TSettingsModel>(m_path, m_dir->filePath("key/password.key"));
        model->LoadSettings();
        return model;
    }

    // Looks the widget up by object name and type, and gives null when either does not match, so
    // the names used in the tests are part of what the dialog must keep.
    template <typename T = QWidget> T *control(const char *name) const
    {
        return m_dlg->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    QTreeWidget *tree() const { return control<QTreeWidget>("TreeNT1"); }

    // Returns after the button's slot has run, including a modal dialog opened by it, which is why
    // a ModalAnswer has to be set up beforehand.
    void click(const char *button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // The index is a top-level row. The item's rectangle is in viewport coordinates, so the click
    // goes to the viewport and not to the tree, and the row has to be scrolled into view first.
    void clickNode(int index)
    {
        QTreeWidgetItem *item = tree()->topLevelItem(index);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                          tree()->visualItemRect(item).center());
    }

    // Replaces the field's content: everything is selected, so the first character typed
    // overwrites it. An empty text types nothing and leaves the old content standing. Real key
    // events are used because setText() does not count as an edit by the user.
    void typeInto(const char *name, const QString &text)
    {
        QLineEdit *field = edit(name);
        field->setFocus();
        field->selectAll();
        // Letters beyond ASCII come from an input method, as they do for a user.
        for (const QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(field, c.toLatin1());
            } else {
                // keyClick() takes a plain char and cannot carry these letters. One UTF-16 unit is
                // committed at a time, which suits the letters used here, as each of them fits in
                // one unit.
                QInputMethodEvent compose;
                compose.setCommitString(QString(c));
                QCoreApplication::sendEvent(field, &compose);
            }
        }
    }

    // A null array, as from open({}), keeps the file the test has already prepared, while an empty
    // but non-null one would overwrite it.
    void open(const QByteArray &content)
    {
        if (!content.isNull())
            writeFile(content);
        // Loading has to come before showing: the dialog takes its texts from the model when it is
        // shown.
        m_model->LoadSettings();
        // The main window goes first, so that it has its place on the screen when the dialog
        // centres itself on it.
        m_window->show();
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    QStringList nodeTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            texts.append(tree()->topLevelItem(i)->text(0));
        return texts;
    }

    // The order is name, join command, join parameters, host command, host parameters, the same as
    // in valuesOf(). The file orders them differently, with the host commands ahead of the join
    // options.
    QStringList gameFields() const
    {
        return {edit("GameNameEdit")->text(), edit("JoinCommandEdit")->text(),
                edit("JoinParamsEdit")->text(), edit("HostCommandEdit")->text(),
                edit("HostParamsEdit")->text()};
    }

    // True when all five fields are enabled. A false result tells that at least one is disabled,
    // not that all are.
    bool gameFieldsEnabled() const
    {
        for (const char *name : {"GameNameEdit", "JoinCommandEdit", "JoinParamsEdit",
                                 "HostCommandEdit", "HostParamsEdit"}) {
            if (!edit(name)->isEnabled())
                return false;
        }
        return true;
    }

    // QIcon has no comparison of its own, so icons are compared as 16 by 16 pixel images.
    static QImage imageOf(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

    // Games "G00" ... whose every value carries the game's number, so that the fields tell
    // which game they show.
    static QByteArray numberedGames(int count)
    {
        // The file keeps one section per kind of value, not per game, so the five sections grow
        // side by side and are joined at the end.
        QByteArray sections[5];
        // The sections' order in the file, and which of the game's values each holds.
        const int field[5] = {0, 1, 3, 2, 4};
        const char *headers[5] = {"[programs]\n", "[join-commands]\n", "[host-commands]\n",
                                  "[join-options]\n", "[host-options]\n"};
        for (int i = 0; i < count; ++i) {
            // The number is padded to two digits, so game 3 is "G03".
            const QStringList values =
                valuesOf(QStringLiteral("G%1").arg(i, 2, 10, QLatin1Char('0')));
            // For game 3 and section 2, field[2] is 3, which picks "/host/G03" and adds
            // "3=/host/G03" to the host commands; section 3 then takes value 2, "-j G03", for the
            // join options.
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
        // Worked out from the name alone, so the expected values of a game stay right after
        // removals have shifted its index.
        return {name, QStringLiteral("/join/") + name, QStringLiteral("-j ") + name,
                QStringLiteral("/host/") + name, QStringLiteral("-h ") + name};
    }

    // Gives -1 when the list is empty, as an invalid index has row -1.
    int topVisibleRow() const { return tree()->indexAt(QPoint(1, 1)).row(); }

    int bottomVisibleRow() const
    {
        // When the games end above the lower edge there is no item at this point, and the last
        // game is the answer. A row cut off by the edge still counts.
        const QModelIndex bottom = tree()->indexAt(QPoint(1, tree()->viewport()->height() - 1));
        return bottom.isValid() ? bottom.row() : tree()->topLevelItemCount() - 1;
    }

    // The highlighted node, the game fields and the current game are one game, the one the
    // model holds at that index, and the user can see it.
    void verifyOneGameShown() const
    {
        const QList<QTreeWidgetItem *> selected = tree()->selectedItems();
        // Also protects the first() calls below from an empty selection, as a failed QCOMPARE
        // returns at once.
        QCOMPARE(selected.size(), 1);
        QCOMPARE(tree()->currentItem(), selected.first());
        const int row = tree()->indexOfTopLevelItem(selected.first());
        QCOMPARE(m_dlg->currentGame(), row);
        // Expected values come from the node's own text, so this check needs games made by
        // numberedGames() that have not been edited.
        QCOMPARE(gameFields(), valuesOf(selected.first()->text(0)));
        QCOMPARE(m_model->gameName(row), selected.first()->text(0));
        QCOMPARE(nodeTexts(), m_model->GameNames.stringList());
        // The middle of the row has to be inside the viewport, so a row slightly cut off at an
        // edge still passes.
        QVERIFY(
            tree()->viewport()->rect().contains(tree()->visualItemRect(selected.first()).center()));
    }

    // Clicks "-" and checks that it took exactly the highlighted game, from the model and
    // from the file.
    void removeHighlighted()
    {
        // A game has to be selected already: value(0) gives a null pointer for an empty selection.
        const QString highlighted = tree()->selectedItems().value(0)->text(0);
        QStringList expected = m_model->GameNames.stringList();
        // removeOne() drops the first match by name, which is the right game because
        // numberedGames() gives no name twice.
        expected.removeOne(highlighted);
        click("Button4");
        QCOMPARE(m_model->GameNames.stringList(), expected);
        // No Apply came in between, so this shows that "-" saves by itself.
        QCOMPARE(reloaded()->GameNames.stringList(), expected);
        verifyOneGameShown();
    }

    static const QByteArray threeGames;

private Q_SLOTS:
    void initTestCase()
    {
        // Sends the standard paths to Qt's test locations, away from the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        // Qt's own dialogs are made of widgets, so activeModalWidget() can find them and the file
        // dialog's inner fields can be reached by name; the platform's native ones offer neither.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("tarnbytool.ini"));
        // The key has a folder of its own beside the ini file, so a test can delete the key and
        // leave the settings in place.
        m_model = std::make_unique<TSettingsModel>(m_path, m_dir->filePath("key/password.key"));
        m_window = std::make_unique<QMainWindow>();
        m_window->setGeometry(100, 100, 492, 411);
        // The call is made for its effect: it creates the status bar, and without one the main
        // window has nowhere to show a status tip.
        m_window->statusBar();
        m_gameBox = new QComboBox(m_window.get());
        // The box uses the model's own name list, so the tests can see through it that changes
        // reach the main window without a further step.
        m_gameBox->setModel(&m_model->GameNames);
        m_window->setCentralWidget(m_gameBox);
        m_dlg = std::make_unique<TSettingsDlg>(*m_model, m_window.get());
    }

    void cleanup()
    {
        // The order matters: the dialog refers to the window and the model, and the window's box
        // refers to the model's name list, so users go before what they use. The folder goes last,
        // once nothing has its files in hand.
        m_dlg.reset();
        m_window.reset();
        m_model.reset();
        m_dir.reset();
    }

    // The text column holds what the widgets carry before the first showing. It is empty for those
    // without a text, such as the tree.
    void formLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Bevel1") << "Bevel1" << QRect(0, 0, 443, 105) << "";
        QTest::newRow("TreeNT1") << "TreeNT1" << QRect(0, 4, 149, 93) << "";
        QTest::newRow("GameNameEdit") << "GameNameEdit" << QRect(160, 8, 121, 21) << "Game Name";
        QTest::newRow("JoinCommandEdit")
            << "JoinCommandEdit" << QRect(160, 40, 121, 21) << "Join Command";
        QTest::newRow("JoinParamsEdit")
            << "JoinParamsEdit" << QRect(316, 40, 121, 21) << "Join Parameters";
        QTest::newRow("HostCommandEdit")
            << "HostCommandEdit" << QRect(160, 72, 121, 21) << "Host Command";
        QTest::newRow("Button1") << "Button1" << QRect(284, 40, 21, 21) << "...";
        QTest::newRow("Button2") << "Button2" << QRect(284, 72, 21, 21) << "...";
        QTest::newRow("HostParamsEdit")
            << "HostParamsEdit" << QRect(316, 72, 121, 21) << "Host Parameters";
        QTest::newRow("OkBtn") << "OkBtn" << QRect(204, 144, 75, 25) << "OK";
        QTest::newRow("CancelBtn") << "CancelBtn" << QRect(284, 144, 75, 25) << "Cancel";
        QTest::newRow("ApplyBtn") << "ApplyBtn" << QRect(364, 144, 75, 25) << "Apply";
        QTest::newRow("Label1") << "Label1" << QRect(8, 116, 99, 13) << "Basestation Address:";
        QTest::newRow("AddressEdit") << "AddressEdit" << QRect(116, 112, 121, 21) << "Address";
        QTest::newRow("Label2") << "Label2" << QRect(260, 116, 46, 13) << "Password";
        QTest::newRow("PasswordEdit") << "PasswordEdit" << QRect(316, 112, 121, 21) << "Password";
        QTest::newRow("Button3") << "Button3" << QRect(284, 8, 21, 21) << "+";
        QTest::newRow("Button4") << "Button4" << QRect(308, 8, 21, 21) << "-";
    }

    // Checked before the first showing, which replaces the edits' texts.
    void formLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto *widget = m_dlg->findChild<QWidget *>(name);
        QVERIFY(widget);
        // A label's size depends on the font at hand, so only its position is fixed; its width
        // merely has to be enough for the text.
        if (qobject_cast<QLabel *>(widget)) {
            QCOMPARE(widget->pos(), geometry.topLeft());
            QVERIFY(widget->width() >= widget->sizeHint().width());
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        // Widgets without a "text" property give an invalid variant, which is compared as an empty
        // string.
        const QVariant shown = widget->property("text");
        QCOMPARE(shown.isValid() ? shown.toString() : QString(), text);
        // The help texts go to the main window's status bar, so a tool tip would be a second,
        // unwanted one.
        QCOMPARE(widget->toolTip(), QString());
    }

    void windowBasics()
    {
        QCOMPARE(m_dlg->objectName(), QStringLiteral("SettingsDlg"));
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("SettingsDlg"));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog, which the
        // fixed widget positions depend on.
        QCOMPARE(m_dlg->minimumSize(), QSize(443, 172));
        QCOMPARE(m_dlg->maximumSize(), QSize(443, 172));
        QVERIFY(!(m_dlg->windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(m_dlg->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(control<QPushButton>("ApplyBtn")->isEnabled());

        open(threeGames);
        QCOMPARE(m_dlg->focusWidget(), tree());
        // The dialog must be centred on the main window, with a little slack for rounding and
        // frames: an offset of 2 and 2 sums to 4 and passes, 3 and 2 does not.
        const QPoint offset = m_dlg->frameGeometry().center() - m_window->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QString::number(offset.x())));
    }

    void tabOrder()
    {
        const QStringList expected = {
            "TreeNT1",  "GameNameEdit", "JoinCommandEdit", "JoinParamsEdit", "HostCommandEdit",
            "Button1",  "Button2",      "HostParamsEdit",  "OkBtn",          "CancelBtn",
            "ApplyBtn", "AddressEdit",  "PasswordEdit",    "Button3",        "Button4"};
        QStringList order;
        QWidget *widget = tree();
        // The focus chain is a ring that also runs through labels and inner widgets, so names that
        // are not expected are skipped. The walk starts at the tree and ends on coming back to it,
        // hence the test at the bottom of the loop.
        do {
            if (expected.contains(widget->objectName()))
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != tree());
        QCOMPARE(order, expected);
    }

    void statusTipsReachTheMainWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("join parameters") << "JoinParamsEdit"
                                         << "Use %1 to insert selected persons IP address.";
        QTest::newRow("host parameters") << "HostParamsEdit"
                                         << "Use %1 to insert selected persons IP address.";
        QTest::newRow("plus") << "Button3"
                              << "Add New Game";
        QTest::newRow("minus") << "Button4"
                               << "Remove Selected Game";
    }

    void statusTipsReachTheMainWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        open(threeGames);
        auto *widget = m_dlg->findChild<QWidget *>(name);
        // A widget sends its status tip when it gets an enter event and an empty tip when it gets
        // a leave event. Sending both by hand makes the test independent of the real mouse
        // pointer.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(widget, &enter);
        QCOMPARE(m_window->statusBar()->currentMessage(), tip);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
        // The empty tip has to arrive too, or the old text would stay in the status bar.
        QCOMPARE(m_window->statusBar()->currentMessage(), QString());
        QCOMPARE(widget->toolTip(), QString());
    }

    void noGame()
    {
        open("[host]\naddress=10.1.1.1\n");
        QCOMPARE(tree()->topLevelItemCount(), 0);
        QCOMPARE(m_dlg->currentGame(), -1);
        QCOMPARE(edit("AddressEdit")->text(), QStringLiteral("10.1.1.1"));
        // QStringList(5) is a list of five empty strings, one per field.
        QCOMPARE(gameFields(), QStringList(5));
        QVERIFY(!gameFieldsEnabled());
        QVERIFY(!control<QPushButton>("Button1")->isEnabled());

        QList<ShownMessage> shown;
        // Stands by in case a message box opens after all; the list has to be empty at the end, so
        // neither "-" nor Apply may complain about the missing game.
        std::unique_ptr<ModalAnswer<QMessageBox>> answer(answerMessages(shown));
        click("Button4");
        // With nothing to remove, "-" must not even rewrite the file, which would have added a
        // password line.
        QCOMPARE(readFile(), QByteArray("[host]\naddress=10.1.1.1\n"));

        // The address and password do not belong to a game, so they can be edited and saved with
        // an empty list.
        typeInto("AddressEdit", QStringLiteral("basestation.lan"));
        typeInto("PasswordEdit", QStringLiteral("hunter2"));
        click("ApplyBtn");
        QVERIFY(shown.isEmpty());
        QCOMPARE(m_model->BasestationAddress, QStringLiteral("basestation.lan"));
        QCOMPARE(m_model->BasestationPassword, QStringLiteral("hunter2"));
        // The password must not be readable in the file, yet the second model below gets it back
        // with the key.
        QVERIFY(!readFile().contains("hunter2"));
        auto again = reloaded();
        QCOMPARE(again->BasestationAddress, QStringLiteral("basestation.lan"));
        QCOMPARE(again->BasestationPassword, QStringLiteral("hunter2"));
        QCOMPARE(again->gameCount(), 0);
    }

    // Names need not be unique: two new games with the same name are separate entries, told apart
    // by index, and the newest one is selected.
    void plusTwice()
    {
        open("[host]\naddress=h\n");
        click("Button3");
        click("Button3");
        QCOMPARE(nodeTexts(), QStringList({"NewCommand", "NewCommand"}));
        QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem *>{tree()->topLevelItem(1)});
        QCOMPARE(m_dlg->currentGame(), 1);
        QVERIFY(gameFieldsEnabled());
        QCOMPARE(gameFields(), QStringList({"NewCommand", "", "", "", ""}));
        QCOMPARE(m_model->GameNames.stringList(), QStringList({"NewCommand", "NewCommand"}));
        // The command list grows along with the names, so that one index is valid in both.
        QCOMPARE(m_model->JoinCommands, QStringList({"", ""}));
        QCOMPARE(m_gameBox->count(), 2);
        // "+" changes the model and the list, but the file stays as it was until something saves.
        QCOMPARE(readFile(), QByteArray("[host]\naddress=h\n"));

        const QImage generic = imageOf(m_dlg->ExtractGameIcon(QString()));
        // Two null images would compare equal, so the comparisons below mean something only if
        // this one is real.
        QVERIFY(!generic.isNull());
        QCOMPARE(imageOf(tree()->topLevelItem(0)->icon(0)), generic);
        QCOMPARE(imageOf(tree()->topLevelItem(1)->icon(0)), generic);
    }

    // The words in capitals stand for paths that are not known yet: the rows are made before
    // init() creates the temporary folder, so commandIcon() fills them in.
    void commandIcon_data()
    {
        QTest::addColumn<QString>("command"); // GAME, SPACED, TEXT, SCRIPT, DIR: files made below
        QTest::addColumn<bool>("warns");
        QTest::newRow("executable file") << "GAME" << false;
        QTest::newRow("path with blanks, as the chooser gives it") << "SPACED" << false;
        QTest::newRow("executable with arguments") << "GAME -x" << false;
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
        // A QVERIFY that fails in here leaves the lambda and not the test, though the test is
        // still marked as failed.
        const auto makeFile = [&](const QString &name, bool executable) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // The execute bit is the sole difference between the files that can run and those that
            // cannot; their content is the same.
            if (executable)
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        };
        makeFile(QStringLiteral("game"), true);
        makeFile(QStringLiteral("my games/run the game"), true);
        makeFile(QStringLiteral("notes.txt"), false);
        makeFile(QStringLiteral("script.sh"), false);
        // The matching is case-sensitive, so "game" and "my games" in a path already put in are
        // not replaced again.
        command.replace(QStringLiteral("GAME"), dir.filePath(QStringLiteral("game")))
            .replace(QStringLiteral("SPACED"),
                     dir.filePath(QStringLiteral("my games/run the game")))
            .replace(QStringLiteral("TEXT"), dir.filePath(QStringLiteral("notes.txt")))
            .replace(QStringLiteral("SCRIPT"), dir.filePath(QStringLiteral("script.sh")))
            .replace(QStringLiteral("DIR"), dir.filePath(QStringLiteral("my games")));

        // Game 0 has a command that cannot run and game 1 one that can; their icons are the
        // yardsticks for game 2, which holds the command under test.
        writeFile("[programs]\n0=Broken\n1=Working\n2=Tested\n[join-commands]\n0=/no/such/x\n1=" +
                  dir.filePath(QStringLiteral("game")).toUtf8() + "\n2=" + command.toUtf8() + "\n");
        open({});
        const QImage warning = imageOf(tree()->topLevelItem(0)->icon(0));
        const QImage working = imageOf(tree()->topLevelItem(1)->icon(0));
        QVERIFY(!warning.isNull());
        QVERIFY(warning != working);
        // The warning also has to differ from the generic icon of a game without a command, or an
        // empty command would look like a broken one.
        QVERIFY(warning != imageOf(m_dlg->ExtractGameIcon(QString())));
        // Compares two truth values: for rows that do not warn, it is enough that the icon is not
        // the warning, whichever it is.
        QCOMPARE(imageOf(tree()->topLevelItem(2)->icon(0)) == warning, warns);

        // The icon follows the command as it is applied.
        clickNode(1);
        typeInto("JoinCommandEdit", QStringLiteral("/no/such/game"));
        click("ApplyBtn");
        QCOMPARE(imageOf(tree()->topLevelItem(1)->icon(0)), warning);
    }

    // scrolledTo is a fraction of the scroll bar's range. The cases cover a scrolled list because
    // there the row on the screen and the row in the model differ.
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

    void minusRemovesTheHighlightedGame()
    {
        QFETCH(double, scrolledTo);
        QFETCH(int, pick);
        open(numberedGames(12));
        QScrollBar *scroll = tree()->verticalScrollBar();
        QVERIFY2(scroll->maximum() >= 4, "the games must not fit the list");
        // A position between two steps is rounded: with a maximum of 7, a half gives 3.5 and so 4.
        scroll->setValue(qRound(scroll->maximum() * scrolledTo));
        // A negative pick counts back from the bottom: if the last visible row is 11, -1 gives 11
        // + 1 - 1 = 11 and -2 gives 10.
        const int row = pick >= 0 ? topVisibleRow() + pick : bottomVisibleRow() + 1 + pick;
        clickNode(row);
        QCOMPARE(m_dlg->currentGame(), row);
        verifyOneGameShown();

        removeHighlighted();
        // The next "-" takes the game now highlighted, and Apply writes into that game.
        removeHighlighted();
        // Noted before Apply, so that the file can be checked against the game that was
        // highlighted when the typing began.
        const int current = m_dlg->currentGame();
        const QString name = m_model->gameName(current);
        typeInto("HostParamsEdit", QStringLiteral("-changed"));
        click("ApplyBtn");
        auto again = reloaded();
        QCOMPARE(again->GameNames.stringList(), m_model->GameNames.stringList());
        // Goes through the whole file, not just the edited game, so a value written under a wrong
        // index shows up as a mismatch in some other game.
        for (int i = 0; i < again->gameCount(); ++i) {
            QStringList expected = valuesOf(again->gameName(i));
            // Index 4 is the host parameters, the one field typed into.
            if (i == current)
                expected[4] = QStringLiteral("-changed");
            QCOMPARE(QStringList({again->gameName(i), again->JoinCommands.at(i),
                                  again->JoinOptions.at(i), again->HostCommands.at(i),
                                  again->HostOptions.at(i)}),
                     expected);
        }
        QCOMPARE(again->gameName(current), name);
    }

    void removingTheFirstGameShowsTheNewFirst()
    {
        open(threeGames);
        click("Button4");
        QCOMPARE(nodeTexts(), QStringList({"B", "C"}));
        QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem *>{tree()->topLevelItem(0)});
        QCOMPARE(m_dlg->currentGame(), 0);
        QCOMPARE(gameFields(), QStringList({"B", "b.sh", "-jb", "hb.sh", "-hb"}));
        QCOMPARE(m_gameBox->count(), 2);

        const QByteArray afterRemoval = readFile();
        // The games left are renumbered from 0, in the commands as in the names: B moves from 1 to
        // 0 and C from 2 to 1.
        QVERIFY(afterRemoval.contains("[programs]\n0=B\n1=C\n[join-commands]\n0=b.sh\n1=c.sh\n"));
        // The fields went from A's values to B's, which counts as a change, so the button can be
        // pressed although nothing is left to save.
        QVERIFY(control<QPushButton>("ApplyBtn")->isEnabled());
        click("ApplyBtn");
        // The removal had already saved everything, so Apply has to write the very same bytes.
        QCOMPARE(readFile(), afterRemoval);
    }

    void removingTheOnlyGameKeepsHost()
    {
        open("[host]\naddress=h\n[programs]\n0=A\n[join-commands]\n0=a\n[host-commands]\n0=b\n"
             "[join-options]\n0=c\n[host-options]\n0=d\n");
        click("Button4");
        QCOMPARE(tree()->topLevelItemCount(), 0);
        QCOMPARE(m_dlg->currentGame(), -1);
        QCOMPARE(gameFields(), QStringList(5));
        QVERIFY(!gameFieldsEnabled());
        // The section headers stay even with no entries under them, and the save adds a password
        // line that the opened file did not have.
        QCOMPARE(readFile(),
                 QByteArray("[host]\naddress=h\npassword=\n[programs]\n[join-commands]\n"
                            "[host-commands]\n[join-options]\n[host-options]\n"));
    }

    void applyThenCancelKeepsTheAppliedValues()
    {
        open(threeGames);
        clickNode(1);
        QCOMPARE(gameFields().first(), QStringLiteral("B"));
        typeInto("GameNameEdit", QStringLiteral("Renamed"));
        typeInto("HostParamsEdit", QStringLiteral("-new"));
        click("ApplyBtn");
        QCOMPARE(tree()->topLevelItem(1)->text(0), QStringLiteral("Renamed"));
        // Cancel drops what was not applied; it does not take back an earlier Apply, neither in
        // the model nor in the file.
        click("CancelBtn");
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));

        QCOMPARE(m_model->gameName(1), QStringLiteral("Renamed"));
        QCOMPARE(m_gameBox->itemText(1), QStringLiteral("Renamed"));
        auto again = reloaded();
        QCOMPARE(again->GameNames.stringList(), QStringList({"A", "Renamed", "C"}));
        QCOMPARE(again->HostOptions, QStringList({"-ha", "-new", "-hc"}));
    }

    void plusThenCancelLeavesTheFileAlone()
    {
        open(threeGames);
        click("Button3");
        QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
        // The added game outlives the cancelled dialog in memory, so the box has four entries
        // while the file still has three.
        QCOMPARE(m_gameBox->count(), 4);
        QCOMPARE(m_gameBox->itemText(3), QStringLiteral("NewCommand"));
        QCOMPARE(readFile(), threeGames);
    }

    void okAppliesAndCloses()
    {
        open(threeGames);
        // The first game is the current one after opening, so the text goes into index 0.
        typeInto("JoinCommandEdit", QStringLiteral("/opt/a/run"));
        click("OkBtn");
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
        QCOMPARE(reloaded()->JoinCommands.first(), QStringLiteral("/opt/a/run"));
    }

    void applyButtonState()
    {
        QVERIFY(control<QPushButton>("ApplyBtn")->isEnabled());
        open(threeGames);
        click("ApplyBtn");
        QVERIFY(!control<QPushButton>("ApplyBtn")->isEnabled());

        // A new showing that loads the same texts leaves it disabled.
        m_dlg->hide();
        m_dlg->show();
        QVERIFY(!control<QPushButton>("ApplyBtn")->isEnabled());

        // Typed without selecting first, so the old value stays and gains a letter; one changed
        // character is enough to enable the button.
        QTest::keyClicks(edit("HostParamsEdit"), QStringLiteral("x"));
        QVERIFY(control<QPushButton>("ApplyBtn")->isEnabled());
        click("ApplyBtn");
        QVERIFY(!control<QPushButton>("ApplyBtn")->isEnabled());

        // Loading another game's different values counts as a change.
        clickNode(2);
        QCOMPARE(gameFields().first(), QStringLiteral("C"));
        QVERIFY(control<QPushButton>("ApplyBtn")->isEnabled());
    }

    void keyboardMoveLoadsTheFields()
    {
        open(threeGames);
        // The move starts from the first game, selected on opening. No mouse is involved, so the
        // fields have to follow the current row and not a click.
        QTest::keyClick(tree(), Qt::Key_Down);
        QCOMPARE(m_dlg->currentGame(), 1);
        QCOMPARE(gameFields(), QStringList({"B", "b.sh", "-jb", "hb.sh", "-hb"}));
        QTest::keyClick(tree(), Qt::Key_End);
        QCOMPARE(m_dlg->currentGame(), 2);
        QCOMPARE(gameFields().first(), QStringLiteral("C"));
    }

    void passwordIsMasked()
    {
        // Set straight in the model, without a file or open(), which shows that the dialog reads
        // the model when it is shown.
        m_model->BasestationPassword = QStringLiteral("hunter2");
        m_window->show();
        m_dlg->show();
        QLineEdit *password = edit("PasswordEdit");
        QCOMPARE(password->text(), QStringLiteral("hunter2"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->displayText().contains(QLatin1Char('h')));
        // One mask character for each of the seven in the password.
        QCOMPARE(password->displayText().size(), 7);
    }

    void unreadablePasswordIsKept_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Apply") << "ApplyBtn";
        QTest::newRow("OK") << "OkBtn";
        QTest::newRow("minus") << "Button4";
    }

    // The key is gone for a while: the dialog shows no password, and no save may wipe it.
    void unreadablePasswordIsKept()
    {
        QFETCH(QString, action);
        // The first save stores a real password together with its key, and a game is added so that
        // "-" has something to remove.
        m_model->BasestationPassword = QStringLiteral("hunter2");
        m_model->appendGame(QStringLiteral("G"));
        m_model->SaveSettings();
        const QByteArray stored = readFile();
        QVERIFY(QFile::remove(m_dir->filePath("key/password.key")));

        // Loads again from the file now that the key is missing, which replaces the password still
        // held in memory.
        open({});
        QCOMPARE(edit("PasswordEdit")->text(), QString());
        // Changes that have nothing to do with the password, so that the action has something else
        // to save.
        typeInto("AddressEdit", QStringLiteral("elsewhere"));
        typeInto("JoinCommandEdit", QStringLiteral("/opt/g"));
        click(action.toLatin1().constData());
        const QByteArray saved = readFile();
        // Proves that a save took place; without it the comparison below would also pass if the
        // file had not been touched.
        QVERIFY(saved != stored);
        // Cuts out the text from "password=" up to the line's end, so the stored form is compared
        // byte for byte without being decrypted.
        const auto passwordLine = [](const QByteArray &file) {
            const qsizetype start = file.indexOf("password=");
            return file.mid(start, file.indexOf('\n', start) - start);
        };
        QCOMPARE(passwordLine(saved), passwordLine(stored));
    }

    void typedPasswordReplacesAnUnreadableOne()
    {
        m_model->BasestationPassword = QStringLiteral("hunter2");
        m_model->SaveSettings();
        QVERIFY(QFile::remove(m_dir->filePath("key/password.key")));
        open({});
        // Typing is what tells a new password from the empty field shown for an unreadable one;
        // the new one has to be saved.
        typeInto("PasswordEdit", QStringLiteral("fresh"));
        click("ApplyBtn");
        QVERIFY(!readFile().contains("fresh"));
        // The old key was deleted, so the save must have left a key with which the new password
        // can be read.
        QCOMPARE(reloaded()->BasestationPassword, QStringLiteral("fresh"));
    }

    void enterKey_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("state"); // open, accepted or rejected
        // The names in the file and the number of games in the model are separate columns because
        // "+" changes the model alone: the file still has three games while the model has four.
        QTest::addColumn<QStringList>("namesInFile");
        QTest::addColumn<bool>("typedIsSaved");
        QTest::addColumn<int>("games");
        const QStringList abc = {"A", "B", "C"};
        QTest::newRow("Enter on Cancel")
            << "CancelBtn" << int(Qt::Key_Return) << "rejected" << abc << false << 3;
        QTest::newRow("keypad Enter on Cancel")
            << "CancelBtn" << int(Qt::Key_Enter) << "rejected" << abc << false << 3;
        QTest::newRow("Enter on OK")
            << "OkBtn" << int(Qt::Key_Return) << "accepted" << abc << true << 3;
        QTest::newRow("Enter on Apply")
            << "ApplyBtn" << int(Qt::Key_Return) << "open" << abc << true << 3;
        QTest::newRow("Enter on +")
            << "Button3" << int(Qt::Key_Return) << "open" << abc << false << 4;
        // The typed text belonged to game A, which is removed, so it must not turn up among the
        // games left.
        QTest::newRow("Enter on -")
            << "Button4" << int(Qt::Key_Return) << "open" << QStringList({"B", "C"}) << false << 2;
        // No button is the dialog's default: Enter in a field or the list closes nothing.
        QTest::newRow("Enter in a field")
            << "HostParamsEdit" << int(Qt::Key_Return) << "open" << abc << false << 3;
        QTest::newRow("Enter in the list")
            << "TreeNT1" << int(Qt::Key_Return) << "open" << abc << false << 3;
    }

    void enterKey()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, state);
        QFETCH(QStringList, namesInFile);
        QFETCH(bool, typedIsSaved);
        QFETCH(int, games);
        open(threeGames);
        // Leaves an unsaved change in the first game, which tells a key press that saves from one
        // that does not.
        typeInto("HostParamsEdit", QStringLiteral("-typed"));
        auto *widget = m_dlg->findChild<QWidget *>(focus);
        widget->setFocus();
        // Makes sure the widget took the focus, as a key press tried elsewhere would prove
        // nothing.
        QCOMPARE(QApplication::focusWidget(), widget);
        // The Enter key of the keypad arrives with the keypad modifier, so it is sent in the same
        // way here.
        QTest::keyClick(widget, Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

        QCOMPARE(m_dlg->isVisible(), state == QLatin1String("open"));
        // The result says something only once the dialog has closed.
        if (state != QLatin1String("open")) {
            QCOMPARE(m_dlg->result(), state == QLatin1String("accepted") ? int(QDialog::Accepted)
                                                                         : int(QDialog::Rejected));
        }
        auto again = reloaded();
        QCOMPARE(again->GameNames.stringList(), namesInFile);
        QCOMPARE(again->HostOptions.contains(QStringLiteral("-typed")), typedIsSaved);
        QCOMPARE(m_model->gameCount(), games);
    }

    void gameFieldsSayWhatTheyHold()
    {
        // The game has a name but no commands or options; the missing sections are read as empty
        // values.
        open("[host]\naddress=h\n[programs]\n0=G\n");
        QCOMPARE(
            QStringList({edit("JoinCommandEdit")->placeholderText(),
                         edit("JoinParamsEdit")->placeholderText(),
                         edit("HostCommandEdit")->placeholderText(),
                         edit("HostParamsEdit")->placeholderText()}),
            QStringList({"Join command", "Join parameters", "Host command", "Host parameters"}));
        // An empty field shows its placeholder; one with a value shows the value.
        QCOMPARE(edit("JoinCommandEdit")->text(), QString());
        QCOMPARE(edit("GameNameEdit")->text(), QStringLiteral("G"));
    }

    void unwritableSettingsFile_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Apply") << "ApplyBtn";
        QTest::newRow("OK") << "OkBtn";
        QTest::newRow("minus") << "Button4";
    }

    void unwritableSettingsFile()
    {
        QFETCH(QString, action);
        open(threeGames);
        typeInto("GameNameEdit", QStringLiteral("A much longer name than before"));
        QList<ShownMessage> shown;
        {
            std::unique_ptr<ModalAnswer<QMessageBox>> answer(answerMessages(shown));
            // Saving is expected to fail while this object lives. The inner block ends it, and the
            // message answer, before the checks run.
            const FileSizeLimit limit(16);
            click(action.toLatin1().constData());
        }
        // One failed save gives one message, not one for each value or section.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().title, QStringLiteral("TarnbyTool"));
        QCOMPARE(shown.first().text, QStringLiteral("Unable to write to ") + m_path);
        // The failed save must leave the old file whole, not cut short.
        QCOMPARE(readFile(), threeGames);

        if (action == QLatin1String("Button4")) {
            QVERIFY(m_dlg->isVisible());
            // The removal holds in the list and the model although it could not be saved.
            QCOMPARE(nodeTexts(), QStringList({"B", "C"}));
            QCOMPARE(m_model->GameNames.stringList(), QStringList({"B", "C"}));
        } else {
            // The new name likewise stays in the model, and OK still closes the dialog as
            // accepted.
            QCOMPARE(m_model->gameName(0), QStringLiteral("A much longer name than before"));
            QVERIFY(!control<QPushButton>("ApplyBtn")->isEnabled());
            QCOMPARE(m_dlg->isVisible(), action == QLatin1String("ApplyBtn"));
            if (action == QLatin1String("OkBtn"))
                QCOMPARE(m_dlg->result(), int(QDialog::Accepted));
        }
    }

    void chooseFile_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("choose");
        QTest::newRow("join command chosen") << "Button1"
                                             << "JoinCommandEdit" << true;
        QTest::newRow("host command chosen") << "Button2"
                                             << "HostCommandEdit" << true;
        QTest::newRow("cancelled") << "Button1"
                                   << "JoinCommandEdit" << false;
    }

    void chooseFile()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(bool, choose);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("my games")));
        // The blanks in the folder and file names check that the path reaches the field unchanged,
        // without quotes or cuts.
        const QString game = m_dir->filePath(QStringLiteral("my games/run the game.sh"));
        QFile file(game);
        // The file has to exist, as the dialog accepts existing files only.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        open(threeGames);
        const QString before = m_dlg->findChild<QLineEdit *>(field)->text();

        QString title;
        QString startFolder;
        // Takes its notes while the dialog is open. The locals are captured by reference and
        // declared before the answer, so they outlive it.
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            startFolder = dialog->directory().absolutePath();
            if (choose) {
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(game);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        click(button.toLatin1().constData());
        QCOMPARE(answer.count, 1);
        QCOMPARE(title, QStringLiteral("Select File"));
        QCOMPARE(startFolder, QCoreApplication::applicationDirPath());
        QCOMPARE(m_dlg->findChild<QLineEdit *>(field)->text(), choose ? game : before);

        auto *dialog = m_dlg->findChild<QFileDialog *>(QStringLiteral("OpenDialog1"));
        // Choosing a file in another folder must not move the starting point for the next time.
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
        const auto makeFile = [&](const QString &name, bool executable) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            if (executable)
                QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        };
        // The files are empty, so content cannot decide. "game" has no extension and can be told
        // by its execute bit; start.sh and setup.exe lack that bit and can be told by their names;
        // data and readme.txt have neither mark.
        makeFile(QStringLiteral("game"), true);
        makeFile(QStringLiteral("tool.py"), true);
        makeFile(QStringLiteral("start.sh"), false);
        makeFile(QStringLiteral("setup.exe"), false);
        makeFile(QStringLiteral("data"), false);
        makeFile(QStringLiteral("readme.txt"), false);
        open(threeGames);
        // This first opening is dismissed at once; it serves to get the dialog set up by the
        // button itself.
        ModalAnswer<QFileDialog> answer([](QFileDialog *dialog) { dialog->reject(); });
        click("Button1");
        QCOMPARE(answer.count, 1);

        // The dialog stays for the next "...": look into it as the user would see it.
        auto *dialog = m_dlg->findChild<QFileDialog *>(QStringLiteral("OpenDialog1"));
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        // show() returns at once, unlike the modal opening, so the test can go on to work with the
        // dialog.
        dialog->show();
        // These are the object names Qt gives the parts of its own file dialog, another reason for
        // turning native dialogs off.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(types && list);
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->itemText(0), QStringLiteral("Programs and Scripts"));
        QCOMPARE(types->itemText(1), QStringLiteral("All Files"));
        QCOMPARE(types->currentIndex(), 0);
        // Reads the rows that the view's model offers under the shown folder, so a filtered file
        // is missing here too. Sorting makes the result independent of the view's order.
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
        QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), 1);
        QTRY_COMPARE(shown(), QStringList({"data", "game", "readme.txt", "setup.exe", "start.sh",
                                           "sub", "tool.py"}));
        QTest::keyClick(types, Qt::Key_Up);
        QTRY_COMPARE(shown(), programs);
        dialog->reject();
    }

    void typedTextIsSavedAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("readBack");
        // Characters that have a meaning in an ini file or in a command, to show that they are
        // stored as plain text.
        const QString odd = QStringLiteral("a=b;c [host] \"q\" 'r' %1");
        const QString letters = QString::fromUtf8("J\xC3\xA4ger \xC3\xB8 \xE6\x97\xA5\xE6\x9C\xAC");
        QTest::newRow("name with = ; [ ] quotes") << "GameNameEdit" << odd << odd;
        QTest::newRow("command, non-ASCII") << "JoinCommandEdit" << letters << letters;
        // Options lose the blanks at their ends on the way through the file, which is why this row
        // reads back something else than was typed.
        QTest::newRow("options, blanks at the ends") << "JoinParamsEdit"
                                                     << "  -x  "
                                                     << "-x";
        QTest::newRow("address with a section") << "AddressEdit"
                                                << "[programs]"
                                                << "[programs]";
        // The password keeps its blanks, since there they are part of the secret.
        QTest::newRow("password, anything") << "PasswordEdit"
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
        QCOMPARE(m_dlg->findChild<QLineEdit *>(field)->text(), typed);
        click("ApplyBtn");

        auto again = reloaded();
        // Lists the values in the order of the field names below, so that one index serves both
        // lists.
        const QStringList values = {again->gameName(0),        again->JoinCommands.at(0),
                                    again->JoinOptions.at(0),  again->HostCommands.at(0),
                                    again->HostOptions.at(0),  again->BasestationAddress,
                                    again->BasestationPassword};
        const QStringList fields = {"GameNameEdit",    "JoinCommandEdit", "JoinParamsEdit",
                                    "HostCommandEdit", "HostParamsEdit",  "AddressEdit",
                                    "PasswordEdit"};
        // What threeGames holds for game A and the host. One entry is replaced, such as index 5
        // for AddressEdit, so a value that strays into another field is caught as well.
        QStringList expected = {"A", "a.sh", "-ja", "ha.sh", "-ha", "127.0.0.1", ""};
        expected[fields.indexOf(field)] = readBack;
        QCOMPARE(values, expected);
        QCOMPARE(again->GameNames.stringList().mid(1), QStringList({"B", "C"}));
    }

    // A field holds whatever the file holds: Apply writes it back whole.
    void longValuesSurviveApply()
    {
        QStringList values;
        QByteArray content = "[host]\n";
        const char *keys[7] = {"address",       "password",     "programs",    "join-commands",
                               "host-commands", "join-options", "host-options"};
        for (int i = 0; i < 7; ++i) {
            // QLineEdit holds 32767 characters by default, so even the shortest value, 32768 long,
            // would be cut without a larger limit. Letter and length differ from value to value,
            // so mixed-up fields are noticed.
            values.append(QString(32768 + i, QLatin1Char('a' + char(i))));
            // The first two are keys inside [host]; the others are sections with one entry, so i =
            // 2 gives "[programs]", then "0=" and the letter c 32770 times.
            if (i >= 2)
                content += '[' + QByteArray(keys[i]) + "]\n0";
            else
                content += keys[i];
            content += '=' + values.last().toLatin1() + '\n';
        }
        // Without the main window: painting its game box with such a name takes seconds.
        writeFile(content);
        m_model->LoadSettings();
        m_dlg->show();
        QCOMPARE(edit("AddressEdit")->text(), values.at(0));
        QCOMPARE(edit("PasswordEdit")->text(), values.at(1));
        // Values 5 and 4 swap places because the fields show the join parameters before the host
        // command.
        QCOMPARE(gameFields(), QStringList({values.at(2), values.at(3), values.at(5), values.at(4),
                                            values.at(6)}));
        click("ApplyBtn");

        auto again = reloaded();
        QCOMPARE(
            QStringList({again->BasestationAddress, again->BasestationPassword, again->gameName(0),
                         again->JoinCommands.value(0), again->HostCommands.value(0),
                         again->JoinOptions.value(0), again->HostOptions.value(0)}),
            values);

        // Typed or pasted, a long value goes in whole as well.
        QLineEdit *name = edit("GameNameEdit");
        name->setFocus();
        name->selectAll();
        QGuiApplication::clipboard()->setText(QString(70000, QLatin1Char('z')));
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        // One key after the paste shows that the field still takes input: the name ends up 70001
        // characters long.
        QTest::keyClick(name, Qt::Key_Y);
        click("ApplyBtn");
        QCOMPARE(reloaded()->gameName(0), QString(70000, QLatin1Char('z')) + QLatin1Char('y'));
    }

    void pastedLineBreakStaysInItsKey()
    {
        open(threeGames);
        QLineEdit *name = edit("GameNameEdit");
        name->setFocus();
        name->selectAll();
        // Written out as it is, this text would open a second [host] section and change the
        // address.
        QGuiApplication::clipboard()->setText(QStringLiteral("one\n[host]\naddress=evil"));
        QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(name->text(), QStringLiteral("one\n[host]\naddress=evil"));
        click("ApplyBtn");

        auto again = reloaded();
        // The pasted header did not split the file: the games are complete and the address is the
        // old one.
        QCOMPARE(again->gameCount(), 3);
        QCOMPARE(again->BasestationAddress, QStringLiteral("127.0.0.1"));
        // A value is one line: the line breaks come back as blanks.
        QCOMPARE(again->gameName(0), QStringLiteral("one [host] address=evil"));
        QCOMPARE(again->JoinCommands.first(), QStringLiteral("a.sh"));
    }
};

// Each game's values carry its own letter, such as b.sh, -jb, hb.sh and -hb for B, so a value from
// a wrong game or section stands out. Tests compare the file with these bytes, so a change here
// also changes what they expect.
const QByteArray TestSettingsDlg::threeGames = "[host]\n"
                                               "address=127.0.0.1\n"
                                               "password=\n"
                                               "[programs]\n0=A\n1=B\n2=C\n"
                                               "[join-commands]\n0=a.sh\n1=b.sh\n2=c.sh\n"
                                               "[host-commands]\n0=ha.sh\n1=hb.sh\n2=hc.sh\n"
                                               "[join-options]\n0=-ja\n1=-jb\n2=-jc\n"
                                               "[host-options]\n0=-ha\n1=-hb\n2=-hc\n";

// Supplies main() with a QApplication, which the widgets need, and runs the class. The moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(TestSettingsDlg)
#include "tst_settingsdlg.moc"
