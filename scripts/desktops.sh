#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real-desktop matrix: installs what the tray hosts need when it is
# missing (each host's Debian packages, listed in tests/desktop/hosts/*.sh),
# builds the presets, runs each host's matrix test (CTest desktop_matrix_<host>,
# through tests/desktop/desktop.sh) and prints the matrix, host x check.
# Exits non-zero when any check failed or a host was skipped.
#
# Usage: scripts/desktops.sh [--names] [PRESET...] [-- HOST...]
#   default presets: release qt6; default hosts: every host file but "bare".
#   --names: with the plugin's icons installed by name, as a package or
#   `cmake --install` puts them: the build's hicolor theme in XDG_DATA_DIRS for
#   the host and the messenger (without it, the names are absent and the
#   plugin draws its icons).
# Screenshots: build-<preset>/tests/runs/desktop_matrix_<host>/latest/.
# RAVLEN_MATRIX_JOBS: how many hosts run at once (default two per core, at
# least four: a desktop mostly waits, but the shells that draw with software
# GL need a core's share while they start and draw; at three per core a
# desktop started among five others on two cores now and then showed no
# tray icon at all).
# RAVLEN_MATRIX_RUNS: how many times a host's row may run until it passes
# (default 2): on a small machine with six desktops to a core pair, a real
# desktop now and then misses a step under the load (a click counted into
# the one before it, a shell slow to draw its tray after a restart); a row
# that passes only on its second run is printed as flaky, and its first
# run's log stays in build-<preset>/matrix.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

presets=()
hosts=()
names=
if [ "${1:-}" = --names ]; then
    names=1
    shift
fi
while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
        shift
        hosts=("$@")
        break
    fi
    presets+=("$1")
    shift
done
[ ${#presets[@]} -gt 0 ] || presets=(release qt6)
if [ ${#hosts[@]} -eq 0 ]; then
    for file in tests/desktop/hosts/*.sh; do
        host=$(basename "$file" .sh)
        [ "$host" = bare ] || hosts+=("$host")
    done
fi

packages=("${ravlen_desktop_packages[@]}" "${ravlen_matrix_packages[@]}")
for preset in "${presets[@]}"; do
    [ "$preset" = qt6 ] && packages+=("${ravlen_qt6_packages[@]}")
done
for host in "${hosts[@]}"; do
    read -r -a host_packages <<<"$(bash tests/desktop/desktop.sh --packages "$host")"
    packages+=("${host_packages[@]}")
done
start=$SECONDS
ravlen_install_deps "${packages[@]}"
echo "Packages ready in $((SECONDS - start)) s."

pattern="^desktop_matrix_($(IFS='|'; echo "${hosts[*]}"))\$"
jobs=${RAVLEN_MATRIX_JOBS:-$(($(nproc) * 2))}
[ "$jobs" -ge 4 ] || jobs=4
[ "$jobs" -le ${#hosts[@]} ] || jobs=${#hosts[@]}
failed=0
cells=$(mktemp)
trap 'rm -f "$cells"' EXIT
for preset in "${presets[@]}"; do
    echo "=== $preset"
    # The preset, with the matrix's tests registered.
    cmake --preset "$preset" -DRAVLEN_DESKTOP_MATRIX=ON >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" --target tst_desktopmatrix
    # Each host has its own X server and bus: they run side by side, as many
    # at once as the machine has room for.
    # -V: every test's output goes to the log, the cells of passing ones too.
    # Not through the test preset, which leaves the matrix to this script.
    data_dirs=${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
    icon_names=absent
    if [ -n "$names" ]; then
        data_dirs=$PWD/build-$preset/share:$data_dirs
        icon_names=installed
    fi
    XDG_DATA_DIRS=$data_dirs RAVLEN_ICON_NAMES=$icon_names \
        ctest --test-dir "build-$preset" -R "$pattern" -j "$jobs" -V \
        --repeat until-pass:"${RAVLEN_MATRIX_RUNS:-2}" \
        >"build-$preset/matrix.log" 2>&1 || true
    grep -E '^ *([0-9]+/[0-9]+ )?Test +#|tests passed' "build-$preset/matrix.log" || true
    grep -q 'tests passed, 0 tests failed' "build-$preset/matrix.log" || failed=1
    # A host's row started more than once failed before it passed (or not).
    grep -oE '^ *Start +[0-9]+: desktop_matrix_[^ ]+' "build-$preset/matrix.log" \
        | sed 's/.*desktop_matrix_//' | sort | uniq -d \
        | sed "s/^/flaky: $preset, /; s/\$/ (failed, then ran again)/" || true
    grep -E '^([0-9]+: )?matrix-cell'$'\t' "build-$preset/matrix.log" | sed 's/^[0-9]*: //' >>"$cells" || true
    # A host that was skipped (not installed) or did not come up has no cells.
    if grep -qE '\*\*\*(Skipped|Not Run)' "build-$preset/matrix.log"; then
        failed=1
    fi
done

# The matrix: one row per host and Qt version, one column per check.
echo
awk -F'\t' '
    { row = $2 " (" $3 ")"; if (!(row in seen)) { seen[row] = 1; rows[++nrows] = row }
      if (!($4 in known)) { known[$4] = 1; checks[++nchecks] = $4 }
      cell[row, $4] = $5 }
    END {
        # Each column as wide as its check or its longest cell ("n/a (why)").
        for (c = 1; c <= nchecks; c++) {
            width[c] = length(checks[c])
            for (r = 1; r <= nrows; r++)
                if (((rows[r], checks[c]) in cell) && length(cell[rows[r], checks[c]]) > width[c])
                    width[c] = length(cell[rows[r], checks[c]])
        }
        printf "%-28s", "host"
        for (c = 1; c <= nchecks; c++) printf " | %-*s", width[c], checks[c]
        printf "\n"
        for (r = 1; r <= nrows; r++) {
            printf "%-28s", rows[r]
            for (c = 1; c <= nchecks; c++) {
                value = ((rows[r], checks[c]) in cell) ? cell[rows[r], checks[c]] : "-"
                printf " | %-*s", width[c], value
            }
            printf "\n"
        }
    }' "$cells"
# Each host's last run counts, as in the table.
awk -F'\t' '{ cell[$2 FS $3 FS $4] = $5 } END { for (k in cell) if (cell[k] == "FAIL") exit 1 }' \
    "$cells" || failed=1
if [ "$failed" -ne 0 ]; then
    echo "The matrix has failures (logs: build-<preset>/matrix.log)." >&2
    exit 1
fi
echo "Every check passed on every host."
