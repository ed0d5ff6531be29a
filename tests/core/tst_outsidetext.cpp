// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "core/text/OutsideText.h"

namespace {

// Turns a UTF-16 literal into the QString that the data columns hold. The view of a literal ends
// at its first NUL, so text containing one needs a view with an explicit size.
QString u16(QStringView text)
{
    return text.toString();
}

} // namespace

class TestOutsideText final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlCharactersAreShown_data();
    void controlCharactersAreShown();
    void namesAreIsolatedForDirection_data();
    void namesAreIsolatedForDirection();
    void longNamesAreBounded_data();
    void longNamesAreBounded();
    void markupIsEscaped();
};

void TestOutsideText::controlCharactersAreShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain name") << QStringLiteral("Mira") << QStringLiteral("Mira");
    // A control character below 32 is shown as U+2400 plus its code, so NUL becomes U+2400 itself.
    QTest::newRow("NUL") << QStringView(u"Mi\0ra", 5).toString() << u16(u"Mi\u2400ra");
    // The literal is split after \x1b because the letter c is a hexadecimal digit and would
    // otherwise join the escape. Tab, 9, becomes U+2409.
    QTest::newRow("tab, escape, unit separator") << u16(u"a\tb\x1b"
                                                        "c\x1f")
                                                 << u16(u"a\u2409b\u241bc\u241f");
    // DEL is 127 and lies outside the run starting at U+2400, so its symbol U+2421 has to be
    // chosen separately.
    QTest::newRow("DEL") << u16(u"x\x7f") << u16(u"x\u2421");
    // Unicode has no picture for this control character, so the replacement character U+FFFD
    // stands in.
    QTest::newRow("C1 control from a Latin-1 name") << u16(u"x\x85y") << u16(u"x\ufffdy");
    QTest::newRow("paragraph separator") << u16(u"a\u2029b") << u16(u"a\ufffdb");
    QTest::newRow("markup stays as it is")
        << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
    // Direction characters are not changed by visible(); confining their effect is the work of
    // isolated().
    QTest::newRow("right-to-left override stays")
        << u16(u"/\u202Eevil.exe") << u16(u"/\u202Eevil.exe");
}

void TestOutsideText::controlCharactersAreShown()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(OutsideText::visible(text), shown);
    // One placeholder per character: nothing of the name is dropped.
    QCOMPARE(OutsideText::visible(text).size(), text.size());
}

void TestOutsideText::namesAreIsolatedForDirection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("isolated");
    // U+2068 opens an isolate that takes its direction from its own first strong character, and
    // U+2069 closes it.
    QTest::newRow("plain") << QStringLiteral("/Lobby") << u16(u"\u2068/Lobby\u2069");
    QTest::newRow("override ends with the isolate")
        << u16(u"/\u202Eevil.exe") << u16(u"\u2068/\u202Eevil.exe\u2069");
    // The stray U+2069 would close the outer isolate early and let the override after it act on
    // the surrounding text.
    QTest::newRow("a closing isolate too many is dropped")
        << u16(u"a\u2069\u202Eb") << u16(u"\u2068a\u202Eb\u2069");
    // One U+2069 closes the name's own isolate and the second closes the outer one. With a single
    // one, the outer isolate would stay open.
    QTest::newRow("an isolate left open is closed inside ours")
        << u16(u"a\u2067b") << u16(u"\u2068a\u2067b\u2069\u2069");
    QTest::newRow("balanced isolates stay")
        << u16(u"\u2066x\u2069") << u16(u"\u2068\u2066x\u2069\u2069");
    // The name also gets the treatment of visible(): U+0001 appears as U+2401.
    QTest::newRow("control characters shown") << u16(u"a\x01") << u16(u"\u2068a\u2401\u2069");
}

void TestOutsideText::namesAreIsolatedForDirection()
{
    QFETCH(QString, name);
    QFETCH(QString, isolated);
    QCOMPARE(OutsideText::isolated(name), isolated);
}

void TestOutsideText::longNamesAreBounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("bounded");
    QTest::newRow("short enough") << QStringLiteral("Mira") << 4 << QStringLiteral("Mira");
    // The ellipsis counts towards the limit, so 4 leaves room for three letters.
    QTest::newRow("one too long") << QStringLiteral("Miras") << 4 << u16(u"Mir\u2026");
    QTest::newRow("8000 characters")
        << QString(8000, QLatin1Char('x')) << 64 << QString(63, QLatin1Char('x')) + u'\u2026';
    // The emoji takes two UTF-16 units. Of the three units before the ellipsis the third would be
    // its first half, so it is dropped and the result is 3 long, not 4.
    QTest::newRow("no half of a surrogate pair") << u16(u"ab\U0001F600cd") << 4 << u16(u"ab\u2026");
}

void TestOutsideText::longNamesAreBounded()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, bounded);
    QCOMPARE(OutsideText::bounded(text, length), bounded);
    QVERIFY(OutsideText::bounded(text, length).size() <= length);
}

void TestOutsideText::markupIsEscaped()
{
    // The ready-made &amp; must come out as &amp;amp;, or the reader would see a bare ampersand.
    // Single quotes pass unchanged.
    const QString name = QStringLiteral("<img src=\"/etc/passwd\"><a href='x'>&amp;</a>");
    QCOMPARE(OutsideText::escaped(name),
             QStringLiteral("&lt;img src=&quot;/etc/passwd&quot;&gt;&lt;a href='x'&gt;"
                            "&amp;amp;&lt;/a&gt;"));
    // Checks just that neither tag survives, which leaves the surrounding markup of richText()
    // free to change.
    const QString rich = OutsideText::richText(name);
    QVERIFY(!rich.contains(QLatin1String("<img")));
    QVERIFY(!rich.contains(QLatin1String("<a ")));
}

QTEST_GUILESS_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
