// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

// For the JIT probe below, which asks PCRE2 itself.
#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <QtTest>

#include "core/basestation/MemberLookup.h"
#include "core/basestation/PcreMatcher.h"
#include "core/basestation/StatusReportParser.h"

// Older C library headers lack the memory-deny-write-execute policy of Linux 6.3.
#ifndef PR_SET_MDWE
#define PR_SET_MDWE 65
#endif
#ifndef PR_MDWE_REFUSE_EXEC_GAIN
#define PR_MDWE_REFUSE_EXEC_GAIN 1
#endif

namespace {

// Being set marks the process as the child of the executable memory test. Its value, mdwe or
// seccomp, says which ban the child puts on itself.
const char ForbidExecVariable[] = "TARNBY_TEST_FORBID_EXEC";

// Takes the size explicitly, so that a literal may hold a NUL.
QByteArray bytes(const char *text, qsizetype size)
{
    return QByteArray(text, size);
}

// Returns the text of a PcreError, or an empty string when the action throws nothing. Any other
// exception passes through and is not taken for an expected error.
QString thrownMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const PcreError &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

#if defined(__x86_64__)
constexpr quint32 AuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 AuditArch = AUDIT_ARCH_AARCH64;
#else
// Marks an architecture without a filter; denyExecutableMappings() then returns a reason, which
// becomes a skip.
constexpr quint32 AuditArch = 0;
#endif

// A seccomp filter that fails every mapping or protection change asking for PROT_EXEC, as a
// system forbidding executable memory does where the kernel has no policy of its own for it.
QString denyExecutableMappings()
{
    if (AuditArch == 0)
        return QStringLiteral("no seccomp filter written for this architecture");
    // The low half of the protection argument, on these little-endian machines.
    constexpr quint32 protOffset = offsetof(seccomp_data, args) + 2 * sizeof(quint64);
    // A jump's last two numbers say how many instructions to skip when its test holds and when it
    // fails, so adding or removing a line means recounting them. From the mmap test, 3 leads past
    // the two other tests and the ALLOW to the load of the protection. That load suits mmap,
    // mprotect and pkey_mprotect alike, since each takes the protection as its third argument. A
    // call with PROT_EXEC then fails with EACCES; other calls pass.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mmap, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_mprotect, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pkey_mprotect, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, protOffset),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The program points into the local array, which suffices because the kernel copies the filter
    // during the prctl call.
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // The order matters: an unprivileged process may install a filter only after giving up the
    // gain of new privileges. If the first call fails, the second is not tried and errno still
    // belongs to the failure.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0L, 0L) != 0)
        return QStringLiteral("seccomp filter refused: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    return {};
}

// Forbids this process memory that is writable and executable; empty when done, else why not.
QString forbidExecutableMemory(const QByteArray &how)
{
    // Any value other than seccomp takes the kernel's own policy below.
    if (how == "seccomp")
        return denyExecutableMappings();
    // A kernel that does not know this option refuses it. The returned text lets the child skip
    // instead of fail.
    if (prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0L, 0L, 0L) != 0)
        return QStringLiteral("prctl(PR_SET_MDWE) refused: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    return {};
}

// Whether PCRE2 can place JIT code in this process now.
bool jitWorks()
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The pattern is passed with its length of 3, so no terminator is looked for.
    pcre2_code *code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>("a+b"), 3, 0, &error, &offset, nullptr);
    // JIT compilation has to obtain executable memory, so it fails under either ban even though
    // the plain compile before it succeeds.
    const bool works = code && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    // Also right after a failed compile, as pcre2_code_free does nothing with a null pointer.
    pcre2_code_free(code);
    return works;
}

// Collects what parseStatusReport delivers, so that the child test can compare it in one step.
// Both methods return true, so the sink reports no refusal to the parser.
class ChannelRecorder final : public StatusReportSink
{
public:
    bool addChannel(const StatusReport &report) override
    {
        // Joins the name and the members with bars, for example /Lobby|ACE|BOB, so one comparison
        // covers the channel, its members and their order.
        channels.append(report.channelName + '|' + report.channelMembers.join('|'));
        return true;
    }
    bool showServerSummary(const StatusReport &report) override
    {
        summaries.append(report.serverName);
        return true;
    }
    QList<QByteArray> channels;
    QList<QByteArray> summaries;
};

} // namespace

