#!/usr/bin/env bash
# Builds Ravlen with its benchmarks and prints B1 (the watcher's cost per
# event), B2 (tray operations at scale) and B3 (the cost of loading).
# Usage: scripts/bench.sh [load-rounds]   (default 21 fresh processes per plugin)
# B1 and B2 count instructions under valgrind's callgrind; B3 is wall time and
# resident memory. See BENCHMARKS.md for the latest figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps valgrind

rounds=${1:-21}
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DRAVLEN_BUILD_TESTS=OFF -DRAVLEN_BUILD_BENCHMARKS=ON
cmake --build build-bench -j "$(nproc)" --target ravlen_bench

bench=$PWD/build-bench/bench/ravlen_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Running B1 and B2 under callgrind (about a minute)..."
# QtTest reruns the program under valgrind; its callgrind dumps land in $work.
if ! (cd "$work" && "$bench" -callgrind -o "$work/results.xml,xml" -o "$work/log.txt,txt"); then
    cat "$work/log.txt" >&2
    exit 1
fi
echo
"$bench" --report "$work/results.xml"
echo
"$bench" --load "$rounds"
