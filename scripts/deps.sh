#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when
# any is missing. Sourced by the other scripts; uses sudo when not root.
ravlen_packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qtbase5-dev-tools
    # The tray reads which platform menu Qt gave it (a QPA header).
    qtbase5-private-dev
    # The tray tests: a private session bus, an X display, an XEmbed tray
    # and synthetic clicks.
    dbus-daemon xvfb trayer xdotool
)

ravlen_install_deps() {
    local missing=()
    local package
    for package in "${ravlen_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
