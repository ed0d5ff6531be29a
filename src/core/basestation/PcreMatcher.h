// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QByteArrayView>

class PcreError : public std::runtime_error
{
    using runtime_error::runtime_error;
};

// One compiled pattern and one borrowed subject. An instance keeps match state between calls
// and belongs to one thread.
class PcreMatcher final
{
public:
    // PCRE2's compile bit for a caseless match, so that callers need not include PCRE2.
    static constexpr uint32_t Caseless = 0x00000008u;

    // options are PCRE2 compile bits (Caseless ...); study JIT-compiles every pattern where the
    // system allows executable memory, and the interpreter matches where it does not.
    PcreMatcher(bool study, uint32_t options);
    ~PcreMatcher();
    PcreMatcher(const PcreMatcher &) = delete;
    PcreMatcher &operator=(const PcreMatcher &) = delete;

    // Compiles only when the text differs from the current one; throws PcreError on failure.
    void setPattern(const QByteArray &pattern);
    QByteArray pattern() const { return m_pattern; }

    // The subject is borrowed, not copied: the caller keeps it alive and unchanged until the
    // last captured has been read. Matching stops at the first NUL byte.
    void setSubject(const char *subject);
    void setSubject(const QByteArray &subject);
    void setSubject(QByteArrayView subject);
    // A temporary would be gone before the match reads it.
    void setSubject(QByteArray &&) = delete;

    // Finds the next match, continuing where the previous one ended.
    bool match();
    // Start is 1-based, counted from the subject start.
    void captureRange(int Index, int &Start, int &Length) const;
    QByteArray captured(int Index) const;

private:
    // PCRE2's objects, kept out of this header.
    struct Pcre;

    void compile();
    void reset();

    std::unique_ptr<Pcre> m_pcre;
    QByteArray m_pattern;
    const char *m_subject;
    qsizetype m_subjectLength = 0;
    qsizetype m_matchStart = 0;
    qsizetype m_nextPosition = 0;
    int m_lastResult = -1;
    const uint32_t m_options;
    const bool m_study;
};

// Puts a backslash before each pattern metacharacter, so the text matches only itself.
QByteArray escapeForPattern(const QByteArray &text);
