#!/usr/bin/env bash
# Runs the plugin's whole lifecycle (load, init, events, release, deletion,
# unload; tests/tst_lifecycle.cpp) and the hostile-input table
# (tests/tst_hostile.cpp) under valgrind memcheck, from a plain build in
# build-memcheck/. Any memory error, or any definitely lost block
# not named in tests/sanitizers/memcheck.supp (Qt's own one-time
# allocations), fails the run. Usage: scripts/memcheck.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps valgrind

cmake -S . -B build-memcheck -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-memcheck -j "$(nproc)" --target tst_lifecycle tst_hostile

# --keep-debuginfo: the plugin is unloaded before the leak check, and its
# frames must still be named in the report.
for test in tst_lifecycle tst_hostile; do
    QT_QPA_PLATFORM=offscreen valgrind --quiet --error-exitcode=1 \
        --leak-check=full --errors-for-leak-kinds=definite --keep-debuginfo=yes \
        --suppressions=tests/sanitizers/memcheck.supp \
        "build-memcheck/tests/$test"
done
echo "memcheck: no errors, no definitely lost blocks"
