// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/HttpResponseReader.h"

#include <utility>

namespace {

bool startsWithHtmlTag(QByteArrayView line)
{
    return line.size() >= 6 && line.first(6).compare("<HTML>", Qt::CaseInsensitive) == 0;
}

bool isAllDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool isZeroContentLength(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    if (line.first(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
    return isAllDigits(value) && value.count('0') == value.size();
}

} // namespace

void HttpResponseReader::feed(QByteArrayView bytes)
{
    if (atEnd() || bytes.isEmpty())
        return;
    m_anyBytes = true;
    if (m_state == State::Header)
        feedHeader(bytes);
    if (m_state == State::body)
        feedBody(bytes);
}

void HttpResponseReader::finish()
{
    if (atEnd())
        return;
    if (m_state == State::Header && m_anyBytes) {
        // A report cut off before its end would pass for a complete one.
        fail(Failure::HeaderUnfinished);
        return;
    }
    m_state = State::Complete;
}

// Consumes header-part bytes; on entering the body, leaves the body's bytes in `bytes`.
void HttpResponseReader::feedHeader(QByteArrayView &bytes)
{
    while (m_state == State::Header && !bytes.isEmpty()) {
        if (m_pending.isEmpty()) {
            // A whole line among these bytes is read where it stands, without a copy.
            const qsizetype lf = bytes.indexOf('\n');
            if (lf >= 0) {
                const QByteArrayView line = bytes.first(lf);
                if (startsWithHtmlTag(line)) {
                    // The body begins with this line; feed() hands it on.
                    m_state = State::body;
                    return;
                }
                if (lf + 1 > MaxLineBytes) {
                    fail(Failure::LineTooLong);
                    return;
                }
                bytes = bytes.sliced(lf + 1);
                takeHeaderLine(line);
                continue;
            }
        }
        if (m_pending.size() < 6) {
            // The first six bytes decide whether this line opens the body, which has no line
            // limit, so they are looked at before the line is complete.
            const qsizetype n = qMin(6 - m_pending.size(), bytes.size());
            const qsizetype lf = bytes.first(n).indexOf('\n');
            if (lf >= 0) {
                m_pending += bytes.first(lf);
                bytes = bytes.sliced(lf + 1);
                takePendingLine();
                continue;
            }
            m_pending += bytes.first(n);
            bytes = bytes.sliced(n);
            if (startsWithHtmlTag(m_pending)) {
                const QByteArray tag = std::exchange(m_pending, {});
                enterBody(tag);
            }
            continue;
        }
        const qsizetype lf = bytes.indexOf('\n');
        const QByteArrayView part = lf < 0 ? bytes : bytes.first(lf);
        // With the LF that must still end it, the line would be over the limit.
        if (m_pending.size() + part.size() + 1 > MaxLineBytes) {
            fail(Failure::LineTooLong);
            return;
        }
        m_pending += part;
        if (lf < 0) {
            bytes = {};
        } else {
            bytes = bytes.sliced(lf + 1);
            takePendingLine();
        }
    }
}

void HttpResponseReader::feedBody(QByteArrayView bytes)
{
    if (m_body.size() + bytes.size() > MaxPartBytes) {
        fail(Failure::BodyTooLarge);
        return;
    }
    m_body += bytes;
}

void HttpResponseReader::takePendingLine()
{
    takeHeaderLine(m_pending);
    // Keeps its room for the next line.
    m_pending.resize(0);
}

// The line without its LF.
void HttpResponseReader::takeHeaderLine(QByteArrayView line)
{
    const qsizetype rawSize = line.size() + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        m_state = m_contentLengthZero ? State::Complete : State::body;
        return;
    }
    m_headerBytes += rawSize;
    if (m_headerBytes > MaxPartBytes) {
        fail(Failure::HeaderTooLarge);
        return;
    }
    if (line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1")) {
        const QByteArrayView code = line.size() >= 12 ? line.sliced(9, 3) : "";
        if (!isAllDigits(code)) {
            fail(Failure::BadStatus);
            return;
        }
        if (code.toInt() >= 400) {
            fail(Failure::ErrorStatus);
            return;
        }
    }
    if (isZeroContentLength(line))
        m_contentLengthZero = true;
    m_headerLines.append(line);
}

void HttpResponseReader::enterBody(const QByteArray &firstBytes)
{
    m_state = State::body;
    feedBody(firstBytes);
}

void HttpResponseReader::fail(Failure failure)
{
    m_state = State::Failed;
    m_failure = failure;
    m_headerLines = {};
    m_pending = {};
    m_body = {};
}
