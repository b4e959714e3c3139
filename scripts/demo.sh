#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the plugin and the demo messenger (preset release, build preset demo),
# installs the plugin and runs the demo messenger with it.
# Usage: scripts/demo.sh [prefix]
# The library lands in <prefix>/lib/ondrix/plugins (default prefix: ~/.local),
# its icons in <prefix>/share/icons/hicolor, where desktops find them by name
# when <prefix>/share is one of their data folders (~/.local/share and the
# folders of XDG_DATA_DIRS); elsewhere the plugin draws its icons itself.
# On a desktop the demo opens live; without one it plays its scripted run on
# a virtual X desktop and writes screenshots to ./screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_desktop_packages[@]}"

prefix=${1:-$HOME/.local}
cmake --preset release
cmake --build --preset demo
cmake --install build-release --prefix "$prefix"
plugin=$prefix/lib/ondrix/plugins/libravlen.so
echo "Installed: $plugin"
echo "Icons: $prefix/share/icons/hicolor/*/status/ravlen-tray*.png"

desktop_usable() {
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        local socket=$WAYLAND_DISPLAY
        [[ $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
        [ -S "$socket" ] && return 0
    fi
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

if desktop_usable; then
    echo "Opening the demo messenger on this desktop."
    exec build-release/demo/ravlen-demo "$plugin"
fi

echo "No desktop here: playing the scripted run on a virtual X desktop."
rm -rf screenshots
bash tests/desktop/desktop.sh trayer bash tests/demo/scenario.sh build-release/demo/ravlen-demo \
    "$plugin" "$PWD/screenshots"
# Once more on a screen scaled by 2, as a 4K screen at 200 %: the messenger
# scaled by Qt, the tray panel twice as high.
DESKTOP_SCALE=2 DESKTOP_SIZE=2048x1536 DESKTOP_TRAY_HEIGHT=48 \
    bash tests/desktop/desktop.sh trayer bash tests/demo/scenario.sh build-release/demo/ravlen-demo \
    "$plugin" "$PWD/screenshots/2x"
echo "Screenshots in $PWD/screenshots (and the same at a scale of 2 in screenshots/2x):"
echo "  tray.png         the tray at the top right, alert icon shown (tray-zoomed.png: 4x)"
echo "  menu.png         the tray menu opened by a right click, one entry per conference"
echo "  window.png       the conference window with its three tabs"
echo "  desktop.png      the whole screen with the menu open"