// The tests use a matcher in the order its state needs: a pattern, a subject, then match(), whose
// result captureRange() and captured() read. Several of them pin down what survives a change of
// that state: the position in the subject, the last match and the compiled pattern. Errors are
// compared through thrownMessage(). The last two slots belong together, one starting this program
// again to run the other.
class TestPcreMatcher : public QObject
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
    void manyPatternsInTurn_data();
    void manyPatternsInTurn();
    void runawayMatchIsNoMatch_data();
    void runawayMatchIsNoMatch();
    void deepMatchBeyondJitStack();
    void escapeRegEx_data();
    void escapeRegEx();
    void escapedTextMatchesOnlyItself();
    void matchesWhereMemoryCannotBeExecutable_data();
    void matchesWhereMemoryCannotBeExecutable();
    void executableMemoryForbiddenChild();
};

// Each row runs with study on and off: the JIT and the interpreter must agree.
void TestPcreMatcher::successiveMatches_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("subject");
    // Start and text of each match found by calling match until it fails (at most 3).
    QTest::addColumn<QList<int>>("starts");
    QTest::addColumn<QList<QByteArray>>("texts");

    // Positions count from 1, so a match at the very beginning has start 1.
    QTest::newRow("lower-case pattern on capitals")
        << QByteArray("member \"(.*)\"") << QByteArray("MEMBER \"ACE\"") << QList<int>{1}
        << QList<QByteArray>{"MEMBER \"ACE\""};
    QTest::newRow("search goes on after the previous match")
        << QByteArray("a.") << QByteArray("a1-a2") << QList<int>{1, 4}
        << QList<QByteArray>{"a1", "a2"};
    // The rest of the subject is searched as if it were a subject of its own. After the first a,
    // the second one stands at its beginning and ^ matches again.
    QTest::newRow("^ matches where the previous match ended")
        << QByteArray("^a") << QByteArray("aab") << QList<int>{1, 2} << QList<QByteArray>{"a", "a"};
    // An empty match does not move the position, so a loop that runs until match() fails would not
    // end with such a pattern.
    QTest::newRow("empty match repeats at the same place")
        << QByteArray("x*") << QByteArray("ab") << QList<int>{1, 1, 1}
        << QList<QByteArray>{"", "", ""};
    // The array has 4 bytes, but the subject is only aa. The b after the NUL is out of reach.
    QTest::newRow("NUL ends the subject")
        << QByteArray("b") << bytes("aa\0b", 4) << QList<int>{} << QList<QByteArray>{};
    QTest::newRow("$ also before a final line feed")
        << QByteArray("x$") << QByteArray("ax\n") << QList<int>{2} << QList<QByteArray>{"x"};
    QTest::newRow("dot does not match a line feed")
        << QByteArray("a.b") << QByteArray("a\nb") << QList<int>{} << QList<QByteArray>{};
    // The accented letter is two bytes in UTF-8 and the dot takes one, so the x does not line up.
    // Matching by characters would succeed here.
    QTest::newRow("bytes above 127 are single bytes")
        << QByteArray("caf.x") << QByteArray("caf\xc3\xa9x") << QList<int>{} << QList<QByteArray>{};
    QTest::newRow("13 sub-expressions fit")
        << QByteArray("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)") << QByteArray("abcdefghijklm")
        << QList<int>{1} << QList<QByteArray>{"abcdefghijklm"};
    // The pattern compiles and would fit the subject, but a match that sets group 14 is reported
    // as none.
    QTest::newRow("sub-expression 14 set is no match")
        << QByteArray("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)") << QByteArray("abcdefghijklmn")
        << QList<int>{} << QList<QByteArray>{};
    // The limit applies to the highest group set, not to the groups in the pattern. Here that is
    // group 1 of 15.
    QTest::newRow("15 groups of which only the first is set")
        << QByteArray("(a)|(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)") << QByteArray("xa")
        << QList<int>{2} << QList<QByteArray>{"a"};
}

void TestPcreMatcher::successiveMatches()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, subject);
    QFETCH(QList<int>, starts);
    QFETCH(QList<QByteArray>, texts);

    for (const bool study : {true, false}) {
        PcreMatcher matcher(study, PcreMatcher::Caseless);
        matcher.setPattern(pattern);
        matcher.setSubject(subject);
        QList<int> foundStarts;
        QList<QByteArray> foundTexts;
        // The bound of 3 ends the loop for the empty match, which would otherwise repeat forever.
        while (foundStarts.size() < 3 && matcher.match()) {
            int start = 0;
            int length = 0;
            matcher.captureRange(0, start, length);
            foundStarts.append(start);
            foundTexts.append(matcher.captured(0));
            // The two ways of reading a match must agree on its length.
            QCOMPARE(length, foundTexts.last().size());
        }
        QCOMPARE(foundStarts, starts);
        QCOMPARE(foundTexts, texts);
    }
}

