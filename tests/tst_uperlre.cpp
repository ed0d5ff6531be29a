/*
 * Pins down how TPerlre searches, reports groups and fails, and how EscapeRegEx quotes text for
 * it. A test sets a pattern and a subject, calls Match, then reads positions through GetSubExp and
 * text through SubExp; positions count from 1. The matcher carries state between these calls,
 * namely the search position, the last match and the pattern text, so the order of calls is part
 * of what is checked. Errors arrive as EPerlRe and are compared by message, while a failed search
 * is just a false result from Match.
 */
#include <QtTest>

#include "query/uperlre.h"

namespace {

// The explicit size keeps bytes after an embedded NUL, where a plain conversion from a C string
// would stop.
QByteArray bytes(const char *text, qsizetype size)
{
    return QByteArray(text, size);
}

// Returns an empty string when nothing was thrown, so comparing with QString() asserts success.
// Only EPerlRe is caught; another exception type leaves the helper and fails the test.
QString thrownMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EPerlRe &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

class TestUperlre : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void successiveMatches_data();
    void successiveMatches();
    void subExpressions_data();
    void subExpressions();
    void patternErrors();
    void failedCompileKeepsTextAndLastMatch();
    void equalPatternKeepsPosition();
    void nullSubjectIsEmpty();
    void switchingPatternsResetsPosition();
    void runawayMatchIsNoMatch_data();
    void runawayMatchIsNoMatch();
    void deepMatchBeyondJitStack();
    void escapeRegEx_data();
    void escapeRegEx();
    void escapedTextMatchesOnlyItself();
};

// Each row runs with study on and off: the JIT and the interpreter must agree.
void TestUperlre::successiveMatches_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("subject");
    // Start and text of each match found by calling Match until it fails (at most 3).
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<QList<QByteArray>>("texts");

    QTest::newRow("lower-case pattern on capitals")
        << QByteArray("member \"(.*)\"") << QByteArray("MEMBER \"ACE\"") << QList<int>{1}
        << QList<QByteArray>{"MEMBER \"ACE\""};
    QTest::newRow("search goes on after the previous match")
        << QByteArray("a.") << QByteArray("a1-a2") << QList<int>{1, 4}
        << QList<QByteArray>{"a1", "a2"};
    // After the first "a" the search resumes at position 2, and ^ holds there although it is not
    // the start of the subject. The third search stands at "b" and fails.
    QTest::newRow("^ matches where the previous match ended")
        << QByteArray("^a") << QByteArray("aab") << QList<int>{1, 2} << QList<QByteArray>{"a", "a"};
    // An empty match does not move the position forward, so a loop that runs until Match fails
    // would never end here; the test's cap of 3 stops it.
    QTest::newRow("empty match repeats at the same place")
        << QByteArray("x*") << QByteArray("ab") << QList<int>{1, 1, 1}
        << QList<QByteArray>{"", "", ""};
    QTest::newRow("NUL ends the subject")
        << QByteArray("b") << bytes("aa\0b", 4) << QList<int>{} << QList<QByteArray>{};
    QTest::newRow("$ also before a final line feed")
        << QByteArray("x$") << QByteArray("ax\n") << QList<int>{2} << QList<QByteArray>{"x"};
    QTest::newRow("dot does not match a line feed")
        << QByteArray("a.b") << QByteArray("a\nb") << QList<int>{} << QList<QByteArray>{};
    // The accented letter takes two bytes in UTF-8 and the dot takes one of them, so the "x" that
    // must follow is not reached.
    QTest::newRow("bytes above 127 are single bytes")
        << QByteArray("caf.x") << QByteArray("caf\xc3\xa9x") << QList<int>{} << QList<QByteArray>{};
    QTest::newRow("13 sub-expressions fit")
        << QByteArray("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)") << QByteArray("abcdefghijklm")
        << QList<int>{1} << QList<QByteArray>{"abcdefghijklm"};
    // The pattern compiles and would fit the subject, yet Match reports false as soon as group 14
    // takes part.
    QTest::newRow("sub-expression 14 set is no match")
        << QByteArray("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)") << QByteArray("abcdefghijklmn")
        << QList<int>{} << QList<QByteArray>{};
    // What counts is the highest group that was set, not how many the pattern has: only group 1 is
    // set here, so the match stands.
    QTest::newRow("15 groups of which only the first is set")
        << QByteArray("(a)|(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)") << QByteArray("xa")
        << QList<int>{2} << QList<QByteArray>{"a"};
}

