#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds and starts TarnbyTool together with the demo basestation on 127.0.0.1:18009,
# so the tree fills without a basestation of your own.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh --run
tools/configure-build.sh --program >/dev/null
cmake --build build -j2 --target tarnbytool basestation-sim

ready=$(mktemp)
build/tools/basestation-sim >"$ready" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; rm -f "$ready"' EXIT
# The program starts once the simulator listens; a simulator that cannot (the port is taken)
# has said why on stderr, and the demo ends with its status.
until grep -q "Basestation simulator on" "$ready"; do
    if ! kill -0 "$simulator" 2>/dev/null; then
        status=0
        wait "$simulator" || status=$?
        echo "demo.sh: the demo basestation did not start (status $status)" >&2
        exit $((status == 0 ? 1 : status))
    fi
    sleep 0.1
done
cat "$ready"
build/app/tarnbytool
