// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The arguments part of a Windows command line (the text after the program), split as a
// program's C runtime splits it for main(): blanks and tabs outside double quotes separate
// arguments; a double quote opens or closes a quoted part and is dropped, so "" is an empty
// argument and quotes may stand inside a word; inside a quoted part "" is one literal quote;
// 2n backslashes before a quote give n backslashes and the quote does its work, 2n+1 give n
// backslashes and a literal quote; backslashes before anything else are kept as they are.
QStringList splitWindowsArguments(const QString &text);