void TestUperlre::successiveMatches()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, subject);
    QFETCH(QList<int>, starts);
    QFETCH(QList<QByteArray>, texts);

    for (const bool study : {true, false}) {
        TPerlre matcher(study, PCRE2_CASELESS);
        matcher.setRegEx(pattern);
        matcher.setSubject(subject);
        QList<int> foundStarts;
        QList<QByteArray> foundTexts;
        // The size is tested first, so Match is not called again once three matches are stored.
        while (foundStarts.size() < 3 && matcher.Match()) {
            int start = 0;
            int length = 0;
            matcher.GetSubExp(0, start, length);
            foundStarts.append(start);
            foundTexts.append(matcher.SubExp(0));
            QCOMPARE(length, foundTexts.last().size());
        }
        QCOMPARE(foundStarts, starts);
        QCOMPARE(foundTexts, texts);
    }
}

void TestUperlre::subExpressions_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("subject");
    // Number of calls to Match, whether or not they succeed; 0 leaves the matcher without a
    // search.
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    // Two different failures: a match exists but the index does not fit it, or there is no match
    // to read from.
    const QString outOfRange = QStringLiteral("Perlre: index out of range in GetSubExp");
    const QString withoutMatch = QStringLiteral("Perlre: GetSubExp without match");

    QTest::newRow("0 is the whole match") << QByteArray("b(c)") << QByteArray("abcd") << 1 << 0 << 2
                                          << 2 << QByteArray("bc") << QString();
    QTest::newRow("1 is the group") << QByteArray("b(c)") << QByteArray("abcd") << 1 << 1 << 3 << 1
                                    << QByteArray("c") << QString();
    QTest::newRow("index above the groups") << QByteArray("b(c)") << QByteArray("abcd") << 1 << 2
                                            << 0 << 0 << QByteArray() << outOfRange;
    QTest::newRow("negative index") << QByteArray("b(c)") << QByteArray("abcd") << 1 << -1 << 0 << 0
                                    << QByteArray() << outOfRange;
    // Group 2 exists in the pattern, but the first alternative matched and group 1 is the highest
    // one set, so index 2 is rejected.
    QTest::newRow("group above the highest one set")
        << QByteArray("(a)|(b)") << QByteArray("a") << 1 << 2 << 0 << 0 << QByteArray()
        << outOfRange;
    // Group 2 lies below the set group 3, so it is in range and gives start 0 and length 0 instead
    // of an error.
    QTest::newRow("unset middle group has length 0")
        << QByteArray("(a)(x)?(b)") << QByteArray("zab") << 1 << 2 << 0 << 0 << QByteArray()
        << QString();
    QTest::newRow("group after an unset one") << QByteArray("(a)(x)?(b)") << QByteArray("zab") << 1
                                              << 3 << 3 << 1 << QByteArray("b") << QString();
    // The first match is "bc" at 2, the second "bd" at 4. The group is therefore at 5, counted
    // from the whole subject and not from where the second search began.
    QTest::newRow("second match counts from the subject start")
        << QByteArray("b(.)") << QByteArray("xbcbd") << 2 << 1 << 5 << 1 << QByteArray("d")
        << QString();
    QTest::newRow("last match failed")
        << QByteArray("z") << QByteArray("abc") << 1 << 0 << 0 << 0 << QByteArray() << withoutMatch;
    QTest::newRow("no match yet") << QByteArray("a") << QByteArray("abc") << 0 << 0 << 0 << 0
                                  << QByteArray() << withoutMatch;
    // A match refused for its group count leaves nothing to read, not even index 0.
    QTest::newRow("sub-expression 14 set")
        << QByteArray("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)") << QByteArray("abcdefghijklmn")
        << 1 << 0 << 0 << 0 << QByteArray() << withoutMatch;
}

void TestUperlre::subExpressions()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, subject);
    QFETCH(int, matches);
    QFETCH(int, index);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);

    TPerlre matcher(true, PCRE2_CASELESS);
    matcher.setRegEx(pattern);
    matcher.setSubject(subject);
    for (int i = 0; i < matches; ++i)
        matcher.Match();

    // Rows with an error ignore the start, length and text columns; both accessors must throw the
    // same message.
    if (!error.isEmpty()) {
        int s = 0;
        int l = 0;
        QCOMPARE(thrownMessage([&] { matcher.GetSubExp(index, s, l); }), error);
        QCOMPARE(thrownMessage([&] { matcher.SubExp(index); }), error);
        return;
    }
    // Starting from -1 shows that GetSubExp really writes its results, since the unset group row
    // expects 0 for both.
    int foundStart = -1;
    int foundLength = -1;
    matcher.GetSubExp(index, foundStart, foundLength);
    QCOMPARE(foundStart, start);
    QCOMPARE(foundLength, length);
    QCOMPARE(matcher.SubExp(index), text);
}

