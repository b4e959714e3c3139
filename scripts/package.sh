#!/usr/bin/env bash
# Builds the Debian packages and checks them: ravlen (Qt 5, preset release) and
# ravlen-qt6 (Qt 6, preset qt6), each in <build dir>/package/. Checks the
# control fields, that the package holds the plugin and nothing else, and that
# the unpacked library finds every library it links.
#
# Usage: scripts/package.sh [--install] [preset...]
#   --install  also installs each package with apt-get, checks what dpkg put
#              where, and removes it again. It changes the machine: for CI and
#              throwaway machines.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps dpkg-dev "${ravlen_qt6_packages[@]}"

install_check=false
if [ "${1:-}" = --install ]; then
    install_check=true
    shift
fi
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release qt6)

plugin_dir=/usr/lib/ondrix/plugins
plugin=$plugin_dir/libravlen.so
jobs=$(nproc)

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

cache_value() { # <build dir> <cache variable>
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

field() { # <deb> <control field>
    dpkg-deb -f "$1" "$2"
}

check_package() { # <deb> <Qt major> <project version>
    local deb=$1 major=$2 version=$3
    local name=ravlen
    [ "$major" = 5 ] || name=ravlen-qt$major

    echo "--- $deb"
    dpkg-deb -I "$deb"
    [ "$(field "$deb" Package)" = "$name" ] || fail "$deb: package name is not $name"
    [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: version is not $version"
    [ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] \
        || fail "$deb: architecture is not this machine's"
    [ -n "$(field "$deb" Maintainer)" ] || fail "$deb: no maintainer"
    [ -n "$(field "$deb" Description)" ] || fail "$deb: no description"
    # Depends, as package names alone.
    local depends
    depends=$(field "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')
    local lib
    for lib in "libqt${major}widgets${major}" libc6 libstdc++6; do
        grep -Fxq "$lib" <<<"$depends" || fail "$deb: Depends lacks $lib"
    done

    # The plugin and the folders leading to it, nothing else.
    local listing expected
    listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $NF }' | sort)
    expected=$(printf '%s\n' "drwxr-xr-x ./usr/" "drwxr-xr-x ./usr/lib/" \
        "drwxr-xr-x ./usr/lib/ondrix/" "drwxr-xr-x .$plugin_dir/" "-rw-r--r-- .$plugin" | sort)
    [ "$listing" = "$expected" ] || fail "$deb: unexpected contents:"$'\n'"$listing"

    # Unpacked into a throwaway root, the library is a Qt plugin of the
    # right Qt, and every library it links is on this machine.
    local root
    root=$(mktemp -d)
    dpkg-deb -x "$deb" "$root"
    local so=$root$plugin
    [ -f "$so" ] || fail "$deb: $plugin missing"
    local symbol
    for symbol in qt_plugin_instance qt_plugin_query_verification_data; do
        nm -D --defined-only "$so" | grep -q " T $symbol\$" || fail "$deb: $symbol not exported"
    done
    readelf -d "$so" | grep -q "NEEDED.*libQt${major}Widgets\.so\.${major}" \
        || fail "$deb: the library does not link Qt $major"
    if ldd "$so" | grep -q 'not found'; then
        ldd "$so" >&2
        fail "$deb: unresolved libraries"
    fi
    rm -rf "$root"

    # Dependencies satisfiable here, without installing anything.
    ravlen_apt install --simulate -qq "./$deb" >/dev/null \
        || fail "$deb: apt-get cannot install it"

    $install_check || return 0
    echo "--- installing $name"
    ravlen_apt install -y -qq "./$deb" >/dev/null
    dpkg-query -W -f='${Status}' "$name" | grep -q 'install ok installed' \
        || fail "$name: not installed"
    dpkg -L "$name" | grep -qx "$plugin" || fail "$name: dpkg does not list $plugin"
    [ -f "$plugin" ] || fail "$name: $plugin not on disk"
    ravlen_apt remove -y -qq "$name" >/dev/null
    if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
        fail "$name: still installed after apt-get remove"
    fi
    [ ! -e "$plugin" ] || fail "$name: $plugin left behind after apt-get remove"
    echo "$name installs and removes cleanly"
}

for preset in "${presets[@]}"; do
    echo "=== $preset"
    dir=build-$preset
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    [ "$(cache_value "$dir" CMAKE_BUILD_TYPE)" = Release ] \
        || fail "$preset: packages are made from release builds"
    rm -f "$dir"/package/*.deb
    (cd "$dir" && cpack -G DEB)
    debs=("$dir"/package/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "$preset: expected one .deb"
    check_package "${debs[0]}" "$(cache_value "$dir" RAVLEN_QT_MAJOR)" \
        "$(cache_value "$dir" CMAKE_PROJECT_VERSION)"
done
echo "Packages built and checked."
