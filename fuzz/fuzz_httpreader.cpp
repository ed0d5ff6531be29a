// SPDX-License-Identifier: GPL-3.0-or-later
// The response reader on any bytes: the same result however the bytes are split, lines that
// keep the limits, and nothing kept after a failure. Pieces of the input may be repeated, so
// the 8192-byte line limit is reached with short inputs.
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include "core/basestation/HttpResponseReader.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    const uint8_t chunkSize = provider.ConsumeIntegralInRange<uint8_t>(1, 255);
    // Mostly single pieces; now and then one repeated up to past the line limit.
    constexpr qsizetype MaxInput = 10 * 1024;
    QByteArray input;
    while (provider.remaining_bytes() > 0 && input.size() < MaxInput) {
        const uint8_t repeatCode = provider.ConsumeIntegral<uint8_t>();
        const int repeats = repeatCode < 128 ? 1 : (repeatCode - 127) * 66;
        const std::string piece = provider.ConsumeRandomLengthString(64);
        const qsizetype room = MaxInput - input.size();
        const QByteArray bytes(piece.data(), qsizetype(piece.size()));
        input += bytes.repeated(
            int(qMin<qsizetype>(repeats, room / qMax<qsizetype>(1, bytes.size()) + 1)));
    }
    input.truncate(MaxInput);

    HttpResponseReader whole;
    whole.feed(input);
    whole.finish();

    HttpResponseReader split;
    for (qsizetype at = 0; at < input.size() && !split.atEnd(); at += chunkSize)
        split.feed(QByteArrayView(input).sliced(at, qMin<qsizetype>(chunkSize, input.size() - at)));
    split.finish();

    check(whole.atEnd() && split.atEnd());
    check(whole.failed() == split.failed());
    check(whole.failure() == split.failure());
    check(whole.headerLines() == split.headerLines());
    check(whole.body() == split.body());

    if (whole.failed()) {
        check(whole.headerLines().isEmpty() && whole.body().isEmpty());
        return 0;
    }
    qsizetype lineBytes = 0;
    for (QByteArrayView view : whole.headerLines()) {
        const QByteArray line = view.toByteArray();
        check(!line.isEmpty() && !line.contains('\n'));
        check(line.size() < HttpResponseReader::MaxLineBytes);
        if (line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1")) {
            const QByteArray code = line.mid(9, 3);
            bool ok = false;
            check(code.size() == 3 && code.toInt(&ok) < 400 && ok);
        }
        lineBytes += line.size() + 1;
    }
    check(lineBytes + whole.body().size() <= input.size());
    check(input.endsWith(whole.body()));
    return 0;
}
