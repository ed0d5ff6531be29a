// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a fuzz target that must hold for every input; names it in the crash report.
inline void fuzzCheckAt(bool condition, const char *file, int line)
{
    if (!condition) {
        std::fprintf(stderr, "property at %s:%d does not hold\n", file, line);
        std::abort();
    }
}
#define FUZZ_CHECK(condition) fuzzCheckAt((condition), __FILE__, __LINE__)
