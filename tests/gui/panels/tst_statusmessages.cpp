// SPDX-License-Identifier: GPL-3.0-or-later
#include <QStatusBar>
#include <QtTest>

#include "gui/panels/StatusMessages.h"

// What the status bar says after a sequence of the program's messages, refresh progress and the
// pointer's hints. Each step is "show:", "append:", "progress:", "hint:" with its text, or "end".
class TestStatusMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void barSays_data();
    void barSays();
};

// Only the bar's text after the last step is compared with "shown"; what it says in between is not
// checked.
void TestStatusMessages::barSays_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");

    // The opening "progress:Working", "end" puts a first refresh behind the row. Without it a
    // message would wait, as the row about messages before the first refresh shows.
    QTest::newRow("a hint when nothing else is said")
        << QStringList{"progress:Working", "end", "hint:Exit Program"} << "Exit Program";
    QTest::newRow("the hint ends with the pointer")
        << QStringList{"progress:Working", "end", "hint:Exit Program", "hint:"} << "";
    QTest::newRow("a message stays over hints")
        << QStringList{"progress:Working", "end", "show:Could not start quillet",
                       "hint:Double-Click Callsign", "hint:"}
        << "Could not start quillet";
    QTest::newRow("the next message replaces it")
        << QStringList{"progress:Working", "end", "show:first", "show:second"} << "second";
    QTest::newRow("progress hides hints")
        << QStringList{"progress:Working", "hint:Exit Program"} << "Working";
    // Waiting messages keep their order and are joined by a line break; the second progress text
    // neither releases nor drops them.
    QTest::newRow("messages during a refresh all show at its end")
        << QStringList{"progress:Working", "show:password notice", "progress:Sorting",
                       "show:No answer", "end"}
        << "password notice\nNo answer";
    QTest::newRow("the same message waits once")
        << QStringList{"progress:Working", "show:notice", "show:notice", "end"} << "notice";
    QTest::newRow("messages before the first refresh wait for its end")
        << QStringList{"show:password notice", "progress:Working", "end"} << "password notice";
    // An addition is joined with "; " on the same line, unlike waiting messages, which each get a
    // line.
    QTest::newRow("an addition joins the message shown")
        << QStringList{"progress:Working", "end", "show:2 came, 0 left", "append:watched: 1 came"}
        << "2 came, 0 left; watched: 1 came";
    QTest::newRow("an addition alone")
        << QStringList{"progress:Working", "end", "append:watched"} << "watched";
}

void TestStatusMessages::barSays()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QStatusBar bar;
    // The bar is declared first because it has to outlive the object that is given it. No row
    // expects the text passed here to appear.
    StatusMessages messages(bar, QStringLiteral("two\nlines"));
    for (const QString &step : std::as_const(steps)) {
        // Splits at the first colon only: "append:watched: 1 came" gives "append" and "watched: 1
        // came". "end" has no colon, so its text is empty.
        const QString kind = step.section(QLatin1Char(':'), 0, 0);
        const QString text = step.section(QLatin1Char(':'), 1);
        // The last branch takes whatever is not one of the four named kinds, so a mistyped step
        // would act as "end".
        if (kind == QLatin1String("show"))
            messages.show(text);
        else if (kind == QLatin1String("append"))
            messages.append(text);
        else if (kind == QLatin1String("progress"))
            messages.showProgress(text);
        else if (kind == QLatin1String("hint"))
            messages.showHint(text);
        else
            messages.endProgress();
    }
    QCOMPARE(bar.currentMessage(), shown);
}

QTEST_MAIN(TestStatusMessages)
#include "tst_statusmessages.moc"
