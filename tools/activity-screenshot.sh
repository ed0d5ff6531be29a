#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/activity.png: the Activity window over a month of made-up history. Rendered
# offscreen, so it needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j2 --target activity-screenshot
mkdir -p docs
"$build/tools/activity-screenshot" docs/activity.png