void TestPcreMatcher::subExpressions_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("subject");
    // How often match() is called before the group is read: 0 tests reading too early, 2 the
    // position after a second match.
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    const QString outOfRange = QStringLiteral("Perlre: index out of range in GetSubExp");
    const QString withoutMatch = QStringLiteral("Perlre: GetSubExp without match");

    // In abcd the b is the second character, so bc starts at 2 with length 2, and the group c in
    // the next row starts at 3.
    QTest::newRow("0 is the whole match") << QByteArray("b(c)") << QByteArray("abcd") << 1 << 0 << 2
                                          << 2 << QByteArray("bc") << QString();
    QTest::newRow("1 is the group") << QByteArray("b(c)") << QByteArray("abcd") << 1 << 1 << 3 << 1
                                    << QByteArray("c") << QString();
    QTest::newRow("index above the groups") << QByteArray("b(c)") << QByteArray("abcd") << 1 << 2
                                            << 0 << 0 << QByteArray() << outOfRange;
    QTest::newRow("negative index") << QByteArray("b(c)") << QByteArray("abcd") << 1 << -1 << 0 << 0
                                    << QByteArray() << outOfRange;
    // Group 2 exists in the pattern, but only group 1 took part, so index 2 is out of range just
    // like a group that does not exist.
    QTest::newRow("group above the highest one set")
        << QByteArray("(a)|(b)") << QByteArray("a") << 1 << 2 << 0 << 0 << QByteArray()
        << outOfRange;
    // An unset group below the highest one set is no error. Group 3 is set here, so group 2 reads
    // as start 0, length 0 and empty text.
    QTest::newRow("unset middle group has length 0")
        << QByteArray("(a)(x)?(b)") << QByteArray("zab") << 1 << 2 << 0 << 0 << QByteArray()
        << QString();
    QTest::newRow("group after an unset one") << QByteArray("(a)(x)?(b)") << QByteArray("zab") << 1
                                              << 3 << 3 << 1 << QByteArray("b") << QString();
    // The matches are bc at 2 and bd at 4. The group of the second is at 5, counted from the start
    // of the subject and not from where the search went on.
    QTest::newRow("second match counts from the subject start")
        << QByteArray("b(.)") << QByteArray("xbcbd") << 2 << 1 << 5 << 1 << QByteArray("d")
        << QString();
    QTest::newRow("last match failed")
        << QByteArray("z") << QByteArray("abc") << 1 << 0 << 0 << 0 << QByteArray() << withoutMatch;
    QTest::newRow("no match yet") << QByteArray("a") << QByteArray("abc") << 0 << 0 << 0 << 0
                                  << QByteArray() << withoutMatch;
    // Since such a match is reported as none, reading it gives the error for a missing match and
    // not the one for the index.
    QTest::newRow("sub-expression 14 set")
        << QByteArray("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)") << QByteArray("abcdefghijklmn")
        << 1 << 0 << 0 << 0 << QByteArray() << withoutMatch;
}

void TestPcreMatcher::subExpressions()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, subject);
    QFETCH(int, matches);
    QFETCH(int, index);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);

    PcreMatcher matcher(true, PcreMatcher::Caseless);
    matcher.setPattern(pattern);
    matcher.setSubject(subject);
    // The result is ignored on purpose, as some rows need the call to fail.
    for (int i = 0; i < matches; ++i)
        matcher.match();

    // Both ways of reading must throw the same message. The range variables are not looked at
    // afterwards.
    if (!error.isEmpty()) {
        int s = 0;
        int l = 0;
        QCOMPARE(thrownMessage([&] { matcher.captureRange(index, s, l); }), error);
        QCOMPARE(thrownMessage([&] { matcher.captured(index); }), error);
        return;
    }
    // Starting at -1 shows whether the call wrote both values, since 0 is an expected result for
    // the unset group.
    int foundStart = -1;
    int foundLength = -1;
    matcher.captureRange(index, foundStart, foundLength);
    QCOMPARE(foundStart, start);
    QCOMPARE(foundLength, length);
    QCOMPARE(matcher.captured(index), text);
}

