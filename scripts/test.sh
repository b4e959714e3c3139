#!/usr/bin/env bash
# Builds Ravlen and runs every test, once per configuration: Qt 5 (preset
# release, in build-release/) and Qt 6 (preset qt6, in build-qt6/).
# Usage: scripts/test.sh [preset...]   e.g. scripts/test.sh qt6
# The presets are those of CMakePresets.json (cmake --list-presets).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_qt6_packages[@]}" "${ravlen_desktop_packages[@]}"

jobs=$(nproc)
failed=()

# ravlen_build_and_test <preset>: configures, builds and tests one preset in
# its own build directory. A failure is noted and the next preset still runs.
ravlen_build_and_test() {
    local preset=$1
    echo "=== $preset"
    # One chain: a failing step skips the rest of this preset, not the others.
    cmake --preset "$preset" \
        && cmake --build --preset "$preset" -j "$jobs" \
        && ctest --preset "$preset" -j "$jobs" \
        || failed+=("$preset")
}

if [ $# -gt 0 ]; then
    for preset in "$@"; do
        ravlen_build_and_test "$preset"
    done
else
    ravlen_build_and_test release
    ravlen_build_and_test qt6
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All tests passed."
