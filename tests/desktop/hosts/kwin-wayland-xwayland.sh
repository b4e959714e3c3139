# SPDX-License-Identifier: MIT
# kwin-wayland.sh's Plasma Wayland session with the messenger on Xwayland
# (an X11 client: QT_QPA_PLATFORM=xcb, as a user forces it or a program
# without Qt's Wayland plugin runs), on the display and with the cookie KWin
# gives the programs of its session. KWin is the X11 window manager there:
# it keeps the EWMH answers (_NET_ACTIVE_WINDOW) the matrix reads on X11.
# Keys come from KWin's fake input, like the pointer: an X11 client's own
# keys (xdotool's XTEST) would reach only X11 clients, not the shell's menu.
source "$desktop_here/hosts/kwin-wayland.sh"
host_commands+=(xprop xdotool wmctrl)

host_messenger_env() {
    kwin_wayland_session_env
    cat "$HOST_DIR/session.env"
    echo QT_QPA_PLATFORM=xcb
}

host_key() { kwin_wayland_ctl key "$@"; }
