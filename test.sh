#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up the machine, builds TarnbyTool with its tests and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
tools/configure-build.sh
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2 "$@"
