// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/MemberLookup.h"

#include <exception>
#include <limits>

#include <QThreadPool>

#include "core/basestation/HttpExchange.h"
#include "core/basestation/PcreMatcher.h"

namespace {

constexpr char MemberTail[] =
    R"re(", address = ([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5]):([0-9]*))re";
constexpr char AddressAndPort[] =
    R"re((([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])\.([01]?\d\d?|2[0-4]\d|25[0-5])):([0-9]*))re";
static_assert(sizeof(MemberTail) - 1 == 144);
static_assert(sizeof(AddressAndPort) - 1 == 133);

// The body as one text of lines ended by CR LF: lines end at CR, LF or CR LF, and a NUL ends
// the text. Built in one pass, so a body of millions of empty lines never becomes a list.
QByteArray joinedLines(const QByteArray &body)
{
    const qsizetype nul = body.indexOf('\0');
    const QByteArrayView text = nul < 0 ? QByteArrayView(body) : QByteArrayView(body).first(nul);
    QByteArray joined;
    joined.reserve(text.size() + 2);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        joined += text.sliced(lineStart, i - lineStart);
        joined += "\r\n";
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size()) {
        joined += text.sliced(lineStart);
        joined += "\r\n";
    }
    return joined;
}

// Decimal digits to a value; false when empty or above the 32-bit signed range.
bool toPort(const QByteArray &digits, qint32 &port)
{
    if (digits.isEmpty())
        return false;
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<qint32>::max())
            return false;
    }
    port = qint32(value);
    return true;
}

struct LookupThreadPool final : QThreadPool
{
    LookupThreadPool() { setMaxThreadCount(std::numeric_limits<int>::max()); }
};

Q_GLOBAL_STATIC(LookupThreadPool, s_lookupThreads)

} // namespace

QThreadPool *lookupThreadPool()
{
    return s_lookupThreads();
}

MemberAddress findMemberAddress(const QByteArray &body, const QByteArray &callsign)
{
    try {
        PcreMatcher matcher(true, PcreMatcher::Caseless);
        // No match can hold a line break unless the callsign does, so each match lies within
        // one line, and the body finds the same first entry as its lines joined anew; joining
        // them would cost more than the search.
        const bool joinNeeded = callsign.contains('\r') || callsign.contains('\n');
        const QByteArray subject = joinNeeded ? joinedLines(body) : body;
        matcher.setPattern("name = \"" + escapeForPattern(callsign) + MemberTail);
        matcher.setSubject(subject);
        if (!matcher.match())
            return {};
        // The address is searched after the callsign's closing quote: a callsign that itself
        // looks like an address and port must not stand in for the entry's own.
        const QByteArray entry = matcher.captured(0);
        const QByteArray tail = entry.sliced(entry.lastIndexOf('"'));
        matcher.setPattern(AddressAndPort);
        matcher.setSubject(tail);
        if (!matcher.match())
            return {};
        MemberAddress info;
        if (!toPort(matcher.captured(6), info.port))
            return {};
        info.address = QString::fromLatin1(matcher.captured(1));
        return info;
    } catch (const std::exception &) {
        return {};
    }
}

MemberAddress lookUpMemberAddress(const QByteArray &callsign, const QString &basestationAddress,
                                  const QByteArray &channelText, int timeoutMs, quint16 port,
                                  const StopRequested &stopRequested)
{
    // Without its leading "/" the channel text would run into the port number.
    if (!channelText.startsWith('/'))
        return {};
    const HttpResponse response =
        httpGet(basestationAddress, channelText + "?opts=-D-R", {}, timeoutMs, port, stopRequested);
    if (!response.ok) {
        MemberAddress failed;
        failed.failure = response.failure;
        return failed;
    }
    return findMemberAddress(response.body, callsign);
}
