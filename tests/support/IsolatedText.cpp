// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/IsolatedText.h"

// Swaps every bracket for an isolate mark, so the written text cannot keep a literal bracket.
QString isolatedNames(const QString &written)
{
    QString shown = written;
    shown.replace(QLatin1Char('['), QChar(0x2068));
    shown.replace(QLatin1Char(']'), QChar(0x2069));
    return shown;
}
