#!/usr/bin/env bash
# Static checks of our own C++ code; any finding fails.
#  - clang-format (the committed .clang-format) over every C++ file in git;
#  - clang-tidy (the committed .clang-tidy) over every translation unit of
#    ours in a build's compile_commands.json; Qt's generated moc/uic/rcc
#    files, which live in the build folders, are left out. The first preset
#    (Qt 5) gets every check. The others (Qt 6) get the checks whose findings
#    hang on Qt's types (qsizetype sizes, class iterators, containers that
#    copy differently): the whole set again would double the time for the
#    same findings. --full gives every preset every check.
# Usage: scripts/check.sh [--full] [format|tidy] [preset...]
#        (default: both checks; presets release qt6)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/deps.sh
ravlen_install_deps clang-format clang-tidy "${ravlen_qt6_packages[@]}"

full=false
if [ "${1:-}" = --full ]; then
    full=true
    shift
fi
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

# The checks of .clang-tidy whose findings can differ between Qt 5 and Qt 6.
qt_type_checks=$(
    IFS=,
    checks=(-*
        bugprone-narrowing-conversions cppcoreguidelines-narrowing-conversions
        bugprone-implicit-widening-of-multiplication-result
        readability-qualified-auto modernize-use-auto modernize-loop-convert
        cppcoreguidelines-pro-type-member-init readability-container-size-empty
        performance-*)
    echo "${checks[*]}"
)

check_tidy() { # <preset> [clang-tidy options...]
    local preset=$1
    shift
    local dir=build-$preset
    echo "=== clang-tidy, preset $preset ($(clang-tidy --version | grep -o 'version [0-9.]*'))${1:+, $*}"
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
        | xargs -0 -n 1 -P "$jobs" clang-tidy -p "$dir" --quiet --warnings-as-errors='*' "$@" \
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
    check_tidy "${presets[0]}"
    for preset in "${presets[@]:1}"; do
        if $full; then
            check_tidy "$preset"
        else
            check_tidy "$preset" --checks="$qt_type_checks"
        fi
    done
fi
[ $status -eq 0 ] && echo "Static checks passed." || echo "Static checks FAILED." >&2
exit $status
