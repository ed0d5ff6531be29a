#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up the machine, builds TarnbyTool with its tests and runs every test through ctest, then
# names each test that skipped, with its reason.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
tools/configure-build.sh
cmake --build build -j2
status=0
ctest --test-dir build --output-on-failure -j2 "$@" || status=$?

# Qt Test tells a skip as "SKIP   : Class::test() reason"; ctest counts such a test as passed.
# The helpers that run only as another test's child skip on purpose and are left out.
log=build/Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
    skips=$(grep -E '^SKIP +: ' "$log" | grep -v 'runs only as the child of' |
        sed -E 's/^SKIP +: /  /' | sort -u || true)
    if [ -n "$skips" ]; then
        echo "Skipped:"
        echo "$skips"
    fi
fi
exit $status
