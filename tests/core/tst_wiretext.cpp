// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/basestation/WireText.h"

// A name read off the wire, and found again from the text that was shown.
class TestWireText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodedAndFoundAgain_data();
    void decodedAndFoundAgain();
};

void TestWireText::decodedAndFoundAgain_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("forms");
    QTest::newRow("ASCII") << QByteArray("Mira") << QStringLiteral("Mira") << 1;
    QTest::newRow("UTF-8") << QByteArray("Andr\xc3\xa9") << QStringLiteral("Andr\u00e9") << 2;
    QTest::newRow("Latin-1") << QByteArray("Andr\xe9") << QStringLiteral("Andr\u00e9") << 2;
    QTest::newRow("beyond Latin-1")
        << QByteArray("\xe2\x98\x85 star") << QStringLiteral("\u2605 star") << 1;
    QTest::newRow("empty") << QByteArray() << QString() << 1;
}

void TestWireText::decodedAndFoundAgain()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, shown);
    QFETCH(int, forms);
    QCOMPARE(textFromWire(wire), shown);
    const QList<QByteArray> found = wireFormsOf(shown);
    QCOMPARE(found.size(), forms);
    // The bytes it came as are among the forms tried, and each form shows the same text.
    QVERIFY(found.contains(wire));
    for (const QByteArray &form : found)
        QCOMPARE(textFromWire(form), shown);
}

QTEST_GUILESS_MAIN(TestWireText)
#include "tst_wiretext.moc"
