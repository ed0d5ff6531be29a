#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a build folder (build/ at first) the one way the scripts build: every option set,
# so a folder configured otherwise before (without tests, say) is brought back. With --program
# (run.sh, demo.sh) the tests and benchmarks are left out; the program's own targets build the
# same either way, so switching between the scripts never rebuilds them.
#   tools/configure-build.sh [--program] [FOLDER]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
extras=ON
if [ "${1:-}" = "--program" ]; then
    extras=OFF
    shift
fi
# A compiler cache, where the machine has one, makes a fresh checkout's build quick.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$source" -B "${1:-$source/build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNBY_BUILD_TESTS=$extras -DTARNBY_BUILD_BENCH=$extras -DTARNBY_SANITIZE=OFF "${launcher[@]}"
