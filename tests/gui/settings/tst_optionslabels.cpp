// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/Settings.h"
#include "gui/settings/SettingsDialog.h"

// The options dialog as a user sees it, with the fonts this machine has: ctest runs this on an X
// display of its own at 1x and 2x scale and with large text, and offscreen.
class TestOptionsLabels final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelsAreWhole();
};

void TestOptionsLabels::labelsAreWhole()
{
    qInfo("platform %s, scale %.1f, font %s", qPrintable(QGuiApplication::platformName()),
          QGuiApplication::primaryScreen()->devicePixelRatio(),
          qPrintable(QGuiApplication::font().toString()));
    QTemporaryDir dir;
    Settings model(dir.filePath(QStringLiteral("tarnbytool.ini")),
                   dir.filePath(QStringLiteral("password.key")));
    model.load();
    SettingsDialog dialog(model);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QStringList faults;
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QVERIFY(!labels.isEmpty());
    for (const QLabel *label : labels) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        const QRect room = label->contentsRect();
        const QString name = label->objectName() + QStringLiteral(" \"") + label->text() +
                             QStringLiteral("\" in ") + label->font().family() +
                             QStringLiteral(" %1pt").arg(label->font().pointSizeF());
        if (metrics.horizontalAdvance(label->text()) > room.width() ||
            metrics.height() > room.height())
            faults << name + QStringLiteral(": needs %1 x %2, has %3 x %4")
                                 .arg(metrics.horizontalAdvance(label->text()))
                                 .arg(metrics.height())
                                 .arg(room.width())
                                 .arg(room.height());
        if (!dialog.rect().contains(label->geometry()))
            faults << name + QStringLiteral(": beyond the dialog's edge");
        // Whole also means not covered by the control beside it.
        const QList<QWidget *> others = dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (const QWidget *other : others) {
            if (other != label && other->isVisible() && other->objectName() != "gameFrame" &&
                other->geometry().intersects(label->geometry()))
                faults << name + QStringLiteral(": covered by ") + other->objectName();
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The form's own size stays where the text fits, and grows only as far as it must.
    QVERIFY(dialog.width() >= 443);
    QCOMPARE(dialog.height(), 172);
}

QTEST_MAIN(TestOptionsLabels)
#include "tst_optionslabels.moc"
