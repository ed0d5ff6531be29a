// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "gui/panels/CreateChannelDialog.h"

// Drives a real CreateChannelDialog, finding its child widgets by object name rather than through
// accessors. One test checks the fixed form as built, one runs a table of key presses, clicks and
// closes against the finished() signal, and one opens the same dialog twice to see what it
// remembers. Each test makes its own dialog, so no state passes between them. The tests that send
// keys or clicks first wait until the window is active, since focus and key delivery depend on it.
class TestCreateChannelDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsItsForm();
    void closesOnlyByItsButtons_data();
    void closesOnlyByItsButtons();
    void keepsNameBetweenUses();
};

void TestCreateChannelDialog::showsItsForm()
{
    CreateChannelDialog dialog;
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("channelNameLabel"));
    auto *channel = dialog.findChild<QLineEdit *>(QStringLiteral("channelNameEdit"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"));
    // findChild() gives null for an unknown name, so this stops the test before a renamed child is
    // dereferenced.
    QVERIFY(label && channel && ok && cancel);
    channel->setText(QStringLiteral("/Lobby"));
    QCOMPARE(dialog.channelName(), QStringLiteral("/Lobby"));
    // Undoes the "/Lobby" typed for channelName(), because the checks below expect an empty edit.
    channel->clear();

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Channel"));
    QCOMPARE(label->text(), QStringLiteral("Enter Channel Name:"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QVERIFY(channel->text().isEmpty());
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    QCOMPARE(dialog.minimumSize(), QSize(233, 93));
    QCOMPARE(dialog.maximumSize(), QSize(233, 93));
    // A QPushButton in a QDialog is autoDefault unless told otherwise, and Enter in the edit would
    // then press it. Both flags must be off for the "Enter in the edit" rows of
    // closesOnlyByItsButtons to hold.
    QVERIFY(!ok->isDefault() && !ok->autoDefault());
    QVERIFY(!cancel->isDefault() && !cancel->autoDefault());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));

    QCOMPARE(channel->accessibleName(), label->text());
    QCOMPARE(ok->accessibleName(), QStringLiteral("OK"));
    QCOMPARE(cancel->accessibleName(), QStringLiteral("Cancel"));

    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTRY_COMPARE(QApplication::focusWidget(), channel);
    // The Tab order is edit, OK, Cancel; this also fails if another widget slips in between them.
    QCOMPARE(channel->nextInFocusChain(), ok);
    QCOMPARE(ok->nextInFocusChain(), cancel);
}

// Each row names the widget that gets the focus, the action done there and the result code.
// QDialog::Rejected is 0 and Accepted is 1, so -1 cannot be mistaken for either.
void TestCreateChannelDialog::closesOnlyByItsButtons_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected"); // -1: still open

    QTest::newRow("Enter in the edit") << "channelNameEdit"
                                       << "enter" << -1;
    QTest::newRow("keypad Enter in the edit") << "channelNameEdit"
                                              << "keypad enter" << -1;
    QTest::newRow("Escape in the edit") << "channelNameEdit"
                                        << "escape" << -1;
    // QDialog itself rejects on Escape, so the dialog has to hold that back wherever the focus is,
    // even on Cancel.
    QTest::newRow("Escape on the Cancel button") << "cancelButton"
                                                 << "escape" << -1;
    QTest::newRow("OK clicked") << "channelNameEdit"
                                << "click okButton" << int(QDialog::Accepted);
    QTest::newRow("Cancel clicked") << "channelNameEdit"
                                    << "click cancelButton" << int(QDialog::Rejected);
    QTest::newRow("close box counts as Cancel") << "channelNameEdit"
                                                << "close" << int(QDialog::Rejected);
    // With neither button default nor autoDefault, Enter has to work through the focus alone; OK
    // and Cancel are tried with both Enter keys.
    QTest::newRow("Enter on the focused OK button") << "okButton"
                                                    << "enter" << int(QDialog::Accepted);
    QTest::newRow("Enter on the focused Cancel button") << "cancelButton"
                                                        << "enter" << int(QDialog::Rejected);
    QTest::newRow("keypad Enter on the focused Cancel button")
        << "cancelButton"
        << "keypad enter" << int(QDialog::Rejected);
    QTest::newRow("keypad Enter on the focused OK button")
        << "okButton"
        << "keypad enter" << int(QDialog::Accepted);
    QTest::newRow("Space on the focused Cancel button") << "cancelButton"
                                                        << "space" << int(QDialog::Rejected);
}

void TestCreateChannelDialog::closesOnlyByItsButtons()
{
    QFETCH(QString, focus);
    QFETCH(QString, action);
    QFETCH(int, expected);

    CreateChannelDialog dialog;
    // The spy is connected before open(), so a dialog that closes too early is counted too.
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, where exec() would block here until the dialog closed.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *focusWidget = dialog.findChild<QWidget *>(focus);
    QVERIFY(focusWidget);
    focusWidget->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focusWidget);

    // A text that matches no branch does nothing, so a new row has to use one of these words. For
    // "click okButton", mid(6) drops "click " and leaves the object name "okButton".
    if (action == QLatin1String("enter"))
        QTest::keyClick(focusWidget, Qt::Key_Return);
    else if (action == QLatin1String("keypad enter"))
        QTest::keyClick(focusWidget, Qt::Key_Enter, Qt::KeypadModifier);
    else if (action == QLatin1String("escape"))
        QTest::keyClick(focusWidget, Qt::Key_Escape);
    else if (action == QLatin1String("space"))
        QTest::keyClick(focusWidget, Qt::Key_Space);
    else if (action == QLatin1String("close"))
        dialog.close();
    else if (action.startsWith(QLatin1String("click ")))
        QTest::mouseClick(dialog.findChild<QPushButton *>(action.mid(6)), Qt::LeftButton);

    if (expected < 0) {
        // Nothing signals that a dialog stayed open, so a late close gets 50 ms to show itself.
        QTest::qWait(50);
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);
    } else {
        // Exactly one finished() is wanted: a button that closed the dialog twice would give 2 and
        // fail.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), expected);
        QVERIFY(!dialog.isVisible());
    }
}

void TestCreateChannelDialog::keepsNameBetweenUses()
{
    CreateChannelDialog dialog;
    auto *channel = dialog.findChild<QLineEdit *>(QStringLiteral("channelNameEdit"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
    QVERIFY(channel && ok);

    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The blanks at both ends are deliberate: the edit has to keep the text as typed, without
    // trimming it.
    QTest::keyClicks(channel, QStringLiteral(" Red Team "));
    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(channel->text(), QStringLiteral(" Red Team "));

    // The second opening shows the name again, with the focus back in the edit.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(channel->text(), QStringLiteral(" Red Team "));
    // The click on OK may have left the focus on that button, so opening again has to move it back
    // to the edit.
    QTRY_COMPARE(QApplication::focusWidget(), channel);
    // Typing replaces the old name, as the whole of it is selected.
    QTest::keyClicks(channel, QStringLiteral("Blue"));
    QCOMPARE(channel->text(), QStringLiteral("Blue"));
}

QTEST_MAIN(TestCreateChannelDialog)
#include "tst_createchanneldialog.moc"
