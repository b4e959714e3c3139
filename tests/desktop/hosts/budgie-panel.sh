# SPDX-License-Identifier: MIT
# Budgie 10.7 on X11 as its session starts it: budgie-wm (Budgie's window
# manager, mutter's), GNOME's settings daemon's XSETTINGS part (gsd-xsettings)
# and budgie-panel, which takes its layout from gsettings: on a first start
# with no panels there it lays out Budgie's default, a panel along the bottom
# with the menu at its left end and at its right the tray, the clock and
# Raven's trigger. Budgie 10.7's tray is XEmbed only (it hosts no StatusNotifierItem),
# so Qt embeds its icon and reads the clicks itself; the right button opens
# Qt's menu.
host_packages=(budgie-core dconf-service libglib2.0-bin gnome-settings-daemon dbus-daemon)
host_commands=(budgie-panel budgie-wm gsettings dbus-daemon)
host_display=x11
host_protocol=xembed

budgie_env=()

# Settings, through dconf: the desktop's plain backdrop (budgie-wm draws it),
# no screen blanking, no notification banners.
budgie_settings() {
    desktop_gsettings "${budgie_env[@]}" <<'SETTINGS'
org.gnome.desktop.session idle-delay 0
org.gnome.desktop.notifications show-banners false
org.gnome.desktop.background picture-options 'none'
org.gnome.desktop.background primary-color '#33506a'
SETTINGS
}

host_start() {
    budgie_env=(GSETTINGS_BACKEND=dconf XDG_CURRENT_DESKTOP=Budgie:GNOME XDG_SESSION_TYPE=x11
        XDG_SESSION_DESKTOP=budgie-desktop NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
        "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOST_DIR/system_bus")
    desktop_system_bus || { desktop_log "the stand-in system bus did not start:"; desktop_log_tail system-bus; return 1; }
    budgie_settings || { desktop_log "the Budgie settings could not be written:"; desktop_log_tail dconf; return 1; }
    # The window manager and the settings daemon stay when the panel is
    # stopped and started again, as in a session.
    desktop_window_manager budgie-wm env "${budgie_env[@]}" budgie-wm --replace || return 1
    desktop_session_spawn gsd-xsettings env "${budgie_env[@]}" /usr/libexec/gsd-xsettings
    desktop_spawn budgie-panel env "${budgie_env[@]}" budgie-panel --replace
    desktop_wait 60 desktop_window_viewable '^budgie-panel$' && return 0
    desktop_log "budgie-panel did not start:"
    desktop_log_tail budgie-panel
    return 1
}

# A Budgie session names its desktop to every application it starts.
host_messenger_env() { echo XDG_CURRENT_DESKTOP=Budgie:GNOME; }
