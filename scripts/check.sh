#!/usr/bin/env bash
# Static checks of our own C++ code; any finding fails.
#  - clang-format (the committed .clang-format) over every C++ file in git;
#  - clang-tidy (the committed .clang-tidy) over every translation unit of
#    ours in the build's compile_commands.json, once per preset (Qt 5 and
#    Qt 6: their headers differ). Qt's generated moc/uic/rcc files, which live
#    in the build folders, are left out.
# Usage: scripts/check.sh [format|tidy] [preset...]   (default: both; release qt6)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh
ravlen_install_deps clang-format clang-tidy "${ravlen_qt6_packages[@]}"

what=all
case "${1:-}" in
    format | tidy) what=$1; shift ;;
esac
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release qt6)
jobs=$(nproc)
status=0

# Our C++ files: what git tracks, else (an unpacked tarball) what lies outside
# the build folders.
cxx_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- '*.cpp' '*.h'
    else
        find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
    fi
}

check_format() {
    echo "=== clang-format ($(clang-format --version))"
    local files
    mapfile -t files < <(cxx_files)
    if clang-format --dry-run --Werror "${files[@]}"; then
        echo "${#files[@]} files formatted"
    else
        echo "clang-format: run clang-format -i on the files above" >&2
        status=1
    fi
}

check_tidy() {
    local preset=$1
    local dir=build-$preset
    echo "=== clang-tidy, preset $preset ($(clang-tidy --version | grep -o 'version [0-9.]*'))"
    # Configure and build: the sources include uic's headers and moc's output.
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" >/dev/null
    # The translation units under the source tree but outside any build folder.
    local units
    mapfile -t units < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$dir/compile_commands.json" \
        | grep "^$root/" | grep -v "^$root/build" | sort -u)
    [ ${#units[@]} -gt 0 ] || { echo "no translation units in $dir" >&2; status=1; return; }
    local log
    log=$(mktemp)
    if printf '%s\0' "${units[@]}" \
        | xargs -0 -n 1 -P "$jobs" clang-tidy -p "$dir" --quiet --warnings-as-errors='*' \
            >"$log" 2>&1; then
        echo "${#units[@]} translation units clean"
    else
        # Only the findings; clang-tidy's counts of suppressed warnings are noise.
        grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" >&2 || true
        status=1
    fi
    rm -f "$log"
}

[ "$what" = tidy ] || check_format
if [ "$what" != format ]; then
    for preset in "${presets[@]}"; do
        check_tidy "$preset"
    done
fi
[ $status -eq 0 ] && echo "Static checks passed." || echo "Static checks FAILED." >&2
exit $status
