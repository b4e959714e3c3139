#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages and checks them: ravlen (Qt 5, preset release) and
# ravlen-qt6 (Qt 6, preset qt6), each in build-<preset>/package/. Each package
# must pass lintian (cmake/lintian-overrides.in names the findings accepted,
# and why), depend on the Qt build it was built against, hold the plugin and
# its icons and nothing else of ours, and survive the real round trip:
# apt-get installs it, the icon cache lists its icons, the installed plugin
# loads into the demo host (built by the same preset) and starts, apt-get
# removes it again.
#
# The round trip changes the machine, so it refuses to run where a ravlen
# package is installed already. Usage: scripts/package.sh [preset...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ravlen_install_deps "${ravlen_deb_packages[@]}" "${ravlen_qt6_packages[@]}"

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(release qt6)

plugin=/usr/lib/ondrix/plugins/libravlen.so
hicolor=/usr/share/icons/hicolor

fail() {
    echo "package.sh: $*" >&2
    exit 1
}

installed() { # <package>
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'
}

for name in ravlen ravlen-qt6; do
    ! installed "$name" || fail "$name is installed here; remove it first (apt-get remove $name)"
done
# The package this run installed, removed again however the run ends.
round_trip=
trap '[ -z "$round_trip" ] || ravlen_apt remove -y -qq "$round_trip" >/dev/null' EXIT

# loads <demo program>: the installed plugin loads into the demo host and
# starts: the scripted run gets as far as three conferences and two alerts
# (a second or two; the minute allowed is for a loaded machine).
loads() {
    local log pid status=1
    log=$(mktemp)
    QT_QPA_PLATFORM=offscreen "$1" --scenario "$plugin" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        if grep -q '^scenario: ready' "$log"; then
            status=0
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ $status -eq 0 ] || sed 's/^/  demo: /' "$log" >&2
    rm -f "$log"
    return $status
}

for preset in "${presets[@]}"; do
    echo "=== $preset"
    dir=build-$preset
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    rm -f "$dir"/package/*.deb
    cpack --preset "$preset"
    debs=("$dir"/package/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "$preset: expected one .deb"
    deb=${debs[0]}
    name=$(dpkg-deb -f "$deb" Package)

    echo "--- $deb"
    dpkg-deb -I "$deb"
    # Lintian warns when run as root, as in CI, to no purpose here.
    lintian --fail-on error,warning,info --display-info "$deb" 2> >(grep -v 'running with root' >&2) \
        || fail "$deb: lintian findings above"

    # The Qt build the plugin's use of Qt's private classes was built for, as
    # the Qt core library installed here provides it.
    core=libqt5core5a
    [ "$name" = ravlen ] || core=libqt6core6
    abi=$(dpkg-query -W -f='${Provides}' "$core")
    [ -n "$abi" ] || fail "$core provides no Qt ABI package"
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF "$abi" \
        || fail "$deb: does not depend on $abi"

    # Folders, the plugin, its icons (the build's hicolor theme, as the icon
    # program drew it), its copyright file and lintian's overrides: nothing
    # of the tests', the tools' or the demo's.
    listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $NF }' | sort)
    expected="-rw-r--r-- .$plugin"$'\n'"-rw-r--r-- ./usr/share/doc/$name/copyright"
    expected+=$'\n'"-rw-r--r-- ./usr/share/lintian/overrides/$name"
    icons=$(cd "$dir/share" && find icons/hicolor -type f -printf '-rw-r--r-- ./usr/share/%p\n')
    [ -n "$icons" ] || fail "$preset: the build drew no icons"
    expected+=$'\n'"$icons"
    [ "$listing" = "$(sort <<<"$expected")" ] || fail "$deb: unexpected files:"$'\n'"$listing"

    echo "--- installing $name"
    round_trip=$name
    ravlen_apt install -y -qq "./$deb" >/dev/null
    installed "$name" || fail "$name: not installed"
    dpkg -L "$name" | grep -qx "$plugin" || fail "$name: dpkg does not list $plugin"
    loads "$dir/demo/ravlen-demo" || fail "$name: the installed $plugin does not load"
    # hicolor-icon-theme's file trigger has cached the icons for GTK programs.
    grep -q ravlen-tray-alert "$hicolor/icon-theme.cache" \
        || fail "$name: the icon cache of $hicolor does not list the icons"
    ravlen_apt remove -y -qq "$name" >/dev/null
    round_trip=
    ! installed "$name" || fail "$name: still installed after apt-get remove"
    [ ! -e "$plugin" ] || fail "$name: $plugin left behind after apt-get remove"
    ! grep -q ravlen-tray-alert "$hicolor/icon-theme.cache" \
        || fail "$name: the icon cache of $hicolor still lists the icons after apt-get remove"
    echo "$name: lintian clean; installs, loads and removes cleanly"
done
echo "Packages built and checked."
