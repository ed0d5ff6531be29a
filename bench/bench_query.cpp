// SPDX-License-Identifier: GPL-3.0-or-later
// Parse and member search against one PCRE2 pass over the same input.
#include <cstdio>

#ifndef PCRE2_CODE_UNIT_WIDTH
// pcre2.h needs the width before it is included. With 8, the plain function names stand for the
// 8-bit ones, so a code unit is one byte of a QByteArray.
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <QCoreApplication>

#include "bench/BenchSupport.h"
#include "core/basestation/MemberLookup.h"
#include "core/basestation/StatusReportParser.h"
#include "tools/BasestationSimulator.h"

namespace {

constexpr int kRuns = 101;

// Keeps nothing of what the parser delivers but the number of members, so the timed step is
// parsing and not building. benchParse checks the total to see that the work was really done.
class NoDelivery final : public StatusReportSink
{
public:
    bool addChannel(const StatusReport &report) override
    {
        m_members += report.channelMembers.size();
        return true;
    }
    bool showServerSummary(const StatusReport &) override { return true; }
    qsizetype m_members = 0;
};

// Matches without regard to case. The result of the JIT step is not checked, since pcre2_match
// falls back to the interpreter where there is no JIT code. The caller frees the code.
pcre2_code *compileJit(const QByteArray &pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code *code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), PCRE2_SIZE(pattern.size()),
                      PCRE2_CASELESS, &error, &offset, nullptr);
    if (!code)
        qFatal("pattern does not compile");
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

// What `grep -c` does: one compile, one match per line.
qsizetype countMatchingLines(const QList<QByteArray> &lines, const QByteArray &pattern)
{
    pcre2_code *code = compileJit(pattern);
    // Sized for the pattern's groups, so a match returns 1 or more. No match and errors are both
    // negative and count as no line.
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, nullptr);
    qsizetype count = 0;
    for (const QByteArray &line : lines) {
        if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(line.constData()),
                        PCRE2_SIZE(line.size()), 0, 0, data, nullptr) > 0)
            ++count;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return count;
}

// One match over the whole subject, not line by line. Compiling is part of the time, as in
// countMatchingLines.
bool searchOnce(const QByteArray &subject, const QByteArray &pattern)
{
    pcre2_code *code = compileJit(pattern);
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, nullptr);
    const bool found = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                                   PCRE2_SIZE(subject.size()), 0, 0, data, nullptr) > 0;
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return found;
}

void benchParse()
{
    const BasestationSimulator simulator(1000, 20);
    const QList<QByteArray> lines = reportLines(simulator.statusReport());
    qsizetype bytes = 0;
    // Two bytes more for each line's end, which the line itself does not hold.
    for (const QByteArray &line : lines)
        bytes += line.size() + 2;

    // Packed once, outside the timed step; each run then starts from a fresh report that is given
    // the same lines.
    const PackedLines packed(lines);
    qsizetype delivered = 0;
    qsizetype counted = 0;
    const PairedMedians times = pairedCpuMedians(
        kRuns,
        [&] {
            StatusReport report;
            report.reportLines = packed;
            NoDelivery delivery;
            if (!parseStatusReport(report, delivery))
                qFatal("parse failed");
            delivered = delivery.m_members;
        },
        [&] { counted = countMatchingLines(lines, "^member \"(.*)\"$"); });
    // 1000 channels of 20 members make 20,000, and both sides must reach it, or the times would
    // compare different work.
    if (delivered != 20000 || counted != 20000)
        qFatal("parse benchmark: wrong member count");
    printRow(QStringLiteral("parse a status report"),
             QStringLiteral("1000 x 20, %1 lines, %2 KB").arg(lines.size()).arg(bytes / 1000),
             times.stepMs, times.floorMs, 3.0);
}

void benchLookup()
{
    const BasestationSimulator simulator(1, 20000);
    QByteArray response = simulator.memberDetail("/Channel 0");
    const QByteArray body = response.mid(response.indexOf("\r\n\r\n") + 4);
    const QByteArray callsign = "Player19999";
    // indexOf gives the first occurrence, so this also rules out an earlier one: both searches
    // have to walk nearly the whole body before they find it.
    if (!body.contains("name = \"" + callsign + "\"") || body.indexOf(callsign) < body.size() - 100)
        qFatal("lookup benchmark: the callsign is not at the end");

    MemberAddress info;
    bool found = false;
    // The callsign goes into the pattern unescaped, which works because it is letters and digits
    // only.
    const PairedMedians times = pairedCpuMedians(
        kRuns, [&] { info = findMemberAddress(body, callsign); },
        [&] { found = searchOnce(body, "name = \"" + callsign + "\""); });
    if (info.port == 0 || !found)
        qFatal("lookup benchmark: the entry was not found");
    printRow(QStringLiteral("member lookup search"),
             QStringLiteral("20,000 entries, %1 KB, callsign at the end").arg(body.size() / 1000),
             times.stepMs, times.floorMs, 2.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // One name runs only that benchmark, for a profiler.
    const QStringList only = app.arguments().mid(1);
    // Without arguments both run; a name that is neither of the two runs nothing and still returns
    // 0.
    if (only.isEmpty() || only.contains(QStringLiteral("parse")))
        benchParse();
    if (only.isEmpty() || only.contains(QStringLiteral("lookup")))
        benchLookup();
    return 0;
}
