#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when
# any is missing. Sourced by the other scripts; uses sudo when not root.
ravlen_packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qtbase5-dev-tools
    # The tray reads which platform menu Qt gave it (a QPA header).
    qtbase5-private-dev
)

# The virtual desktop of the end-to-end tests and of the demo's scripted run:
# X server, window manager, XEmbed tray, pointer clicks, X tools, screenshots,
# and a private session bus for the StatusNotifierItem tests.
ravlen_desktop_packages=(
    xvfb openbox trayer xdotool wmctrl x11-utils imagemagick dbus-daemon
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
