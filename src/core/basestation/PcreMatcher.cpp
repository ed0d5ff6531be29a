// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/basestation/PcreMatcher.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

static_assert(PcreMatcher::Caseless == PCRE2_CASELESS);

namespace {

struct CodeFree
{
    void operator()(pcre2_code *code) const { pcre2_code_free(code); }
};
struct MatchDataFree
{
    void operator()(pcre2_match_data *data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree
{
    void operator()(pcre2_match_context *context) const { pcre2_match_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

// Room for the whole match and sub-expressions 1 to 13; a match that sets a higher one
// gives result 0 and counts as no match.
constexpr uint32_t kOffsetPairs = 14;

// Limits for one match attempt at one start position. Our patterns need a few hundred steps
// per line; a pathological pattern and subject give up after some milliseconds instead.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 100000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

// Patterns are switched often (the report parser alternates three per channel block), and a
// JIT compile costs several times a plain one, so the last few compiled patterns are kept.
constexpr std::size_t kCacheSize = 8;

bool jitAvailable()
{
    static const bool available = [] {
        uint32_t jit = 0;
        return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit != 0;
    }();
    return available;
}

PcreError pcreError(int errorCode)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(errorCode, buffer, sizeof buffer) < 0)
        return PcreError("Perlre: error " + std::to_string(errorCode));
    return PcreError(std::string("Perlre: ") + reinterpret_cast<const char *>(buffer));
}

} // namespace

struct PcreMatcher::Pcre
{
    struct CachedPattern
    {
        QByteArray text;
        Code code;
    };

    pcre2_code *takeCached(const QByteArray &text);
    // Takes code only when it could keep it.
    void keepInCache(const QByteArray &text, Code &code);
    void releaseCurrent();

    // The current pattern: owned by the cache, or by uncached when keeping it there failed.
    pcre2_code *code = nullptr;
    Code uncached;
    std::vector<CachedPattern> cache;
    std::unique_ptr<pcre2_match_data, MatchDataFree> matchData;
    std::unique_ptr<pcre2_match_context, MatchContextFree> matchContext;
};

PcreMatcher::PcreMatcher(bool study, uint32_t options)
    : m_pcre(std::make_unique<Pcre>()), m_subject(""), m_options(options), m_study(study)
{
    m_pcre->matchData.reset(pcre2_match_data_create(kOffsetPairs, nullptr));
    m_pcre->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!m_pcre->matchData || !m_pcre->matchContext)
        throw std::bad_alloc();
    pcre2_match_context *context = m_pcre->matchContext.get();
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    pcre2_set_heap_limit(context, kHeapLimitKiB);
}

PcreMatcher::~PcreMatcher() = default;

void PcreMatcher::setPattern(const QByteArray &pattern)
{
    // Callers set the same pattern object line after line; shared data of the same size is
    // the same text, found without comparing it.
    if ((pattern.size() == m_pattern.size() && pattern.isSharedWith(m_pattern)) ||
        pattern == m_pattern)
        return;
    m_pattern = pattern;
    compile();
}

void PcreMatcher::setSubject(const char *subject)
{
    m_subject = subject ? subject : "";
    m_subjectLength = static_cast<qsizetype>(std::strlen(m_subject));
    reset();
}

void PcreMatcher::setSubject(const QByteArray &subject)
{
    setSubject(QByteArrayView(subject));
}

void PcreMatcher::setSubject(QByteArrayView subject)
{
    m_subject = subject.isNull() ? "" : subject.data();
    m_subjectLength = static_cast<qsizetype>(qstrnlen(m_subject, size_t(subject.size())));
    reset();
}

void PcreMatcher::reset()
{
    m_matchStart = 0;
    m_nextPosition = 0;
    m_lastResult = -1;
}

void PcreMatcher::Pcre::releaseCurrent()
{
    code = nullptr;
    uncached.reset();
}

pcre2_code *PcreMatcher::Pcre::takeCached(const QByteArray &text)
{
    const auto found = std::find_if(cache.begin(), cache.end(),
                                    [&](const CachedPattern &entry) { return entry.text == text; });
    if (found == cache.end())
        return nullptr;
    std::rotate(found, std::next(found), cache.end());
    return cache.back().code.get();
}

void PcreMatcher::Pcre::keepInCache(const QByteArray &text, Code &code)
{
    // The one step that may fail comes before code moves.
    cache.reserve(cache.size() + 1);
    if (cache.size() >= kCacheSize)
        cache.erase(cache.begin());
    cache.push_back({text, std::move(code)});
}

void PcreMatcher::compile()
{
    m_pcre->releaseCurrent();
    if (pcre2_code *cached = m_pcre->takeCached(m_pattern)) {
        m_pcre->code = cached;
        reset();
        return;
    }

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The real length, not NUL-terminated: a NUL in the pattern stays a literal NUL.
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.constData()),
                            static_cast<PCRE2_SIZE>(m_pattern.size()), m_options, &errorCode,
                            &errorOffset, nullptr));
    if (!code)
        throw pcreError(errorCode);
    m_pcre->code = code.get();
    reset();

    // Where the system forbids memory that is both writable and executable (a hardened
    // service, a memory-deny-write-execute policy), the JIT cannot place its code and fails;
    // the interpreter then matches the same pattern with the same results.
    if (m_study && jitAvailable())
        pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
    try {
        m_pcre->keepInCache(m_pattern, code);
    } catch (...) {
        m_pcre->uncached = std::move(code);
        throw;
    }
}

