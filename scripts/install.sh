#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the plugin (preset release, build preset plugin) and installs it.
# Usage: scripts/install.sh [prefix]
# The library lands in <prefix>/lib/ondrix/plugins (default prefix: ~/.local),
# its icons in <prefix>/share/icons/hicolor, where desktops find them by name
# when <prefix>/share is one of their data folders (~/.local/share and the
# folders of XDG_DATA_DIRS); elsewhere the plugin draws its icons itself.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps

prefix=${1:-$HOME/.local}
cmake --preset release
cmake --build --preset plugin
cmake --install build-release --prefix "$prefix"
echo "Installed: $prefix/lib/ondrix/plugins/libravlen.so"
echo "Icons: $prefix/share/icons/hicolor/*/status/ravlen-tray*.png"
