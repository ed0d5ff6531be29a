#!/usr/bin/env bash
# Sets up, builds and starts TarnbyTool together with the demo basestation on 127.0.0.1:18009,
# so the tree fills without a basestation of your own.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target tarnbytool basestation-sim
build/tools/basestation-sim &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true' EXIT
sleep 0.5
build/app/tarnbytool
