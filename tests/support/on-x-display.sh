#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on an X display of its own (Xvfb on a free display number, no TCP), as a user's
# desktop would show it, then stops the server. Usage: on-x-display.sh COMMAND [ARGUMENTS...]
set -eu
work=$(mktemp -d)
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
# A time limit's signal still stops the server, through the EXIT trap.
trap 'exit 1' INT TERM HUP
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r number <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=:$number QT_QPA_PLATFORM=xcb "$@"
