# SPDX-License-Identifier: MIT
# No tray: openbox alone on the X server, a window manager with no panel, as
# a bare window-manager session has it. Nothing owns the XEmbed tray's
# selection or org.kde.StatusNotifierWatcher: Qt shows no tray icon.
host_packages=(openbox)
host_commands=(openbox)
host_display=x11
host_protocol=none

# The window manager is the desktop's own (desktop_window_manager keeps it
# for the whole desktop): there is no tray host to stop or start.
host_start() { desktop_window_manager; }
