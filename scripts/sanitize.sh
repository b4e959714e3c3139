#!/usr/bin/env bash
# Builds the plugin, its test host and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan/) and runs the whole suite with
# leak detection on. Any report fails the run. Usage: scripts/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps

jobs=$(nproc)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAVLEN_SANITIZE=ON \
    -DRAVLEN_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"

# A report ends the test process with a non-zero status, which CTest counts
# as a failure; lsan.supp names Qt's own one-time allocations only.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
# abort_on_error: an abort lets the test name its seed and step.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:abort_on_error=1
# On X, Qt would bring in Mesa's GLX driver for every window; it keeps one
# allocation to process exit and is unloaded before the leak report, which
# leaves nothing to suppress it by. No test needs OpenGL.
export QT_XCB_GL_INTEGRATION=none
ctest --test-dir build-asan --output-on-failure -j "$jobs"
