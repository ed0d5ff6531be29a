// SPDX-License-Identifier: GPL-3.0-or-later
// Two properties of the matcher: an escaped text (up to its first NUL, where a subject ends)
// always matches itself exactly, and an arbitrary pattern on an arbitrary subject either
// raises PcreError or gives sub-expressions that lie inside the subject.
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

#include "core/basestation/PcreMatcher.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void escapedTextMatchesItself(const QByteArray &input, bool study, uint32_t options)
{
    const QByteArray text = input.left(qstrnlen(input.constData(), input.size()));
    PcreMatcher matcher(study, options);
    matcher.setPattern("^" + escapeForPattern(text) + "$");
    matcher.setSubject(text);
    check(matcher.match());
    int start = 0;
    int length = 0;
    matcher.captureRange(0, start, length);
    check(start == 1 && length == text.size());
    check(matcher.captured(0) == text);

    // Unanchored inside other text: found where it was put.
    const QByteArray framed = "<" + text + ">";
    matcher.setPattern("<" + escapeForPattern(text) + ">");
    matcher.setSubject(framed);
    check(matcher.match());
    check(matcher.captured(0) == framed);
}

void matchAll(PcreMatcher &matcher, qsizetype length);

void arbitraryPattern(FuzzedDataProvider &provider)
{
    const bool study = provider.ConsumeBool();
    const uint32_t options = provider.ConsumeBool() ? PcreMatcher::Caseless : 0;
    const std::string pattern = provider.ConsumeRandomLengthString(256);
    // Short subjects: the match limits hold per start position, and these patterns are far
    // more hostile than any the program compiles.
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArray subject(rest.data(), qsizetype(std::min<size_t>(rest.size(), 256)));

    PcreMatcher matcher(study, options);
    try {
        // The empty pattern equals the initial one: match then raises "no regex defined".
        matcher.setPattern(QByteArray(pattern.data(), qsizetype(pattern.size())));
        matcher.setSubject(subject);
        matchAll(matcher, qstrnlen(subject.constData(), subject.size()));
    } catch (const PcreError &) {
    }
}

void matchAll(PcreMatcher &matcher, qsizetype length)
{
    // An empty match repeats at the same place, so only a few rounds.
    for (int round = 0; round < 4 && matcher.match(); ++round) {
        for (int index = -1; index <= 15; ++index) {
            int start = 0;
            int size = 0;
            try {
                matcher.captureRange(index, start, size);
            } catch (const PcreError &) {
                continue;
            }
            check(start >= 0 && size >= 0 && start - 1 + size <= length);
            check(matcher.captured(index).size() == size);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool study : {true, false}) {
        escapedTextMatchesItself(input, study, PcreMatcher::Caseless);
        escapedTextMatchesItself(input, study, 0);
    }
    FuzzedDataProvider provider(data, size);
    arbitraryPattern(provider);
    return 0;
}
