// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/StatusReportParser.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>

#include "core/basestation/PcreMatcher.h"

namespace {

const QByteArray kServerNamePattern("^tarnbyname \"(.*)\"$");
const QByteArray kChannelCountPattern("^channelcount (.*)$");
const QByteArray kChannelPattern("^channel \"(.*)\"$");
const QByteArray kMemberCountPattern("membercount ([0-9]+)$");
const QByteArray kMemberPattern("^member \"(.*)\"$");
const QByteArray kTruncationPattern("^<b>MAXIMUM REPORT LENGTH REACHED</b></blockquote><P>$");

// One match per line: the line is the whole subject.
bool matchLine(PcreMatcher &matcher, const QByteArray &pattern, QByteArrayView line)
{
    matcher.setPattern(pattern);
    matcher.setSubject(line);
    return matcher.match();
}

// The matcher stops at a NUL. A name line that does not match up to its first NUL is matched
// again as if its NUL bytes were other control bytes, so that a callsign or channel holding one
// is not dropped without a word. The offsets are the same, so the name is then copied from the
// line as it came. Kept out of line: the parse's loops stay as tight as without it.
[[gnu::noinline]] bool matchLineWithNul(PcreMatcher &matcher, const QByteArray &pattern,
                                        QByteArrayView line, QByteArray &subject)
{
    // Most lines that fail begin with another keyword: passed over before looking for a NUL.
    // The patterns begin with "^" and their keyword; they match in any letter case.
    const char keyword = char(pattern.at(1) | 0x20);
    if (line.isEmpty() || char(line.front() | 0x20) != keyword || !line.contains('\0'))
        return false;
    subject = line.toByteArray();
    subject.replace('\0', '\x01');
    return matchLine(matcher, pattern, subject);
}

inline bool matchNameLine(PcreMatcher &matcher, const QByteArray &pattern, QByteArrayView line,
                          QByteArray &subject)
{
    return matchLine(matcher, pattern, line) || matchLineWithNul(matcher, pattern, line, subject);
}

// Writes a sub-expression of the line over the target's old text. A callsign of the previous
// channel block is overwritten in its own buffer: allocating one per member would cost more
// than matching the line.
void copySubExp(const PcreMatcher &matcher, int index, QByteArrayView line, QByteArray &target)
{
    int start = 0;
    int length = 0;
    matcher.captureRange(index, start, length);
    target.resize(length);
    if (length > 0)
        std::memcpy(target.data(), line.data() + start - 1, std::size_t(length));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray trimmedAtEnd(const QByteArray &text)
{
    qsizetype end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.left(end);
}

// Leading spaces, an optional sign, decimal digits or "$" / "0x" and hexadecimal digits,
// nothing after them, within the signed 32-bit range; nothing when the text is not such a number.
std::optional<qint32> reportNumber(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    const qint64 limit = negative ? qint64(std::numeric_limits<qint32>::max()) + 1
                                  : qint64(std::numeric_limits<qint32>::max());
    qint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

bool parseLines(StatusReport &report, StatusReportSink &delivery, PcreMatcher &matcher)
{
    const PackedLines &lines = report.reportLines;
    const qint64 count = lines.size();

    QByteArray withoutNul;
    for (QByteArrayView line : lines) {
        if (matchNameLine(matcher, kServerNamePattern, line, withoutNul)) {
            copySubExp(matcher, 1, line, report.serverName);
            break;
        }
    }

    for (QByteArrayView line : lines) {
        if (matchLine(matcher, kChannelCountPattern, line)) {
            const std::optional<qint32> channelCount = reportNumber(matcher.captured(1));
            if (!channelCount)
                return false;
            report.channelCount = *channelCount;
            break;
        }
    }

    // 64-bit positions: k + n + 2 cannot overflow for any member count that fits 32 bits.
    // The lines are read in order: `line` stands at position k.
    qint64 k = 0;
    PackedLines::const_iterator line = lines.begin();
    while (k < count - 1) {
        if (!matchNameLine(matcher, kChannelPattern, *line, withoutNul)) {
            ++k;
            ++line;
            continue;
        }
        copySubExp(matcher, 1, *line, report.rawChannelName);
        report.channelName = trimmedAtEnd(report.rawChannelName);
        ++report.channelsSeen;

        PackedLines::const_iterator member = std::next(line);
        if (!matchLine(matcher, kMemberCountPattern, *member)) {
            ++k;
            line = member;
            continue;
        }
        const std::optional<qint32> memberCount = reportNumber(matcher.captured(1));
        if (!memberCount)
            return false;
        const qint64 n = *memberCount;
        QList<QByteArray> &members = report.channelMembers;
        qsizetype used = 0;
        const qint64 last = std::min(k + n + 1, count - 1);
        ++member;
        for (qint64 j = k + 2; j <= last; ++j, ++member) {
            if (matchNameLine(matcher, kMemberPattern, *member, withoutNul)) {
                copySubExp(matcher, 1, *member,
                           used < members.size() ? members[used] : members.emplaceBack());
                ++used;
                ++report.membersSeen;
            }
        }
        members.resize(used);
        if (!delivery.addChannel(report))
            return false;
        // At or past the last line the loop ends, and `line` is not read again.
        k += n + 2;
        line = member;
    }

    // The marker counts wherever it stands, so reading forwards finds it as well as from the
    // end. This visits every line of an ordinary report; the marker is anchored at a "<", so
    // other lines are passed over without running the matcher.
    for (QByteArrayView candidate : lines) {
        if (candidate.startsWith('<') && matchLine(matcher, kTruncationPattern, candidate)) {
            report.reportTruncated = true;
            break;
        }
    }

    return delivery.showServerSummary(report);
}

} // namespace

bool parseStatusReport(StatusReport &report, StatusReportSink &delivery)
{
    try {
        PcreMatcher matcher(true, PcreMatcher::Caseless);
        return parseLines(report, delivery, matcher);
    } catch (...) {
        // A matcher failure or a delivery that threw, whatever it threw, ends the parse like a
        // failed delivery.
        return false;
    }
}
