#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages the build, the tests and the demo need, when
# any is missing. Sourced by the other scripts; uses sudo when not root.
ravlen_packages=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qtbase5-dev-tools
    # The tray reads which platform menu Qt gave it (a QPA header).
    qtbase5-private-dev
    # The tray asks the X11 window manager on Qt's connection (xcb).
    libxcb1-dev
    # And a Wayland compositor, on Qt's connection: libwayland-client's
    # headers; wayland-scanner (libwayland-bin, with libwayland-dev) writes
    # the tests' protocol code.
    libwayland-dev
    # The translations: lupdate and lrelease (qttools5-dev-tools) and CMake's
    # Qt5LinguistTools (qttools5-dev).
    qttools5-dev qttools5-dev-tools
)
# The Qt 6 build (preset qt6): moc, uic and rcc come with qt6-base-dev-tools,
# under /usr/lib/qt6/libexec; the QPA header with qt6-base-private-dev;
# lupdate and lrelease with qt6-l10n-tools, CMake's Qt6LinguistTools with
# qt6-tools-dev (which needs qt6-tools-dev-tools).
ravlen_qt6_packages=(qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools)

# ravlen_as_root <command...>: runs the command as root, through sudo when not
# root already.
ravlen_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# ravlen_apt <apt-get arguments...>: apt-get as root, without questions, and
# waiting for another apt or dpkg run (unattended upgrades on a fresh machine)
# to finish rather than failing.
ravlen_apt() {
    ravlen_as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=300 "$@"
}

# The virtual desktop of the end-to-end tests and of the demo's scripted run:
# X server, window manager, XEmbed tray, pointer clicks, X tools, screenshots,
# and a private session bus for the StatusNotifierItem tests.
ravlen_desktop_packages=(
    xvfb openbox trayer xdotool wmctrl x11-utils x11-xserver-utils imagemagick dbus-daemon
    # The icon theme's index, which the tests' icons by name go with.
    hicolor-icon-theme
    # KWin's fake-input protocol, for the pointer on KWin's Wayland session.
    plasma-wayland-protocols
)

# The memcheck preset and the benchmarks (callgrind).
ravlen_valgrind_packages=(valgrind)
# scripts/check.sh: clang-format, clang-tidy and its run-clang-tidy.
ravlen_check_packages=(clang-format clang-tidy)
# scripts/package.sh: CPack's dpkg-shlibdeps, lintian, and the hicolor theme
# with GTK's icon cache, which the installed package's icons go into.
ravlen_deb_packages=(dpkg-dev lintian hicolor-icon-theme gtk-update-icon-cache)
# The benchmarks' B4 (on the desktop tier's harness besides): libdbus for its
# bus monitor.
ravlen_bench_packages=(libdbus-1-dev)
# The real-desktop matrix (scripts/desktops.sh) besides each host's own
# packages: OCR, which reads the entries off the host-drawn menus.
ravlen_matrix_packages=(tesseract-ocr)

ravlen_install_deps() {
    local missing=()
    local package
    for package in "${ravlen_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    ravlen_apt update -qq
    ravlen_apt install -y -qq --no-install-recommends "${missing[@]}"
}