void TestUperlre::patternErrors()
{
    TPerlre matcher(true, PCRE2_CASELESS);
    matcher.setSubject("abc");
    // The empty text equals the initial pattern text: nothing is compiled.
    matcher.setRegEx(QByteArray());
    QCOMPARE(thrownMessage([&] { matcher.Match(); }), QStringLiteral("Perlre: no regex defined"));

    const QString compileError = thrownMessage([&] { matcher.setRegEx("a(b"); });
    QVERIFY2(compileError.startsWith(QStringLiteral("Perlre: ")), qPrintable(compileError));
    // Only one word of the PCRE2 message is checked, so its exact wording and any added position
    // may differ.
    QVERIFY2(compileError.contains(QStringLiteral("parenthesis")), qPrintable(compileError));
    QCOMPARE(thrownMessage([&] { matcher.Match(); }), QStringLiteral("Perlre: no regex defined"));
}

void TestUperlre::failedCompileKeepsTextAndLastMatch()
{
    TPerlre matcher(true, PCRE2_CASELESS);
    const QByteArray subject("xay");
    matcher.setRegEx("a");
    matcher.setSubject(subject);
    QVERIFY(matcher.Match());

    QVERIFY(!thrownMessage([&] { matcher.setRegEx("["); }).isEmpty());
    // The text is stored even though it did not compile, which is why setting it again below
    // counts as no change.
    QCOMPARE(matcher.RegEx(), QByteArray("["));
    // The same failing text again is an equal text: no second error.
    QCOMPARE(thrownMessage([&] { matcher.setRegEx("["); }), QString());
    // The subject and the last match are untouched by the failed compile.
    QCOMPARE(matcher.SubExp(0), QByteArray("a"));
    QCOMPARE(thrownMessage([&] { matcher.Match(); }), QStringLiteral("Perlre: no regex defined"));
}

void TestUperlre::equalPatternKeepsPosition()
{
    TPerlre matcher(true, PCRE2_CASELESS);
    const QByteArray subject("a-a-a");
    matcher.setRegEx("a");
    matcher.setSubject(subject);
    QVERIFY(matcher.Match());
    // The comparison is by content, not by object. With the position kept, the second "a" is found
    // at 3; a reset would give 1 again.
    matcher.setRegEx(QByteArray("a"));
    QVERIFY(matcher.Match());
    int start = 0;
    int length = 0;
    matcher.GetSubExp(0, start, length);
    QCOMPARE(start, 3);
}

void TestUperlre::nullSubjectIsEmpty()
{
    TPerlre matcher(true, PCRE2_CASELESS);
    matcher.setRegEx("^$");
    // The cast gives the null pointer a definite argument type.
    matcher.setSubject(static_cast<const char *>(nullptr));
    QVERIFY(matcher.Match());
    // QByteArray compares null and empty as equal, so this accepts either.
    QCOMPARE(matcher.SubExp(0), QByteArray());
}

void TestUperlre::switchingPatternsResetsPosition()
{
    TPerlre matcher(true, PCRE2_CASELESS);
    const QByteArray subject("a-b-a-b");
    matcher.setSubject(subject);
    // From the second round on, both patterns have been set before, which covers returning to an
    // already compiled one.
    for (int round = 0; round < 3; ++round) {
        matcher.setRegEx("a");
        QVERIFY(matcher.Match());
        int start = 0;
        int length = 0;
        matcher.GetSubExp(0, start, length);
        // This is the check that exposes a missing reset: after "b" at 3, a search that carried on
        // would find the next "a" at 5. The "b" check below gives 3 either way.
        QCOMPARE(start, 1);
        matcher.setRegEx("b");
        // A changed pattern forgets the last match, even when it was compiled before.
        QCOMPARE(thrownMessage([&] { matcher.SubExp(0); }),
                 QStringLiteral("Perlre: GetSubExp without match"));
        QVERIFY(matcher.Match());
        matcher.GetSubExp(0, start, length);
        QCOMPARE(start, 3);
    }
}

