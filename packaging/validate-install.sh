#!/bin/sh
# Installs the built program into a temporary prefix, validates what a desktop reads from it
# (desktop entry, icons, AppStream metadata) and checks the .deb that CPack makes.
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

cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.txt" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.txt")"
set -- "$work"/deb/tarnbytool_*.deb
[ -f "$1" ] || fail "no .deb made"
deb=$1
depends=$(dpkg-deb -f "$deb" Depends)
has_dependency() {
    echo "$depends" | tr ',|' '\n\n' | awk '{ print $1 }' | grep -qxF "$1"
}
# Every library the program links must come with the package that ships it.
libraries=$(objdump -p "$prefix/bin/tarnbytool" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$libraries" ] || fail "no linked libraries found"
for library in $libraries; do
    path=$(ldd "$prefix/bin/tarnbytool" | awk -v lib="$library" '$1 == lib { print $3 }')
    [ -n "$path" ] || fail "$library does not resolve"
    package=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
        dpkg -S "/usr$path" 2>/dev/null) || fail "no package ships $path"
    package=${package%%:*}
    has_dependency "$package" || fail "Depends lacks $package for $library: $depends"
done
# Loaded at run time: the platform plugins that show the window, and the SVG plugins that draw
# the icons.
for package in qt6-qpa-plugins libqt6svg6; do
    has_dependency "$package" || fail "Depends lacks $package: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tarnbytool ./usr/share/applications/$id.desktop \
    ./usr/share/metainfo/$id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$id.svg \
    ./usr/share/icons/hicolor/48x48/apps/$id.png; do
    echo "$contents" | grep -q " $f\$" || fail ".deb lacks $f"
done
echo "install, desktop entry, icons, metadata and .deb are valid"
