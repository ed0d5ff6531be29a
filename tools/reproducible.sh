#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the checkout twice, from copies in two folders of different
# names and depths, and compares the two: the packages' files must be byte-identical. Prints
# the files that differ and fails if any does. The builds are left in build-repro/.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$PWD/build-repro
rm -rf "$out"
mkdir -p "$out/first" "$out/second/a/deeper/folder"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

copy_checkout() {
    mkdir -p "$1"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard |
            tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$1"
    else
        tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$1"
    fi
}

# The tests ran in tools/package.sh's build; what is compared here is what the package holds.
# No compiler cache: each build compiles on its own.
build_in() {
    local tree=$1/tarnbytool
    (cd "$tree" && env -u CMAKE_CXX_COMPILER_LAUNCHER DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc -J2) >"$1/build.log" 2>&1 ||
        fail "dpkg-buildpackage in $1, see $1/build.log: $(tail -n 20 "$1/build.log")"
}
# Both copies first: what the checkout becomes while the first builds is not compared.
copy_checkout "$out/first/tarnbytool"
copy_checkout "$out/second/a/deeper/folder/tarnbytool"
build_in "$out/first"
build_in "$out/second/a/deeper/folder"

status=0
for first in "$out"/first/*.deb; do
    name=$(basename "$first")
    second=$out/second/a/deeper/folder/$name
    [ -f "$second" ] || fail "the second build made no $name"
    if cmp -s "$first" "$second"; then
        echo "$name: byte-identical"
        continue
    fi
    status=1
    mkdir -p "$out/compare/1/$name" "$out/compare/2/$name"
    dpkg-deb -R "$first" "$out/compare/1/$name"
    dpkg-deb -R "$second" "$out/compare/2/$name"
    echo "$name differs:"
    (cd "$out/compare/1/$name" && find . -type f | sort) | while read -r file; do
        if ! cmp -s "$out/compare/1/$name/$file" "$out/compare/2/$name/$file"; then
            echo "  $file: $(cmp -l "$out/compare/1/$name/$file" "$out/compare/2/$name/$file" 2>/dev/null | wc -l) bytes differ"
        fi
    done
done
[ $status -eq 0 ] || fail "the two builds differ"
echo "reproducible: two builds in two folders give byte-identical packages"
