#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running TarnbyTool need.
# Quick when everything is already there: apt-get runs only for what is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev dbus
    # Qt's SVG plugins draw the tree's icons and the window icon.
    libqt6svg6
    # The history is an SQLite file, read through Qt's SQLite driver.
    libqt6sql6-sqlite
    libpcre2-dev libsodium-dev
    # The password's key in the desktop's keyring; the keyring tests run a bus and a GNOME
    # Keyring of their own.
    qtkeychain-qt6-dev libsecret-1-0
    dbus-daemon dbus-bin gnome-keyring
    xvfb xauth imagemagick clang-format
    desktop-file-utils appstream dpkg-dev file
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
