// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/launch/WindowsCommandLine.h"

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QStringList splitWindowsArguments(const QString &text)
{
    QStringList arguments;
    const qsizetype size = text.size();
    qsizetype i = 0;
    bool quoted = false;
    for (;;) {
        while (i < size && isSeparator(text.at(i)))
            ++i;
        if (i == size)
            return arguments;
        QString argument;
        for (;;) {
            qsizetype backslashes = 0;
            while (i < size && text.at(i) == QLatin1Char('\\')) {
                ++backslashes;
                ++i;
            }
            bool literal = true;
            if (i < size && text.at(i) == QLatin1Char('"')) {
                if (backslashes % 2 == 0) {
                    if (quoted && i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                        ++i;
                    } else {
                        quoted = !quoted;
                        literal = false;
                    }
                }
                // Three backslashes before a quote leave one, and the quote is added below because
                // literal stays true.
                backslashes /= 2;
            }
            argument += QString(backslashes, QLatin1Char('\\'));
            // Checked after the backslashes are added, so trailing ones are kept.
            if (i == size || (!quoted && isSeparator(text.at(i))))
                break;
            if (literal)
                argument += text.at(i);
            ++i;
        }
        arguments += argument;
    }
}
