#!/usr/bin/env bash
# Builds Ravlen and installs the plugin. Usage: scripts/install.sh [prefix]
# The library lands in <prefix>/lib/ondrix/plugins (default prefix: ~/.local).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps

prefix=${1:-$HOME/.local}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRAVLEN_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
cmake --install build --prefix "$prefix"
echo "Installed: $prefix/lib/ondrix/plugins/libravlen.so"