bool PcreMatcher::match()
{
    pcre2_code *const code = m_pcre->code;
    if (!code)
        throw PcreError("Perlre: no regex defined");
    m_matchStart = m_nextPosition;
    const auto *text = reinterpret_cast<PCRE2_SPTR>(m_subject + m_matchStart);
    const auto length = static_cast<PCRE2_SIZE>(m_subjectLength - m_matchStart);
    pcre2_match_data *const data = m_pcre->matchData.get();
    pcre2_match_context *const context = m_pcre->matchContext.get();
    int result = pcre2_match(code, text, length, 0, 0, data, context);
    // The JIT's own small stack is no reason to miss a match the interpreter can find
    // within its limits.
    if (result == PCRE2_ERROR_JIT_STACKLIMIT)
        result = pcre2_match(code, text, length, 0, PCRE2_NO_JIT, data, context);
    m_lastResult = result;
    if (result <= 0)
        return false;
    m_nextPosition = m_matchStart + static_cast<qsizetype>(pcre2_get_ovector_pointer(data)[1]);
    return true;
}

void PcreMatcher::captureRange(int Index, int &Start, int &Length) const
{
    if (m_lastResult <= 0)
        throw PcreError("Perlre: GetSubExp without match");
    if (Index < 0 || Index >= m_lastResult)
        throw PcreError("Perlre: index out of range in GetSubExp");
    const PCRE2_SIZE *offsets = pcre2_get_ovector_pointer(m_pcre->matchData.get());
    const PCRE2_SIZE begin = offsets[2 * Index];
    const PCRE2_SIZE end = offsets[2 * Index + 1];
    if (begin == PCRE2_UNSET) {
        // A group that took no part: length 0 at the match start, as with the offsets -1.
        Start = static_cast<int>(m_matchStart);
        Length = 0;
        return;
    }
    Start = static_cast<int>(m_matchStart + static_cast<qsizetype>(begin) + 1);
    Length = static_cast<int>(end - begin);
}

QByteArray PcreMatcher::captured(int Index) const
{
    int start = 0;
    int length = 0;
    captureRange(Index, start, length);
    if (length <= 0)
        return QByteArray();
    return QByteArray(m_subject + start - 1, length);
}

QByteArray escapeForPattern(const QByteArray &text)
{
    static constexpr char special[] = "!$()*+,-.:=?[\\]^{|}";
    QByteArray result;
    result.reserve(text.size() * 2);
    for (const char c : text) {
        if (c != '\0' && std::strchr(special, c))
            result.append('\\');
        result.append(c);
    }
    return result;
}
