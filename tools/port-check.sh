#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The tests and port 18009, the one port the program asks: tst_commandline, which listens there,
# runs beside tst_smoke RUNS times in a row (20 at first) under `ctest -j2`, first with the port
# free (its port tests must run and pass), then with the demo basestation holding the port (they
# must skip and say why). No test may send that basestation anything. With --all, the whole
# suite then runs once more beside it.
# Usage: tools/port-check.sh [RUNS] [--all]     (uses build/, as ./test.sh leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=20
all=0
for argument in "$@"; do
    case $argument in
    --all) all=1 ;;
    *[!0-9]* | "") echo "usage: tools/port-check.sh [RUNS] [--all]" >&2; exit 2 ;;
    *) runs=$argument ;;
    esac
done

build=build
cmake --build "$build" -j2 --target tst_commandline tst_smoke tarnbytool basestation-sim
work=$(mktemp -d)
simulator=""
cleanup() {
    if [ -n "$simulator" ]; then
        kill "$simulator" 2>/dev/null || true
        wait "$simulator" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

taken="port 18009 is taken by another program"
# run_repeatedly WHEN EXPECT: EXPECT is "run" (no test skips for the port) or "skip".
run_repeatedly() {
    local when=$1 expect=$2
    for i in $(seq "$runs"); do
        if ! ctest --test-dir "$build" -j2 -V -R '^(tst_commandline|tst_smoke)$' \
            >"$work/ctest.txt" 2>&1; then
            cat "$work/ctest.txt"
            echo "FAIL: run $i of $runs $when" >&2
            exit 1
        fi
        if [ "$expect" = run ] && grep -q "$taken" "$work/ctest.txt"; then
            grep "$taken" "$work/ctest.txt" >&2
            echo "FAIL: run $i of $runs $when: the port tests skipped" >&2
            exit 1
        fi
        if [ "$expect" = skip ] && [ "$(grep -c "SKIP.*$taken" "$work/ctest.txt")" -ne 2 ]; then
            cat "$work/ctest.txt"
            echo "FAIL: run $i of $runs $when: the port tests did not skip with their reason" >&2
            exit 1
        fi
    done
    echo "$runs runs passed $when"
}

run_repeatedly "with port 18009 free" run

"$build/tools/basestation-sim" --log >"$work/requests.txt" 2>"$work/simulator.txt" &
simulator=$!
for _ in $(seq 100); do
    grep -q "Basestation simulator on" "$work/requests.txt" && break
    if ! kill -0 "$simulator" 2>/dev/null; then
        cat "$work/simulator.txt" >&2
        echo "FAIL: the demo basestation could not take port 18009" >&2
        exit 1
    fi
    sleep 0.1
done
run_repeatedly "with the demo basestation on port 18009" skip
if [ $all -eq 1 ]; then
    ctest --test-dir "$build" -j2 --output-on-failure
fi
if grep -v "Basestation simulator on" "$work/requests.txt" >"$work/asked.txt"; then
    echo "FAIL: tests asked the basestation on port 18009:" >&2
    cat "$work/asked.txt" >&2
    exit 1
fi
echo "no test asked port 18009 while another program held it"