void TestUperlre::runawayMatchIsNoMatch_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("subject");

    // A run of 40 letters can be split among the nested repeats in 2^39 ways, and the final "b"
    // makes $ fail for each of them.
    QTest::newRow("nested repeat, backtracking")
        << QByteArray("(a+)+$") << QByteArray(40, 'a') + 'b';
    QTest::newRow("nested repeat of alternatives")
        << QByteArray("^(a|aa|aaa)*$") << QByteArray(60, 'a') + '!';
    // The subject is balanced and does fit the pattern, but only through 300000 nested recursions.
    // False here means that a limit was hit, not that the text differs.
    QTest::newRow("deep recursion")
        << QByteArray("^(a(?1)?b)$") << QByteArray(300000, 'a') + QByteArray(300000, 'b');
}

// Ends on the match limits instead of running for minutes; a hang would hit the test timeout.
void TestUperlre::runawayMatchIsNoMatch()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, subject);

    for (const bool study : {true, false}) {
        TPerlre matcher(study, 0);
        matcher.setRegEx(pattern);
        matcher.setSubject(subject);
        QVERIFY(!matcher.Match());
        // Giving up on a limit leaves the same state as an ordinary failed search.
        QCOMPARE(thrownMessage([&] { matcher.SubExp(0); }),
                 QStringLiteral("Perlre: GetSubExp without match"));
    }
}

void TestUperlre::deepMatchBeyondJitStack()
{
    QByteArray subject;
    // Builds 20000 letters, and the group repeats once for each, keeping a point to return to
    // every time. Memory use thus grows with the subject, yet unlike the runaway cases this match
    // must succeed with study on and off.
    for (int i = 0; i < 10000; ++i)
        subject += "ab";
    subject += 'c';
    for (const bool study : {true, false}) {
        TPerlre matcher(study, 0);
        matcher.setRegEx("^(a|b)*c$");
        matcher.setSubject(subject);
        QVERIFY(matcher.Match());
        QCOMPARE(matcher.SubExp(0).size(), subject.size());
    }
}

void TestUperlre::escapeRegEx_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("escaped");

    const QByteArray special("!$()*+,-.:=?[\\]^{|}");
    // Guards the list itself: a character lost or added while editing the literal, with its
    // escaped backslash, fails here before any row is made.
    QCOMPARE(special.size(), 19);
    for (const char c : special)
        QTest::newRow(QByteArray("metacharacter ").append(c).constData())
            << QByteArray(1, c) << QByteArray("\\").append(c);

    QByteArray others;
    // An int counter is needed to reach 256 and end. The remaining 237 bytes include NUL and
    // everything above 127, and must pass unchanged.
    for (int b = 0; b < 256; ++b) {
        if (!special.contains(char(b)))
            others.append(char(b));
    }
    QTest::newRow("every other byte passes") << others << others;
    QTest::newRow("dot and bracket") << QByteArray("a.b[1]") << QByteArray("a\\.b\\[1\\]");
    // Space and # stay unescaped, so escaped text is literal only in patterns compiled without
    // PCRE2's extended option, where both have a meaning.
    QTest::newRow("space, hash and slash") << QByteArray("a #/b") << QByteArray("a #/b");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestUperlre::escapeRegEx()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, escaped);
    QCOMPARE(EscapeRegEx(text), escaped);
}

void TestUperlre::escapedTextMatchesOnlyItself()
{
    QByteArray punctuation;
    // Covers printable ASCII without the space; leaving out letters and digits gives 32
    // characters.
    for (int b = 33; b < 127; ++b) {
        if (!std::isalnum(b))
            punctuation.append(char(b));
    }
    // Control and high bytes are added, but no NUL, because that would end the subject early.
    const QByteArray text = "x" + punctuation + "\x01\x7f\x80\xff y";
    TPerlre matcher(true, PCRE2_CASELESS);
    matcher.setRegEx("^" + EscapeRegEx(text) + "$");
    matcher.setSubject(text);
    // The unchanged text has to match first; otherwise a pattern that matches nothing would pass
    // the loop below.
    QVERIFY(matcher.Match());
    QCOMPARE(matcher.SubExp(0), text);

    // Any one character replaced by another punctuation character: no match.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QByteArray changed = text;
        // The replacement always differs from the original, and neither character has a letter
        // case that PCRE2_CASELESS could equate. A dot left unescaped, for example, would accept
        // the # and be caught.
        changed[i] = text[i] == '#' ? '%' : '#';
        matcher.setSubject(changed);
        QVERIFY2(!matcher.Match(), changed.constData());
    }
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestUperlre)
#include "tst_uperlre.moc"
