#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running TarnbyTool need (saying first how much), builds the
# program alone and starts it. ./test.sh builds and runs the tests.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh --run
tools/configure-build.sh --program >/dev/null
cmake --build build -j2 --target tarnbytool
exec build/app/tarnbytool "$@"
