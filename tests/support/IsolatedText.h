// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// A sentence as the program shows it, written with names in brackets: "[Mira] came to [/a]"
// gives each bracketed name set apart for direction (U+2068 ... U+2069), as outside names are
// inside our sentences.
QString isolatedNames(const QString &written);
