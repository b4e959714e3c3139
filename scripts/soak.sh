#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The soak: the demo messenger loads, uses and unloads the plugin again and
# again on real tray hosts (ravlen-demo --cycles, see docs/demo.md), each
# cycle restarting the host and unloading the plugin at another moment of the
# restart, some while the tray's D-Bus calls are on their way. Each host runs
# on a desktop of tests/desktop/desktop.sh's, pinned with everything on it to
# two cores, beside a load on the same cores: the project built over and over
# in a scratch folder. Any crash, or a cycle that fails, fails the soak.
#
# Usage: scripts/soak.sh [--cycles N] [--memcheck] [--no-load] [PRESET...] [-- HOST...]
#   default presets: release qt6; default hosts: xfce4-panel (StatusNotifierItem)
#   and tint2 (XEmbed), any of tests/desktop/hosts/ may be named; 200 cycles.
#   --memcheck: the memcheck preset's build of the demo and plugin, run under
#   that preset's valgrind command (its errors and definite leaks fail), 24
#   cycles unless --cycles says otherwise.
#   --no-load: the two cores alone.
#   SOAK_CPUS: the cores (default 0,1).
# The hosts of a preset run side by side; each one's output is in
# build-<preset>/soak/<host>.log. A crash leaves its core there, when the
# system writes cores to the crashing program's folder, and its stack is
# printed (gdb).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh

cycles=
memcheck=
load=1
presets=()
hosts=()
while [ $# -gt 0 ]; do
    case $1 in
    --cycles)
        [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "soak.sh: --cycles takes a count" >&2; exit 2; }
        cycles=$2
        shift
        ;;
    --memcheck) memcheck=1 ;;
    --no-load) load= ;;
    --)
        shift
        hosts=("$@")
        break
        ;;
    -*)
        echo "usage: scripts/soak.sh [--cycles N] [--memcheck] [--no-load] [PRESET...] [-- HOST...]" >&2
        exit 2
        ;;
    *) presets+=("$1") ;;
    esac
    shift
