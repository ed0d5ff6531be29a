#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian 12 package that building, testing and running TarnbyTool need.
# Quick when everything is already there: apt-get runs only for what is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev dbus
    # Qt's SVG plugins draw the tree's icons and the window icon.
    libqt6svg6
    # The history is an SQLite file: written through SQLite itself, read by the tests through
    # Qt's SQLite driver.
    libsqlite3-dev libqt6sql6-sqlite
    libpcre2-dev libsodium-dev
    # The password's key in the desktop's keyring; the keyring tests run a bus and a GNOME
    # Keyring of their own.
    qtkeychain-qt6-dev libsecret-1-0
    dbus-daemon dbus-bin gnome-keyring
    xvfb xauth imagemagick clang-format
    desktop-file-utils appstream dpkg-dev file
    # The Debian package: built as Debian's own are, then checked by lintian.
    debhelper lintian help2man
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

# Runs apt-get; while another package manager holds the lock (a fresh machine's unattended
# upgrades), waits for it, at most TARNBY_APT_WAIT seconds (300), then says what holds it.
apt_get() {
    local errors waited=0 limit=${TARNBY_APT_WAIT:-300} holder
    errors=$(mktemp)
    while ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>"$errors"; do
        if ! grep -qE 'Could not get lock|Unable to acquire|Unable to lock' "$errors"; then
            cat "$errors" >&2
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
    cat "$errors" >&2
    rm -f "$errors"
}

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "setup: missing packages: ${missing[*]}" >&2
            echo "Run tools/setup.sh as root, or install sudo, to install them." >&2
            exit 1
        fi
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq "${missing[@]}"
fi
