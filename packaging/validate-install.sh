#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built program into a temporary prefix, validates what a desktop reads from it
# (desktop entry, icons, AppStream metadata, manual page). tools/package.sh checks the .deb.
# Usage: validate-install.sh BUILD_DIR APP_ID
set -eu

build=$1
id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
svg=$prefix/share/icons/hicolor/scalable/apps/$id.svg
png=$prefix/share/icons/hicolor/48x48/apps/$id.png

[ -x "$prefix/bin/tarnbytool" ] || fail "bin/tarnbytool missing or not executable"
for f in "$desktop" "$metainfo" "$svg" "$png"; do
    [ -s "$f" ] || fail "$f missing or empty"
done

# A hint or warning counts as a fault too: the entry is ours and small.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
appstreamcli validate --no-net --strict "$metainfo" >"$work/appstream.txt" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.txt")"

grep -qx "Exec=tarnbytool" "$desktop" || fail "Exec does not start the installed program"
grep -qx "Icon=$id" "$desktop" || fail "Icon does not name the installed icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metadata does not launch the desktop entry"
grep -q "<svg" "$svg" || fail "scalable icon is not an SVG"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 0 48 0 0 0 48" ] || fail "PNG icon is not 48 x 48 ($size)"

# The manual page, where the build made one, is the program's own --help.
if [ -f "$build/packaging/tarnbytool.1" ]; then
    manpage=$prefix/share/man/man1/tarnbytool.1
    [ -s "$manpage" ] || fail "manual page not installed"
    grep -qF -- '\-\-basestation' "$manpage" || fail "manual page lacks the --help text"
    grep -qF -- 'response_ms' "$manpage" || fail "manual page lacks the --who --json fields"
fi
echo "install, desktop entry, icons, metadata and manual page are valid"
