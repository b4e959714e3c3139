# SPDX-License-Identifier: MIT
# gnome-wayland.sh's GNOME Shell Wayland session with the messenger on
# Xwayland (an X11 client: QT_QPA_PLATFORM=xcb), on the shell's X display and
# with its cookie. mutter is the X11 window manager there: it keeps the EWMH
# answers (_NET_ACTIVE_WINDOW) the matrix reads on X11. Keys come from the
# remote-desktop session, like the pointer: an X11 client's own keys
# (xdotool's XTEST) would reach only X11 clients, not the shell's menu.
source "$desktop_here/hosts/gnome-wayland.sh"
host_commands+=(xprop xdotool wmctrl)

host_messenger_env() {
    gnome_wayland_x11_env
    echo QT_QPA_PLATFORM=xcb
    echo XDG_CURRENT_DESKTOP=GNOME
    echo XDG_SESSION_TYPE=wayland
}

host_key() { gnome_wayland_ctl key "$@"; }
