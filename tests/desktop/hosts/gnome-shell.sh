# SPDX-License-Identifier: MIT
# GNOME Shell 43 on X11 (its own window manager) with the AppIndicator
# extension, which shows StatusNotifierItems in the top bar (32 px high), at
# its right end, left of the system menu. A single left click opens the
# item's menu (at once for a new item, after the double-click time once an
# Activate has succeeded); the extension keeps the double click to itself and
# sends one Activate for it; the middle button sends SecondaryActivate, the
# right one opens the menu. The menu is the shell's own, below the icon: Down
# selects its first entry, Return chooses. A submenu opens within the menu,
# below its entry, when Return chooses that; the focus stays on the entry,
# and the next Down goes to the submenu's first.
host_packages=(gnome-shell gnome-shell-extension-appindicator dconf-service libglib2.0-bin dbus-daemon)
host_commands=(gnome-shell gsettings dbus-daemon)
host_display=x11
host_protocol=sni
host_single_click=menu
host_submenu=inside
# The extension draws no tooltip (it reads no ToolTip at all).
host_tooltip="the AppIndicator extension shows no tooltip"

gnome_shell_extension=ubuntu-appindicators@ubuntu.com

# What the shell's processes see beyond the harness's HOME and XDG folders:
# software GL on Xvfb, the stand-in system bus, and the folder that holds the
# session mode below (env arguments, set by host_start).
gnome_shell_env=()

# Settings, through dconf (whose writer the private session bus does not
# start by itself): the extension on; no welcome dialog, screen blanking,
# lock screen or notification banners over the top bar; the desktop's plain
# backdrop.
gnome_shell_settings() {
    desktop_gsettings "${gnome_shell_env[@]}" <<SETTINGS
org.gnome.shell enabled-extensions ['$gnome_shell_extension']
org.gnome.shell welcome-dialog-last-shown-version '999'
org.gnome.desktop.session idle-delay 0
org.gnome.desktop.screensaver lock-enabled false
org.gnome.desktop.lockdown disable-lock-screen true
org.gnome.desktop.notifications show-banners false
org.gnome.desktop.background picture-options 'none'
org.gnome.desktop.background primary-color '#33506a'
SETTINGS
}

# The extension draws named icons from GTK's icon theme, which GTK reads from
# its settings file on X11 where no settings daemon runs; the shell's own
# from GNOME's interface setting.
host_icon_theme() {
    desktop_gtk_icon_theme "$1"
    desktop_dconf || return 1
    if [ -n "$1" ]; then
        env "${gnome_shell_env[@]}" gsettings set org.gnome.desktop.interface icon-theme "$1"
    else
        env "${gnome_shell_env[@]}" gsettings reset org.gnome.desktop.interface icon-theme
    fi
}

# Each start of the shell logs to a file of its own (gnome-shell.N.log), so the
# logs of a shell that was stopped and started again are all kept.
gnome_shell_starts=0
gnome_shell_log() { echo "gnome-shell.$gnome_shell_starts"; }

# The startup animation is over (until then a pane over the whole screen takes
# every click); the shell logs this line then.
gnome_shell_started() { grep -q 'GNOME Shell started at' "$HOST_DIR/$(gnome_shell_log).log"; }

host_start() {
    gnome_shell_env=(LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=dconf XDG_SESSION_TYPE=x11
        XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1 "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOST_DIR/system_bus"
        "XDG_DATA_DIRS=$HOST_DIR/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}")
    desktop_system_bus || { desktop_log "the stand-in system bus did not start:"; desktop_log_tail system-bus; return 1; }
    gnome_shell_settings || { desktop_log "the GNOME settings could not be written:"; desktop_log_tail dconf; return 1; }
    # The ordinary user session less the overview: a fresh session starts in
    # the overview, which covers the messenger's windows until a user
    # dismisses it. The shell reads session modes from the system data folders.
    mkdir -p "$HOST_DIR/share/gnome-shell/modes"
    echo '{ "parentMode": "user", "hasOverview": false }' >"$HOST_DIR/share/gnome-shell/modes/tray-test.json"
    gnome_shell_starts=$((gnome_shell_starts + 1))
    desktop_spawn "$(gnome_shell_log)" env "${gnome_shell_env[@]}" gnome-shell --x11 --replace --sm-disable --mode=tray-test
    desktop_wait 60 gnome_shell_started && desktop_wait 30 desktop_sni_host_ready && return 0
    desktop_log "gnome-shell did not start:"
    desktop_log_tail "$(gnome_shell_log)"
    return 1
}

# A GNOME session names its desktop to every application it starts.
host_messenger_env() { echo XDG_CURRENT_DESKTOP=GNOME; }
