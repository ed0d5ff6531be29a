#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/live-view.png: the tree after an automatic update, newcomers in bold, watched
# members marked. Rendered offscreen, so it needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j2 --target live-screenshot
mkdir -p docs
"$build/tools/live-screenshot" docs/live-view.png