void TestPcreMatcher::patternErrors()
{
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    matcher.setSubject("abc");
    // The empty text equals the initial pattern text: nothing is compiled.
    matcher.setPattern(QByteArray());
    QCOMPARE(thrownMessage([&] { matcher.match(); }), QStringLiteral("Perlre: no regex defined"));

    const QString compileError = thrownMessage([&] { matcher.setPattern("a(b"); });
    // The wording after the prefix comes from PCRE2, so the test looks for one word and not for
    // the whole sentence.
    QVERIFY2(compileError.startsWith(QStringLiteral("Perlre: ")), qPrintable(compileError));
    QVERIFY2(compileError.contains(QStringLiteral("parenthesis")), qPrintable(compileError));
    // A failed compile leaves the matcher without a usable pattern, the same state as before the
    // first one.
    QCOMPARE(thrownMessage([&] { matcher.match(); }), QStringLiteral("Perlre: no regex defined"));
}

void TestPcreMatcher::failedCompileKeepsTextAndLastMatch()
{
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    const QByteArray subject("xay");
    matcher.setPattern("a");
    matcher.setSubject(subject);
    QVERIFY(matcher.match());

    QVERIFY(!thrownMessage([&] { matcher.setPattern("["); }).isEmpty());
    // The new text is kept even though it did not compile, which is why setting it again below
    // counts as equal.
    QCOMPARE(matcher.pattern(), QByteArray("["));
    // The same failing text again is an equal text: no second error.
    QCOMPARE(thrownMessage([&] { matcher.setPattern("["); }), QString());
    // The subject and the last match are untouched by the failed compile.
    QCOMPARE(matcher.captured(0), QByteArray("a"));
    // Reading the old match still works, but a new search does not fall back to the earlier
    // pattern a.
    QCOMPARE(thrownMessage([&] { matcher.match(); }), QStringLiteral("Perlre: no regex defined"));
}

void TestPcreMatcher::equalPatternKeepsPosition()
{
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    const QByteArray subject("a-a-a");
    matcher.setPattern("a");
    matcher.setSubject(subject);
    QVERIFY(matcher.match());
    // A separate array with the same content: equality is decided by the text. The search then
    // goes on from the first match and finds the a at 3; a reset would find the one at 1 again.
    matcher.setPattern(QByteArray("a"));
    QVERIFY(matcher.match());
    int start = 0;
    int length = 0;
    matcher.captureRange(0, start, length);
    QCOMPARE(start, 3);
}

void TestPcreMatcher::nullSubjectIsEmpty()
{
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    matcher.setPattern("^$");
    // The cast selects the overload for a C string and passes it a null pointer, which has to act
    // as an empty subject.
    matcher.setSubject(static_cast<const char *>(nullptr));
    QVERIFY(matcher.match());
    QCOMPARE(matcher.captured(0), QByteArray());
}

void TestPcreMatcher::switchingPatternsResetsPosition()
{
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    const QByteArray subject("a-b-a-b");
    matcher.setSubject(subject);
    // From the second round on, both patterns have been compiled before. Without the reset, the a
    // of round two would be found at 5 instead of 1.
    for (int round = 0; round < 3; ++round) {
        matcher.setPattern("a");
        QVERIFY(matcher.match());
        int start = 0;
        int length = 0;
        matcher.captureRange(0, start, length);
        QCOMPARE(start, 1);
        matcher.setPattern("b");
        // A changed pattern forgets the last match, even when it was compiled before.
        QCOMPARE(thrownMessage([&] { matcher.captured(0); }),
                 QStringLiteral("Perlre: GetSubExp without match"));
        QVERIFY(matcher.match());
        matcher.captureRange(0, start, length);
        QCOMPARE(start, 3);
    }
}

void TestPcreMatcher::manyPatternsInTurn_data()
{
    QTest::addColumn<int>("patterns");
    QTest::newRow("a few") << 3;
    // Has to stay above the number of patterns the matcher keeps, or this row tests no more than
    // the first.
    QTest::newRow("more than the matcher keeps compiled") << 20;
}

// Patterns set in turn, again and again, each find their own text: one compiled before, one
// compiled again after others took its place, and the newest alike.
void TestPcreMatcher::manyPatternsInTurn()
{
    QFETCH(int, patterns);
    QByteArray subject;
    // Three patterns give the subject <0><1><2>. The brackets keep 1 from matching inside 11.
    for (int i = 0; i < patterns; ++i)
        subject += "<" + QByteArray::number(i) + ">";
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < patterns; ++step) {
            // Forwards, then backwards, then every other one.
            const int i = round == 1   ? patterns - 1 - step
                          : round == 2 ? (step * 2) % patterns
                                       : step;
            const QByteArray text = "<" + QByteArray::number(i) + ">";
            matcher.setPattern(escapeForPattern(text));
            matcher.setSubject(subject);
            QVERIFY(matcher.match());
            int start = 0;
            int length = 0;
            matcher.captureRange(0, start, length);
            // indexOf counts from 0 and the matcher from 1.
            QCOMPARE(start, int(subject.indexOf(text)) + 1);
            QCOMPARE(matcher.captured(0), text);
        }
    }
}

