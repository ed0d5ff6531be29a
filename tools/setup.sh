#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages TarnbyTool needs, and says first what it will install and how
# much room that takes. Quick when everything is already there: apt-get runs only for what is
# missing, and its own lines go to a log that is shown where something fails.
#   tools/setup.sh         everything: building, running, the tests, the package, the checks
#   tools/setup.sh --run   only what building and running the program need (run.sh, demo.sh)
set -euo pipefail

run_packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    # Qt's SVG plugins draw the tree's icons and the window icon.
    libqt6svg6
    # The history is an SQLite file, written through SQLite itself.
    libsqlite3-dev
    libpcre2-dev libsodium-dev
    # The password's key in the desktop's keyring.
    qtkeychain-qt6-dev libsecret-1-0
    # The window on X and natively on Wayland.
    qt6-qpa-plugins qt6-wayland
)
all_packages=(
    "${run_packages[@]}" git
    # The history tests look into its file through Qt's SQLite driver.
    libqt6sql6-sqlite
    # The keyring and notification tests run a bus and a GNOME Keyring of their own.
    dbus dbus-daemon dbus-bin gnome-keyring
    xvfb xauth imagemagick clang-format
    desktop-file-utils appstream dpkg-dev file
    # The Debian package: built as Debian's own are, then checked by lintian.
    debhelper lintian help2man
    clang-14 libclang-rt-14-dev
)

# Running needs none of what the packages merely recommend (documentation, other front ends).
install_options=()
case "${1:-}" in
--run)
    packages=("${run_packages[@]}")
    install_options=(--no-install-recommends)
    ;;
"") packages=("${all_packages[@]}") ;;
*)
    echo "usage: tools/setup.sh [--run]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

log=${TMPDIR:-/tmp}/tarnbytool-setup.log
: >"$log"

# What apt-get would install for the missing packages (their dependencies too), and the room
# they take once installed, from the package lists as they are.
tell_plan() {
    local plan names count kib
    plan=$(apt-get -s install "${install_options[@]}" "${missing[@]}" 2>>"$log") || return 1
    names=$(awk '$1 == "Inst" { print $2 }' <<<"$plan")
    count=$(grep -c . <<<"$names" || true)
    # shellcheck disable=SC2086
    kib=$(apt-cache show --no-all-versions $names 2>/dev/null |
        awk '/^Installed-Size:/ { sum += $2 } END { print sum + 0 }')
    echo "setup: ${#missing[@]} packages missing (${missing[*]});" \
        "with what they need, $count packages, about $(((kib + 1023) / 1024)) MiB once installed."
}

if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    tell_plan || true
    echo "setup: installing needs root. Run this as root, then run the script again:" >&2
    echo "  su -c 'apt-get update && apt-get install -y ${install_options[*]:+${install_options[*]} }${missing[*]}'" >&2
    exit 1
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Runs apt-get, its lines into the log; while another package manager holds the lock (a fresh
# machine's unattended upgrades), waits for it, at most TARNBY_APT_WAIT seconds (300), then says
# what holds it. On any other failure, shows apt-get's errors.
apt_get() {
    local errors waited=0 limit=${TARNBY_APT_WAIT:-300} holder
    errors=$(mktemp)
    while ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$log" 2>"$errors"; do
        if ! grep -qE 'Could not get lock|Unable to acquire|Unable to lock' "$errors"; then
            cat "$errors" >>"$log"
            echo "setup: apt-get $1 failed:" >&2
            grep -E '^(E|W):' "$log" >&2 || tail -n 20 "$log" >&2
            echo "(all of apt-get's output: $log)" >&2
            rm -f "$errors"
            return 1
        fi
        # apt names the holder: "It is held by process 1234 (unattended-upgr)".
        holder=$(sed -n 's/.*held by \(process [0-9]* ([^)]*)\).*/\1/p' "$errors" | head -n 1)
        holder=${holder:-another program}
        if [ "$waited" -ge "$limit" ]; then
            echo "setup: the package manager is still busy after ${limit} s: its lock is held" \
                "by $holder. Run this again once it has finished." >&2
            rm -f "$errors"
            return 1
        fi
        if [ "$waited" -eq 0 ]; then
            echo "Waiting for the package manager: its lock is held by $holder" \
                "(at most ${limit} s)..."
        fi
        sleep 5
        waited=$((waited + 5))
    done
    # Warnings stay in sight; the rest is in the log.
    grep -E '^(E|W):' "$errors" >&2 || true
    cat "$errors" >>"$log"
    rm -f "$errors"
}

echo "setup: reading the package lists..."
apt_get update -q
tell_plan || { grep -E '^E:' "$log" >&2 || tail -n 20 "$log" >&2; exit 1; }
echo "setup: installing (apt-get's lines go to $log)..."
apt_get install -y -q "${install_options[@]}" "${missing[@]}"
echo "setup: installed ${missing[*]}"
