#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A build folder configured without tests, as packaging once configured build/, must come back
# with its tests when ./test.sh configures it: ctest must never run stale test programs.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release -DTARNBY_BUILD_TESTS=OFF \
    -DTARNBY_BUILD_BENCH=OFF -DTARNBY_SANITIZE=ON >"$work/first.txt" 2>&1 ||
    { cat "$work/first.txt"; exit 1; }
"$source/tools/configure-build.sh" "$work" >"$work/again.txt" 2>&1 ||
    { cat "$work/again.txt"; exit 1; }

status=0
cache=$(cmake -L -N "$work" 2>/dev/null)
for setting in CMAKE_BUILD_TYPE:STRING=RelWithDebInfo TARNBY_BUILD_TESTS:BOOL=ON \
    TARNBY_BUILD_BENCH:BOOL=ON TARNBY_SANITIZE:BOOL=OFF; do
    if ! grep -qxF "$setting" <<<"$cache"; then
        echo "FAIL: after configuring again, $setting is not set: $(grep "^${setting%%:*}" <<<"$cache")"
        status=1
    fi
done
# Read whole first: grep -q leaving early would end ctest with a broken pipe.
tests=$(ctest --test-dir "$work" -N)
if ! grep -q "tst_smoke$" <<<"$tests"; then
    echo "FAIL: ctest lists no tests after configuring again"
    status=1
fi
[ $status -ne 0 ] || echo "the test command's configure brings back every option"
exit $status
