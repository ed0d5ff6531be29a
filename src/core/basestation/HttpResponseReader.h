// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "core/basestation/PackedLines.h"

// Reads a basestation's HTTP response from bytes fed in chunks of any size; the result does not
// depend on how the bytes were split. No sockets: a transport feeds it and stops reading once
// atEnd() is true.
//
// The header part is every line up to the first empty line or the first line that begins with
// "<HTML>" (any case); everything after it is the body. A header-part line holding a status
// code of 400 or more, a header-part line over 8192 bytes, a header part or body over 16 MiB
// (the header part counted with its line ends), and a connection that ends inside the header
// part all fail the response. The header part's lines are kept in one buffer, so its memory
// stays near its size however short its lines are.
class HttpResponseReader final
{
public:
    enum class Failure
    {
        None,
        ErrorStatus,     // a status line with a code of 400 or more
        BadStatus,       // a status line whose code is not three digits
        LineTooLong,     // a header-part line over MaxLineBytes with its terminator
        HeaderTooLarge,  // the header part over MaxPartBytes
        BodyTooLarge,    // the body over MaxPartBytes
        HeaderUnfinished // the connection ended inside the header part
    };

    static constexpr qsizetype MaxLineBytes = 8192;
    static constexpr qsizetype MaxPartBytes = 16 * 1024 * 1024;

    void feed(QByteArrayView bytes);
    // The peer closed the connection: no more bytes will come.
    void finish();

    // Nothing more is wanted: the response ended, was complete without the close
    // (Content-Length: 0), or failed.
    bool atEnd() const { return m_state == State::Complete || m_state == State::Failed; }
    bool failed() const { return m_state == State::Failed; }
    Failure failure() const { return m_failure; }

    // Empty after a failure.
    const PackedLines &headerLines() const { return m_headerLines; }
    const QByteArray &body() const { return m_body; }

private:
    enum class State
    {
        Header,
        body,
        Complete,
        Failed
    };

    void feedHeader(QByteArrayView &bytes);
    void feedBody(QByteArrayView bytes);
    void takePendingLine();
    void takeHeaderLine(QByteArrayView line);
    void enterBody(const QByteArray &firstBytes);
    void fail(Failure failure);

    State m_state = State::Header;
    Failure m_failure = Failure::None;
    PackedLines m_headerLines;
    QByteArray m_pending; // the header-part line being received, without its LF
    QByteArray m_body;
    qsizetype m_headerBytes = 0;
    bool m_anyBytes = false;
    bool m_contentLengthZero = false;
};
