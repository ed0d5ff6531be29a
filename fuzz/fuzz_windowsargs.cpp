// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows-style split of a stored command line. Without quotes or backslashes it is a plain
// split at blanks and tabs; with them, the arguments never hold more than the text did.
#include <cstdint>

#include "core/launch/WindowsCommandLine.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList arguments = splitWindowsArguments(text);
    qsizetype characters = 0;
    for (const QString &argument : arguments)
        characters += argument.size();
    FUZZ_CHECK(characters <= text.size());
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\\'))) {
        QString spaced = text;
        spaced.replace(QLatin1Char('\t'), QLatin1Char(' '));
        FUZZ_CHECK(arguments == spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    return 0;
}
