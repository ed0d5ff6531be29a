#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the benchmarks in Release (build-bench/) and prints one table of medians: each step
# beside its floor, measured in the same run on the same input. Figures only; nothing fails
# on a missed target.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARNBY_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target bench_query bench_refresh bench_live bench_startup bench_history \
    bench_historysize bench_radar

echo "| step | input | median | floor (median) | ratio | target | |"
echo "|---|---|---|---|---|---|---|"
build-bench/bench/bench_query
build-bench/bench/bench_refresh
build-bench/bench/bench_live
build-bench/bench/bench_startup
build-bench/bench/bench_history
build-bench/bench/bench_radar
build-bench/bench/bench_historysize
