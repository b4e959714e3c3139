#!/usr/bin/env bash
# Builds Ravlen and runs every test: the whole suite on Qt 5 (preset release,
# in build-release/) and on Qt 6 (preset qt6, in build-qt6/), then the
# sanitizer and memcheck runs (scripts/sanitize.sh, scripts/memcheck.sh).
# Usage: scripts/test.sh [preset...]   e.g. scripts/test.sh qt6
# With presets named (cmake --list-presets), builds and tests those alone.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_qt6_packages[@]}" "${ravlen_desktop_packages[@]}"

jobs=$(nproc)
failed=()

# ravlen_run <name> <command...>: runs one configuration's command; a failure
# is noted and the next configuration still runs.
ravlen_run() {
    local name=$1
    shift
    echo "=== $name"
    "$@" || failed+=("$name")
}

# ravlen_build_and_test <preset>: configures, builds and tests one preset of
# CMakePresets.json in its own build directory.
ravlen_build_and_test() {
    ravlen_run "$1" ravlen_preset_steps "$1"
}

ravlen_preset_steps() {
    # One chain: set -e does not act inside a command whose status is tested.
    cmake --preset "$1" \
        && cmake --build --preset "$1" -j "$jobs" \
        && ctest --preset "$1" -j "$jobs"
}

if [ $# -gt 0 ]; then
    for preset in "$@"; do
        ravlen_build_and_test "$preset"
    done
else
    ravlen_build_and_test release
    ravlen_build_and_test qt6
    ravlen_run sanitize bash scripts/sanitize.sh
    ravlen_run memcheck bash scripts/memcheck.sh
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All tests passed."
