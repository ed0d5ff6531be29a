#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/favourites.png: the window with its Favourites pane. Rendered offscreen, so it needs
# no display.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j2 --target favourites-screenshot
mkdir -p docs
"$build/tools/favourites-screenshot" docs/favourites.png
