#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built program into a temporary prefix, validates what a desktop reads from it
# (desktop entry, icons, AppStream metadata, manual page). tools/package.sh checks the .deb.
# Usage: validate-install.sh BUILD_DIR APP_ID [BINDIR [MAN_SECTION]]
set -eu

build=$1
id=$2
bindir=${3:-bin}
section=${4:-1}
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

[ -x "$prefix/$bindir/tarnbytool" ] || fail "$bindir/tarnbytool missing or not executable"
# The installed program finds the system's libraries on its own; a RUNPATH would point beside it.
if objdump -p "$prefix/$bindir/tarnbytool" | grep -qE '^ *(RUNPATH|RPATH) '; then
    fail "the installed program has a RUNPATH: $(objdump -p "$prefix/$bindir/tarnbytool" | grep -E 'RUNPATH|RPATH')"
fi
for f in "$desktop" "$metainfo" "$svg" "$png"; do
    [ -s "$f" ] || fail "$f missing or empty"
done

# A hint or warning counts as a fault too: the entry is ours and small.
report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
# Pedantic notes count too.
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.txt")"
if grep -qE '^[EWIP]: ' "$work/appstream.txt"; then
    fail "appstreamcli: $(cat "$work/appstream.txt")"
fi

grep -qx "Exec=tarnbytool" "$desktop" || fail "Exec does not start the installed program"
grep -qx "Icon=$id" "$desktop" || fail "Icon does not name the installed icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metadata does not launch the desktop entry"
grep -q "<svg" "$svg" || fail "scalable icon is not an SVG"
# A PNG's width and height are the big-endian words at bytes 16 and 20.
size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 0 48 0 0 0 48" ] || fail "PNG icon is not 48 x 48 ($size)"

# The manual page, where the build made one, is the program's own --help.
if [ -f "$build/packaging/tarnbytool.$section" ]; then
    manpage=$prefix/share/man/man$section/tarnbytool.$section
    [ -s "$manpage" ] || fail "manual page not installed"
    grep -qF -- '\-\-basestation' "$manpage" || fail "manual page lacks the --help text"
    for section in FILES ENVIRONMENT "EXIT STATUS" "SEE ALSO"; do
        grep -qx ".SH \"*$section\"*" "$manpage" || fail "manual page lacks $section"
    done
    grep -qF -- 'response_ms' "$manpage" || fail "manual page lacks the --who --json fields"
fi
echo "install, desktop entry, icons, metadata and manual page are valid"
