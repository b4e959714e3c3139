#!/usr/bin/env bash
# Builds the benchmarks (preset bench) and prints B1 (the watcher's cost per
# event), B2 (tray operations at scale) and B3 (the cost of loading).
# Usage: scripts/bench.sh [load-rounds]   (default 21 fresh processes per plugin)
# B1 and B2 count instructions under valgrind's callgrind; B3 is wall time and
# resident memory. See BENCHMARKS.md for the latest figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_valgrind_packages[@]}"

rounds=${1:-21}
cmake --preset bench
cmake --build --preset bench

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