void TestPcreMatcher::runawayMatchIsNoMatch_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("subject");

    // The final b makes $ fail, and the run of a can be divided among the nested repeats in
    // exponentially many ways.
    QTest::newRow("nested repeat, backtracking")
        << QByteArray("(a+)+$") << QByteArray(40, 'a') + 'b';
    QTest::newRow("nested repeat of alternatives")
        << QByteArray("^(a|aa|aaa)*$") << QByteArray(60, 'a') + '!';
    // This subject does fit the pattern, with one level of recursion for each a. It is no match
    // only because the depth of 300000 runs into the limits.
    QTest::newRow("deep recursion")
        << QByteArray("^(a(?1)?b)$") << QByteArray(300000, 'a') + QByteArray(300000, 'b');
}

// Ends on the match limits instead of running for minutes; a hang would hit the test timeout.
void TestPcreMatcher::runawayMatchIsNoMatch()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, subject);

    // The limits must hold for the JIT and for the interpreter, which count their work
    // differently.
    for (const bool study : {true, false}) {
        PcreMatcher matcher(study, 0);
        matcher.setPattern(pattern);
        matcher.setSubject(subject);
        QVERIFY(!matcher.match());
        // Hitting a limit must look like an ordinary failed match: match() returns false and
        // throws nothing, and no match is left to read.
        QCOMPARE(thrownMessage([&] { matcher.captured(0); }),
                 QStringLiteral("Perlre: GetSubExp without match"));
    }
}

void TestPcreMatcher::deepMatchBeyondJitStack()
{
    QByteArray subject;
    // Makes 20000 letters, and each one is a turn of the group in the pattern below.
    for (int i = 0; i < 10000; ++i)
        subject += "ab";
    subject += 'c';
    for (const bool study : {true, false}) {
        PcreMatcher matcher(study, 0);
        matcher.setPattern("^(a|b)*c$");
        matcher.setSubject(subject);
        // Unlike the runaway patterns this one must succeed. Running out of the JIT's limited
        // stack may not be passed on as no match.
        QVERIFY(matcher.match());
        QCOMPARE(matcher.captured(0).size(), subject.size());
    }
}

void TestPcreMatcher::escapeRegEx_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("escaped");

    const QByteArray special("!$()*+,-.:=?[\\]^{|}");
    // Guards the list itself: a slip in its backslashes would silently drop a row or add one.
    QCOMPARE(special.size(), 19);
    for (const char c : special)
        QTest::newRow(QByteArray("metacharacter ").append(c).constData())
            << QByteArray(1, c) << QByteArray("\\").append(c);

    QByteArray others;
    // Collects the other 237 byte values, NUL included, so escaping has to go by the size of the
    // array and not stop at a zero byte.
    for (int b = 0; b < 256; ++b) {
        if (!special.contains(char(b)))
            others.append(char(b));
    }
    QTest::newRow("every other byte passes") << others << others;
    QTest::newRow("dot and bracket") << QByteArray("a.b[1]") << QByteArray("a\\.b\\[1\\]");
    // A space and a hash have a special meaning only in PCRE's extended mode, so they stay
    // unescaped.
    QTest::newRow("space, hash and slash") << QByteArray("a #/b") << QByteArray("a #/b");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestPcreMatcher::escapeRegEx()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, escaped);
    QCOMPARE(escapeForPattern(text), escaped);
}

void TestPcreMatcher::escapedTextMatchesOnlyItself()
{
    QByteArray punctuation;
    // Covers the printable ASCII characters after the space; leaving out letters and digits gives
    // 32 of them.
    for (int b = 33; b < 127; ++b) {
        if (!std::isalnum(b))
            punctuation.append(char(b));
    }
    // Adds control and high bytes but no NUL, which would end the subject. The space after \xff
    // also ends that escape.
    const QByteArray text = "x" + punctuation + "\x01\x7f\x80\xff y";
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    // The anchors make the match cover the whole text, so a stray operator cannot pass by matching
    // a part of it.
    matcher.setPattern("^" + escapeForPattern(text) + "$");
    matcher.setSubject(text);
    QVERIFY(matcher.match());
    QCOMPARE(matcher.captured(0), text);

    // Any one character replaced by another punctuation character: no match.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QByteArray changed = text;
        // The # itself becomes %, since replacing it with # would change nothing and the text
        // would still match.
        changed[i] = text[i] == '#' ? '%' : '#';
        matcher.setSubject(changed);
        QVERIFY2(!matcher.match(), changed.constData());
    }
}

