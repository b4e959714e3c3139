#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Static checks of our own code, as CI runs them; any finding fails.
#  - the licence: every file of ours but the documentation, the presets
#    (JSON has no comments), the icons and the translations (lupdate writes
#    the .ts files anew and keeps no comment) names it in its first lines;
#  - no string or byte-array literal of Qt's (QStringLiteral,
#    QByteArrayLiteral, u""_s) and no meta-type registration
#    (qRegisterMetaType, qDBusRegisterMetaType, Q_DECLARE_METATYPE) in the
#    library's code, plugin/ and tray/;
#  - clang-format (the committed .clang-format) over every C++ file in git;
#  - clang-tidy (the committed .clang-tidy, which makes every finding an
#    error; tests/.clang-tidy leaves the static analyzer out for the tests
#    that run under the sanitizers) through run-clang-tidy over every
#    translation unit of ours in the check preset's
#    build-check/compile_commands.json, each once: every target, the
#    benchmarks and the icon tool included. Qt's generated moc, uic and rcc
#    files there are left out.
# Usage: scripts/check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 0 ] || { echo "usage: scripts/check.sh (no arguments: the checks CI runs)" >&2; exit 2; }
source scripts/deps.sh
ravlen_install_deps "${ravlen_check_packages[@]}"
status=0

# Our files: what git tracks, else (an unpacked tarball) what lies outside
# the build folders.
our_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files
    else
        find . -path './build*' -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||'
    fi
}
cxx_files() {
    our_files | grep -E '\.(cpp|h)$'
}

echo "=== licence"
unlicensed=()
while IFS= read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || unlicensed+=("$file")
done < <(our_files | grep -v -E '(^|/)(LICENSE|[^/]*\.(md|json|png|ts))$')
if [ ${#unlicensed[@]} -eq 0 ]; then
    echo "every file names its licence"
else
    printf '%s: no "SPDX-License-Identifier: MIT" in its first three lines\n' "${unlicensed[@]}" >&2
    status=1
fi

echo "=== the library's data stays its own"
# forbid PATTERN WHAT WHY: fails on any line of plugin/ and tray/ (comments
# aside) that matches PATTERN, saying WHY.
forbid() {
    local found
    found=$(grep -rn -E "$1" plugin tray | grep -v -E '^[^:]+:[0-9]+: *//' || true)
    if [ -z "$found" ]; then
        echo "no $2 in plugin/ and tray/"
    else
        echo "$found" >&2
        echo "plugin/, tray/: $3" >&2
        status=1
    fi
}
# QStringLiteral and its kin point into the library's read-only data; Qt keeps
# such strings (in D-Bus messages, signal hooks, hashes) and reads them after
# the host has unloaded the library, which then crashes the host.
forbid 'QStringLiteral|QByteArrayLiteral|u"[^"]*"_s\b|"_ba\b' "Qt string literals" \
    "a Qt string literal lives in the library's data, which Qt may read after the host unloads the library (a crash); use QString::fromLatin1, or QLatin1String to compare"
# Qt's meta-type registry lives as long as the process and keeps what a
# registration hands it (a type's name, code and meta-object).
forbid 'qRegisterMetaType|qDBusRegisterMetaType|Q_DECLARE_METATYPE' "meta-type registrations" \
    "a meta-type registered from the library stays in Qt's registry after the host unloads the library (a crash when Qt uses it); pass Qt's own types"

echo "=== clang-format ($(clang-format --version))"
mapfile -t files < <(cxx_files)
if clang-format --dry-run --Werror "${files[@]}"; then
    echo "${#files[@]} files formatted"
else
    echo "clang-format: run clang-format -i on the files above" >&2
    status=1
fi

echo "=== clang-tidy ($(clang-tidy --version | grep -o 'version [0-9.]*'))"
# Configured, and moc and uic run: the sources include their output.
cmake --preset check >/dev/null
cmake --build --preset check >/dev/null
# Each translation unit of ours once: clang-tidy checks a file once for every
# compile command the database has for it, and some are built into two
# targets (tray/menuentryupdate.cpp into the plugin and its test); the first
# command, the library's where there are two, serves. Qt's generated moc, uic
# and rcc files, in build-check/, are left out.
mkdir -p build-check/tidy
python3 - "$root" >build-check/tidy/compile_commands.json <<'PY'
import json, os, sys
root = sys.argv[1]
commands = {}
for command in json.load(open(os.path.join(root, "build-check", "compile_commands.json"))):
    path = os.path.normpath(os.path.join(command["directory"], command["file"]))
    if os.path.relpath(path, root).split(os.sep)[0] not in ("..", "build-check"):
        commands.setdefault(path, command)
json.dump(list(commands.values()), sys.stdout, indent=1)
PY
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if run-clang-tidy -quiet -p build-check/tidy -j "$(nproc)" >"$log" 2>&1; then
    echo "$(grep -c '^clang-tidy' "$log") translation units clean"
else
    # The findings, without run-clang-tidy's command lines, clang-tidy's
    # counts of suppressed warnings and colours.
    sed 's/\x1b\[[0-9;]*m//g' "$log" \
        | grep -v -E '^clang-tidy|^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2 || true
    status=1
fi

[ $status -eq 0 ] && echo "Static checks passed." || echo "Static checks FAILED." >&2
exit $status