done
if [ -n "$memcheck" ]; then
    [ ${#presets[@]} -eq 0 ] || { echo "soak.sh: --memcheck runs the memcheck preset alone" >&2; exit 2; }
    presets=(memcheck)
    cycles=${cycles:-24}
fi
[ ${#presets[@]} -gt 0 ] || presets=(release qt6)
[ ${#hosts[@]} -gt 0 ] || hosts=(xfce4-panel tint2)
cycles=${cycles:-200}
cpus=${SOAK_CPUS:-0,1}

packages=("${ravlen_desktop_packages[@]}")
for preset in "${presets[@]}"; do
    [ "$preset" = qt6 ] && packages+=("${ravlen_qt6_packages[@]}")
done
[ -n "$memcheck" ] && packages+=("${ravlen_valgrind_packages[@]}")
for host in "${hosts[@]}"; do
    read -r -a host_packages <<<"$(bash tests/desktop/desktop.sh --packages "$host")"
    packages+=("${host_packages[@]}")
done
ravlen_install_deps "${packages[@]}"

for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    targets=(ravlen ravlen-demo)
    # What KWin's Wayland session needs for its pointer and screenshots,
    # where the build has it (plasma-wayland-protocols installed).
    cmake --build "build-$preset" --target help | grep -q '^ravlen_compositorctl:' \
        && targets+=(ravlen_compositorctl)
    cmake --build --preset "$preset" --target "${targets[@]}"
done

# The load: a build of the project from scratch, over and over, on the same
# cores, in a session of its own, which holds everything it started (ninja
# starts each command in a process group of its own).
load_pid=
scratch=
load_pids() { ps -o pid=,stat= -s "$load_pid" | awk '$2 !~ /^Z/ { print $1 }'; }
stop_load() {
    local pids tries=50
    if [ -n "$load_pid" ]; then
        while pids=$(load_pids) && [ -n "$pids" ] && [ $tries -gt 0 ]; do
            # shellcheck disable=SC2086 # one pid a word
            kill $pids 2>/dev/null
            sleep 0.1
            tries=$((tries - 1))
        done
        wait "$load_pid" 2>/dev/null || true # its status is the kill's
    fi
    [ -n "$scratch" ] && rm -rf "$scratch"
    return 0
}
trap stop_load EXIT
if [ -n "$load" ]; then
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/ravlen-soak-load.XXXXXX")
    cmake --preset release -B "$scratch" >/dev/null
    setsid taskset -c "$cpus" bash -c 'while :; do cmake --build "$1" --clean-first -j 4; done' \
        load "$scratch" >/dev/null 2>&1 &
    load_pid=$!
    echo "Load: the project built over and over on cores $cpus (-j 4)."
fi

# run_host PRESET HOST: one host's soak, its output in the log, its status
# in the log's .status.
run_host() {
    local preset=$1 host=$2 dir=$root/build-$1/soak emulator=() environment=()
    if [ "$preset" = memcheck ]; then
        # The preset's own valgrind command, as CTest runs its tests under it.
        IFS=';' read -r -a emulator <<<"$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' \
            "$root/build-$preset/CMakeCache.txt")"
        # No OpenGL, as in the sanitizers' test preset: as Mesa's GLX and
        # EGL libraries load their drivers, the loader's strncmp reads past
        # the end of a string of its own; nothing here draws with OpenGL (a
        # client buffer integration "none", which Qt's Wayland plugin does
        # not find, gives it none).
        environment=(QT_XCB_GL_INTEGRATION=none QT_WAYLAND_DISABLE_HW_INTEGRATION=1
            QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none)
    fi
    local compositorctl=$root/build-$preset/tests/desktop/ravlen_compositorctl
    [ -x "$compositorctl" ] && environment+=("DESKTOP_COMPOSITORCTL=$compositorctl")
    mkdir -p "$dir/$host"
    local status=0
    # In a folder of its own, where a crash may leave its core.
    (
        cd "$dir/$host" && ulimit -c unlimited && rm -f core core.*
        taskset -c "$cpus" env "${environment[@]}" bash "$root/tests/desktop/desktop.sh" "$host" \
            "${emulator[@]}" \
            "$root/build-$preset/demo/ravlen-demo" --cycles "$cycles" \
            "$root/build-$preset/plugin/libravlen.so"
    ) >"$dir/$host.log" 2>&1 || status=$?
    echo "$status" >"$dir/$host.status"
}

failed=0
for preset in "${presets[@]}"; do
    echo "=== $preset: $cycles cycles on ${hosts[*]}, side by side, on cores $cpus"
    pids=()
    for host in "${hosts[@]}"; do
        run_host "$preset" "$host" &
        pids+=($!)
    done
    wait "${pids[@]}"
    for host in "${hosts[@]}"; do
        log=build-$preset/soak/$host.log
        status=$(cat "build-$preset/soak/$host.status")
        done_line=$(grep -m 1 '^cycles: done' "$log" || true)
        last=$(grep '^cycles: [0-9]' "$log" | tail -n 1 | cut -d' ' -f2 || true)
        if [ "$status" -eq 0 ] && [ -n "$done_line" ]; then
            echo "$host: passed, ${done_line#cycles: }"
            continue
        fi
        failed=1
        if [ "$status" -gt 128 ]; then
            echo "$host: CRASHED ($(kill -l $((status - 128)) 2>/dev/null || echo "status $status")) after ${last:-0} cycles (log: $log)"
            core=$(ls -t "build-$preset/soak/$host"/core* 2>/dev/null | head -n 1 || true)
            if [ -n "$core" ] && command -v gdb >/dev/null; then
                # gdb shows the crashing frame once as it loads the core.
                gdb -batch -ex bt "build-$preset/demo/ravlen-demo" "$core" 2>/dev/null \
                    | grep -E '^#' | uniq | sed 's/^/    /'
            fi
        elif [ "$status" -eq 77 ]; then
            echo "$host: skipped (a program it needs is missing; log: $log)"
        else
            echo "$host: FAILED (status $status) after ${last:-0} cycles (log: $log)"
            grep -E '^cycles: failed|^==[0-9]+==' "$log" | head -n 20 | sed 's/^/    /' || true
        fi
    done
done
exit $failed
