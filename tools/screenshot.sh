#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes docs/screenshot.png: the program against the demo basestation under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'kill "${sim:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/app/tarnbytool" "$work/"
printf '[host]\naddress=127.0.0.1\n[programs]\n0=Arena\n[join-commands]\n0=/usr/games/arena\n[join-options]\n0=-connect %%1\n' \
    >"$work/tarnbytool.ini"
"$build/tools/basestation-sim" & sim=$!
cat >"$work/shot.sh" <<EOS
"$work/tarnbytool" & app=\$!
sleep 3
import -window root "$work/screen.png"
kill \$app
EOS
xvfb-run -a -s "-screen 0 640x520x24" bash "$work/shot.sh"
mkdir -p docs
convert "$work/screen.png" -crop 492x452+0+0 +repage docs/screenshot.png