void TestPcreMatcher::matchesWhereMemoryCannotBeExecutable_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("memory-deny-write-execute policy") << QByteArray("mdwe");
    QTest::newRow("seccomp filter on executable mappings") << QByteArray("seccomp");
}

// The policy cannot be lifted once set, so a child process (this program again) lives under it.
void TestPcreMatcher::matchesWhereMemoryCannotBeExecutable()
{
    QFETCH(QByteArray, how);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Tells the child which ban to set. The variable goes into a copy of the environment, so this
    // process stays without it.
    env.insert(QLatin1String(ForbidExecVariable), QString::fromLatin1(how));
    child.setProcessEnvironment(env);
    // Puts both output streams into one, so the search below and the failure messages see
    // everything the child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument limits the child to the one test function that sets the ban.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("executableMemoryForbiddenChild")});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A skipped test still ends with exit code 0, so the skip has to be found in the output. The
    // captured text is the child's reason, which becomes this test's own.
    const QRegularExpressionMatch skipped =
        QRegularExpression(
            QStringLiteral("SKIP   : TestPcreMatcher::executableMemoryForbiddenChild\\(\\) (.*)"))
            .match(output);
    if (skipped.hasMatch())
        QSKIP(qPrintable(skipped.captured(1)));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
    // Exit code 0 alone does not show that the function ran; the PASS line with its name does.
    QVERIFY2(output.contains(
                 QLatin1String("PASS   : TestPcreMatcher::executableMemoryForbiddenChild()")),
             qPrintable(output));
}

void TestPcreMatcher::executableMemoryForbiddenChild()
{
    // In an ordinary run this slot is called as well, but the variable is unset and it skips
    // before touching the process.
    const QByteArray how = qgetenv(ForbidExecVariable);
    if (how.isEmpty())
        QSKIP("runs only as the child of matchesWhereMemoryCannotBeExecutable");
    // Asked before the ban is set: without a JIT the test has nothing to show.
    uint32_t jit = 0;
    if (pcre2_config(PCRE2_CONFIG_JIT, &jit) < 0 || jit == 0)
        QSKIP("this PCRE2 has no JIT: it always matches with the interpreter");
    // Cannot be undone, so everything after this line in the process runs under the ban.
    const QString refused = forbidExecutableMemory(how);
    if (!refused.isEmpty())
        QSKIP(qPrintable(refused));
    // Proves that the ban takes effect. If the JIT still worked, the matches below would pass
    // without testing the interpreter as fallback.
    QVERIFY2(!jitWorks(), "the policy left the JIT working");

    // Study is on, so the matcher would normally use the JIT and has to manage without it here.
    PcreMatcher matcher(true, PcreMatcher::Caseless);
    matcher.setPattern("member \"(.*)\"$");
    const QByteArray subject = "MEMBER \"Ace\"";
    matcher.setSubject(subject);
    QVERIFY(matcher.match());
    QCOMPARE(matcher.captured(1), QByteArray("Ace"));

    // The report parser and the member lookup are tried under the same ban, as they too must work
    // where the JIT cannot.
    StatusReport report;
    // The counts have to fit the lines that follow: one channel, then two members for it.
    report.reportLines = {"tarnbyname \"Alpha\"", "channelcount 1", "channel \"/Lobby\"",
                          "membercount 2",        "member \"ACE\"", "member \"BOB\""};
    ChannelRecorder recorder;
    QVERIFY(parseStatusReport(report, recorder));
    QCOMPARE(recorder.channels, QList<QByteArray>{"/Lobby|ACE|BOB"});
    QCOMPARE(recorder.summaries, QList<QByteArray>{"Alpha"});

    const MemberAddress info = findMemberAddress("name = \"Bob\", address = 1.2.3.4:5\r\n", "Bob");
    QCOMPARE(info.address, QStringLiteral("1.2.3.4"));
    QCOMPARE(info.port, 5);
}

QTEST_GUILESS_MAIN(TestPcreMatcher)
#include "tst_pcrematcher.moc"
