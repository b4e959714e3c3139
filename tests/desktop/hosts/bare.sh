# SPDX-License-Identifier: MIT
# No tray host: an X server and the session bus only, for the tests that play
# the tray host themselves (tests/desktop/tst_sni runs its own watcher).
host_packages=(xvfb dbus-daemon)
host_commands=()
host_display=x11
host_protocol=none
host_start() { :; }
