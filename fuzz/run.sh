#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time.
# Usage: fuzz/run.sh [seconds per target, default 60] [extra libFuzzer options...]
#        fuzz/run.sh --total SECONDS [...]   one budget shared evenly by the targets run (CI)
# FUZZ_TARGETS="settings pcrematcher" limits the run to those targets.
# New inputs go to build-fuzz/corpus/<target>, crashes to build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(${FUZZ_TARGETS:-pcrematcher reportparser httpreader memberlookup settings history watchlist
         reportmerge desktopentry windowsargs commandline keyfile})
if [ "${1:-}" = --total ]; then
    total=${2:?--total needs a number of seconds}
    shift 2
    # Whole seconds each, at least 5, so that a long list never runs a target for nothing.
    seconds=$((total / ${#targets[@]}))
    [ "$seconds" -lt 5 ] && seconds=5
else
    seconds=${1:-60}
    shift || true
fi

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2

declare -A dictionary=([fuzz_pcrematcher]=fuzz/regex.dict [fuzz_reportparser]=fuzz/report.dict
                       [fuzz_httpreader]=fuzz/http.dict [fuzz_memberlookup]=fuzz/member.dict
                       [fuzz_settings]=fuzz/settings.dict [fuzz_watchlist]=fuzz/settings.dict
                       [fuzz_desktopentry]=fuzz/desktopentry.dict)
# The settings target saves files many times a second: keep them in memory where possible.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
status=0
for name in "${targets[@]}"; do
    target=fuzz_$name
    mkdir -p "build-fuzz/corpus/$name" "build-fuzz/artifacts/$name" "fuzz/corpus/$name"
    log="build-fuzz/$target.log"
    echo "== $target for ${seconds}s"
    # Every run of the settings target allocates afresh; a smaller quarantine keeps the freed
    # memory warm and more than doubles its speed.
    options=${ASAN_OPTIONS:-}
    [ "$name" = settings ] && options=${ASAN_OPTIONS:-quarantine_size_mb=16}
    extra=()
    [ -n "${dictionary[$target]:-}" ] && extra+=(-dict="${dictionary[$target]}")
    if ! ASAN_OPTIONS=$options "build-fuzz/$target" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
        "${extra[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/artifacts/$name/" -print_final_stats=1 "$@" >"$log" 2>&1; then
        status=1
        echo "   FAILED, see $log and build-fuzz/artifacts/$name/"
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|cov: ' "$log" | tail -3 | sed 's/^/   /'
done
exit $status
