#!/usr/bin/env bash
# Builds Ravlen, installs the plugin and runs the demo messenger with it.
# Usage: scripts/demo.sh [prefix]
# The library lands in <prefix>/lib/ondrix/plugins (default prefix: ~/.local).
# On a desktop the demo opens live; without one it plays its scripted run on
# a virtual X desktop and writes screenshots to ./screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_desktop_packages[@]}"

prefix=${1:-$HOME/.local}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLEN_BUILD_DEMO=ON
cmake --build build -j "$(nproc)" --target ravlen ravlen-demo
cmake --install build --prefix "$prefix"
plugin=$prefix/lib/ondrix/plugins/libravlen.so
echo "Installed: $plugin"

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
    exec build/demo/ravlen-demo "$plugin"
fi

echo "No desktop here: playing the scripted run on a virtual X desktop."
rm -rf screenshots
bash tests/desktop/desktop.sh trayer bash tests/demo/scenario.sh build/demo/ravlen-demo "$plugin" \
    "$PWD/screenshots"
echo "Screenshots in $PWD/screenshots:"
echo "  tray.png         the tray at the top right, alert icon shown (tray-zoomed.png: 4x)"
echo "  menu.png         the tray menu opened by a right click, one entry per conference"
echo "  window.png       the conference window with its three tabs"
echo "  desktop.png      the whole screen with the menu open"
