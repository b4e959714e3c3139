#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Ravlen and runs every test, one CMake preset after another, each in
# its own build-<preset>/: the whole suite on Qt 5 (release) and on Qt 6
# (qt6), under AddressSanitizer and UBSan (sanitizers), and the lifecycle and
# hostile-input tests under valgrind memcheck (memcheck).
# Usage: scripts/test.sh [preset...]   e.g. scripts/test.sh qt6
# With presets named (ctest --list-presets), builds and tests those alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
# Beside the desktop tier's own packages (trayer's among them), the
# StatusNotifierItem tray that draws the tooltip itself for tst_language.
read -r -a sni_tray_packages <<<"$(bash tests/desktop/desktop.sh --packages xfce4-panel)"
ravlen_install_deps "${ravlen_qt6_packages[@]}" "${ravlen_desktop_packages[@]}" \
    "${sni_tray_packages[@]}" "${ravlen_valgrind_packages[@]}"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release qt6 sanitizers memcheck)
failed=()

for preset in "${presets[@]}"; do
    echo "=== $preset"
    # One chain: set -e does not act inside a command whose status is tested.
    # Two tests a core: the desktop tier's mostly wait (the tray's grace, the
    # hosts' settle times), and hold with four at once on two cores.
    cmake --preset "$preset" \
        && cmake --build --preset "$preset" \
        && ctest --preset "$preset" -j "$((2 * $(nproc)))" \
        || failed+=("$preset")
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All tests passed."
