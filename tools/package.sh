#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as Debian builds its own (dpkg-buildpackage with debhelper, from
# debian/, the tests run offscreen on the way), in build-deb/ so that build/ keeps its tests,
# checks what the package holds, runs lintian on it (pedantic: any tag at all fails), and builds
# it twice more in two other folders to show it reproducible. The package is left in build-deb/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh

out=$PWD/build-deb
tree=$out/tarnbytool
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# dpkg-buildpackage leaves its results beside the source tree: a copy of the checkout's files
# (changes not yet committed included) keeps them in build-deb/.
rm -rf "$tree" "$out"/tarnbytool_*
mkdir -p "$tree"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$tree"
else
    tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$tree"
fi
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
(cd "$tree" && dpkg-buildpackage -b -us -uc -J2) >"$out/build.log" 2>&1 ||
    fail "dpkg-buildpackage, see $out/build.log: $(tail -n 20 "$out/build.log")"

set -- "$out"/tarnbytool_*.deb
[ -f "$1" ] || fail "no .deb made"
deb=$1
id=org.tarnbytool.tarnbytool
contents=$(dpkg-deb -c "$deb")
for f in ./usr/games/tarnbytool ./usr/share/applications/$id.desktop \
    ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/icons/hicolor/48x48/apps/$id.png ./usr/share/man/man6/tarnbytool.6.gz \
    ./usr/share/doc/tarnbytool/copyright ./usr/share/doc/tarnbytool/changelog.gz \
    ./usr/share/doc/tarnbytool/README.md.gz; do
    echo "$contents" | grep -q " $f\$" || fail ".deb lacks $f"
done

# Every library the program links must come with the package that ships it, and so must what
# it loads at run time: the platform plugins that show the window, the SVG plugins that draw the
# icons, libsecret through which the keyring library reaches the desktop's keyring.
depends=$(dpkg-deb -f "$deb" Depends)
has_dependency() {
    echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }' | grep -qxF "$1"
}
dpkg-deb -x "$deb" "$out/unpacked"
program=$out/unpacked/usr/games/tarnbytool
libraries=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$libraries" ] || fail "no linked libraries found"
for library in $libraries; do
    # The dynamic loader is named by its path in ldd's list, and comes with libc6, which every
    # program's shlibs dependency holds.
    case $library in ld-linux*) continue ;; esac
    path=$(ldd "$program" | awk -v lib="$library" '$1 == lib { print $3 }')
    [ -n "$path" ] || fail "$library does not resolve"
    package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
        dpkg -S "/usr$path" 2>/dev/null) || fail "no package ships $path"
    package=${package%%:*}
    has_dependency "$package" || fail "Depends lacks $package for $library: $depends"
done
for package in qt6-qpa-plugins qt6-wayland libqt6svg6 libsecret-1-0; do
    has_dependency "$package" || fail "Depends lacks $package: $depends"
done
objdump -p "$program" | grep -qE '^ *(RUNPATH|RPATH) ' &&
    fail "the installed program has a RUNPATH: $(objdump -p "$program" | grep -E 'RUNPATH|RPATH')"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package's section is not games"
rm -rf "$out/unpacked"

# Every tag fails, down to the pedantic ones; nothing is overridden.
[ ! -e debian/source/lintian-overrides ] && [ ! -e debian/tarnbytool.lintian-overrides ] ||
    fail "lintian overrides in debian/: mend what lintian finds instead"
changes=$(ls "$out"/tarnbytool_*.changes)
lintian --pedantic --info --fail-on error,warning,info,pedantic "$changes" ||
    fail "lintian found something in $deb"
echo "$deb: built with its tests passing, complete, and lintian has nothing to say"

tools/reproducible.sh
