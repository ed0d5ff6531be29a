#!/usr/bin/env bash
# Sets up the machine, builds TarnbyTool and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
exec build/app/tarnbytool
