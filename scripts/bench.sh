#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (preset bench; bench-qt6 for B3 and B4 on Qt 6) and
# prints B1 (the watcher's cost per event), B2 (tray operations at scale), B3
# (the cost of loading: offscreen, then on a StatusNotifierItem tray on Qt 5
# and Qt 6) and B4 (the StatusNotifierItem path over D-Bus, on Qt 5 and Qt 6);
# B3 on the tray and B4 with the icons drawn and by name.
# Usage: scripts/bench.sh [load-rounds]   (default 21 fresh processes per plugin)
# B1 and B2 count instructions under valgrind's callgrind; B3 is wall time and
# resident memory. See BENCHMARKS.md for the latest figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_valgrind_packages[@]}" "${ravlen_bench_packages[@]}" \
    "${ravlen_desktop_packages[@]}" "${ravlen_qt6_packages[@]}"

rounds=${1:-21}
cmake --preset bench
cmake --build --preset bench

bench=$PWD/build-bench/bench/ravlen_bench
desktop=$PWD/tests/desktop/desktop.sh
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
echo
"$bench" --load-instructions

# B3 on a StatusNotifierItem tray and B4, on each Qt: the Qt 6 build (preset
# bench-qt6) beside the Qt 5 one, on the desktop tier's bare desktop (an X
# server and a private bus).
cmake --preset bench-qt6 >/dev/null
cmake --build --preset bench-qt6 >/dev/null
for major in 5 6; do
    dir=build-bench
    [ "$major" = 6 ] && dir=build-bench-qt6
    sni=$PWD/$dir/bench/ravlen_bench
    # Without the icons by name (the plugin draws them) and with them: the
    # build's hicolor theme in the data folders, as an installed one is.
    for icons in drawn names; do
        data_dirs=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
        [ "$icons" = names ] && data_dirs=$PWD/$dir/share:$data_dirs
        echo
        echo "B3 on a tray (Qt $major, icons $icons):"
        XDG_DATA_DIRS=$data_dirs bash "$desktop" bare "$sni" --load "$rounds" tray
        echo
        RAVLEN_BENCH_ICONS=$icons XDG_DATA_DIRS=$data_dirs \
            bash "$desktop" bare "$sni" --load-instructions tray
        echo
        echo "Running B4 (Qt $major, icons $icons) under callgrind..."
        # Instructions of the GUI thread only, where the plugin and Qt's menu
        # export run: collected inside the benchmark function alone, so Qt's
        # D-Bus and X event threads are left out (see BENCHMARKS.md).
        # On the desktop tier's bare desktop: an X server and a private bus.
        run=$work/sni-$major-$icons
        if ! (cd "$work" && RAVLEN_BENCH_SNI_TRAFFIC="$run-traffic.txt" XDG_DATA_DIRS=$data_dirs \
            VALGRIND_OPTS="--collect-atstart=no --toggle-collect=SniBench::operation()" \
            bash "$desktop" bare \
            "$sni" --sni -callgrind -o "$run.xml,xml" -o "$run.txt,txt"); then
            cat "$run.txt" >&2
            exit 1
        fi
        echo
        "$sni" --sni-report "$run.xml" "$run-traffic.txt" "$icons"
    done
done
