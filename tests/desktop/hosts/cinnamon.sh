# SPDX-License-Identifier: MIT
# Cinnamon 5.6 (Linux Mint's desktop) on X11 as its session starts it: the
# shell, which is its own window manager (muffin, software GL on Xvfb), with
# its default panel along the bottom; the settings daemon's XSETTINGS part
# (csd-xsettings); and xapp-sn-watcher, which the session's autostart starts
# by hand here. xapp-sn-watcher serves org.kde.StatusNotifierWatcher and
# shows each StatusNotifierItem as an XApp status icon, which the panel's
# xapp-status applet draws (its menu the watcher's GTK menu through
# libdbusmenu-gtk); the panel's systray applet is an XEmbed tray besides
# (hosts/cinnamon-xembed.sh). A click sends Activate, the middle button
# SecondaryActivate, the right one opens the menu above the icon: Down
# selects its first entry, Return chooses.
#
# The watcher reports a host for as long as it runs, and the shell registers
# none: the applet shows itself by its XApp status icon monitor's name
# (org.x.StatusIconMonitor.cinnamon_0), which comes and goes with the shell.
host_packages=(cinnamon cinnamon-settings-daemon xapp-sn-watcher dconf-service libglib2.0-bin
    dbus-daemon)
host_commands=(cinnamon csd-xsettings gsettings dbus-daemon)
host_display=x11
host_protocol=sni
# The applet reads the tooltip's title as Pango markup.
host_tooltip=markup

cinnamon_watcher=/usr/libexec/xapps/sn-watcher/xapp-sn-watcher

# What the session's processes see beyond the harness's HOME and XDG
# folders: software GL on Xvfb, the stand-in system bus (the shell does not
# start without a system bus), and the desktop's name, which xapp-sn-watcher
# checks against the desktops it serves (org.x.apps.statusicon).
cinnamon_env=()

# Settings, through dconf: no screen saver or lock, no notification banners
# over the panel, the desktop's plain backdrop.
cinnamon_settings() {
    desktop_gsettings "${cinnamon_env[@]}" <<'SETTINGS'
org.cinnamon.desktop.session idle-delay 0
org.cinnamon.desktop.screensaver lock-enabled false
org.cinnamon.desktop.notifications display-notifications false
org.cinnamon.desktop.background picture-options 'none'
org.cinnamon.desktop.background primary-color '#33506a'
SETTINGS
}

# The xapp-status applet shows itself by its monitor's name, once the panel
# is drawn.
cinnamon_applet_ready() {
    local name
    for name in $(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames); do
        case $name in org.x.StatusIconMonitor.*) return 0 ;; esac
    done
    return 1
}

# The watcher draws named icons through GTK's icon theme, which the settings
# daemon hands GTK (XSETTINGS) from Cinnamon's interface setting.
host_icon_theme() {
    desktop_dconf || return 1
    if [ -n "$1" ]; then
        env "${cinnamon_env[@]}" gsettings set org.cinnamon.desktop.interface icon-theme "$1"
    else
        env "${cinnamon_env[@]}" gsettings reset org.cinnamon.desktop.interface icon-theme
    fi
}

cinnamon_starts=0
cinnamon_log() { echo "cinnamon.$cinnamon_starts"; }

host_start() {
    cinnamon_env=(LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=dconf XDG_SESSION_TYPE=x11
        XDG_CURRENT_DESKTOP=X-Cinnamon NO_AT_BRIDGE=1
        "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOST_DIR/system_bus")
    desktop_system_bus || { desktop_log "the stand-in system bus did not start:"; desktop_log_tail system-bus; return 1; }
    cinnamon_settings || { desktop_log "the Cinnamon settings could not be written:"; desktop_log_tail dconf; return 1; }
    # The settings daemon stays when the shell is stopped and started again.
    desktop_session_spawn csd-xsettings env "${cinnamon_env[@]}" csd-xsettings
    cinnamon_starts=$((cinnamon_starts + 1))
    desktop_spawn "$(cinnamon_log)" env "${cinnamon_env[@]}" cinnamon --replace
    cinnamon_pid=$desktop_spawned
    if ! desktop_wait 90 cinnamon_applet_ready; then
        desktop_log "cinnamon did not start:"
        desktop_log_tail "$(cinnamon_log)"
        return 1
    fi
    desktop_sni_host_ready || cinnamon_start_watcher
}

cinnamon_start_watcher() {
    desktop_spawn xapp-sn-watcher env "${cinnamon_env[@]}" "$cinnamon_watcher"
    desktop_wait 30 desktop_sni_host_ready && return 0
    desktop_log "xapp-sn-watcher did not start:"
    desktop_log_tail xapp-sn-watcher
    return 1
}

# A Cinnamon session names its desktop to every application it starts.
host_messenger_env() { echo XDG_CURRENT_DESKTOP=X-Cinnamon; }

# xapp-sn-watcher alone, no shell. It takes the watcher's name only once an
# XApp status icon monitor has shown itself (started before the shell, it
# waits for Cinnamon's applet), so a watcher with no host is the one the
# shell left behind: the session started, then the shell stopped. It then
# reports no host (IsStatusNotifierHostRegistered turns false, with no
# signal) and quits some 30 s later.
host_start_watcher() {
    host_start && host_stop_tray
}

# The shell quits (and with it the window manager and the applet's monitor),
# xapp-sn-watcher stays and still reports a host.
host_stop_tray() {
    desktop_end "$cinnamon_pid"
    return 0
}
