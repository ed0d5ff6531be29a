#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a build folder (build/ at first) the one way run.sh, test.sh and demo.sh build:
# every option set, so a folder configured otherwise before (without tests, say) is brought
# back, and switching between the scripts never rebuilds anything.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
# A compiler cache, where the machine has one, makes a fresh checkout's build quick.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$source" -B "${1:-$source/build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNBY_BUILD_TESTS=ON -DTARNBY_BUILD_BENCH=ON -DTARNBY_SANITIZE=OFF "${launcher[@]}"
