# SPDX-License-Identifier: MIT
# MATE 1.26 as its session starts it: marco (MATE's window manager), MATE's
# settings daemon and mate-panel with its default layout (a top panel with
# the menu bar, the notification area and the clock at its right end; a
# bottom one with the window list). The notification area is both a
# StatusNotifier host (its applet serves org.kde.StatusNotifierWatcher) and
# an XEmbed tray; the messenger is on the bus here, so Qt takes the
# StatusNotifierItem path (hosts/mate-panel-xembed.sh keeps it off). Each
# click sends Activate (middle: SecondaryActivate); the right button opens
# the applet's GTK menu, below the icon: Down selects its first entry, Return
# chooses.
#
# The panel's applets run out of process (/usr/lib/mate-panel/*-applet), each
# a D-Bus service the panel calls by its factory's name; the private bus
# starts no service, so they are started here before the panel, as the
# session bus would start them.
host_packages=(mate-panel marco mate-settings-daemon mate-settings-daemon-common dconf-service
    libglib2.0-bin)
host_commands=(mate-panel marco mate-settings-daemon gsettings)
host_display=x11
host_protocol=sni
# The applet reads the tooltip's title as Pango markup.
host_tooltip=markup

mate_env=(GSETTINGS_BACKEND=dconf XDG_CURRENT_DESKTOP=MATE XDG_SESSION_TYPE=x11 NO_AT_BRIDGE=1)
mate_applets=(notification-area-applet clock-applet wnck-applet)

# The desktop's plain backdrop, without the file manager that draws it in a
# session, and nothing that covers the screen the checks read: no screen
# saver, no notification of the settings daemon's.
mate_settings() {
    desktop_gsettings "${mate_env[@]}" <<'SETTINGS'
org.mate.background draw-background false
SETTINGS
}

# The applet's named icons come from GTK's icon theme, which MATE's settings
# daemon hands GTK (XSETTINGS) from MATE's interface setting.
host_icon_theme() {
    desktop_dconf || return 1
    if [ -n "$1" ]; then
        env "${mate_env[@]}" gsettings set org.mate.interface icon-theme "$1"
    else
        env "${mate_env[@]}" gsettings reset org.mate.interface icon-theme
    fi
}

host_start() {
    mate_settings || { desktop_log "the MATE settings could not be written:"; desktop_log_tail dconf; return 1; }
    # marco and the settings daemon stay when the panel is stopped and
    # started again, as in a session. The daemon's XSETTINGS give GTK its
    # menu images (without them GTK draws none in menus), icon theme and fonts.
    desktop_window_manager marco env "${mate_env[@]}" marco --replace --no-composite || return 1
    desktop_session_spawn mate-settings-daemon env "${mate_env[@]}" mate-settings-daemon
    local applet
    for applet in "${mate_applets[@]}"; do
        desktop_spawn "$applet" env "${mate_env[@]}" "/usr/lib/mate-panel/$applet"
    done
    if ! desktop_wait 30 desktop_owned org.mate.panel.applet.NotificationAreaAppletFactory; then
        desktop_log "the notification area's applet did not start:"
        desktop_log_tail notification-area-applet
        return 1
    fi
    desktop_spawn mate-panel env "${mate_env[@]}" mate-panel
    if desktop_wait 60 desktop_sni_host_ready && desktop_wait 60 desktop_dock_shown '^mate-panel$'; then
        return 0
    fi
    desktop_log "mate-panel did not start:"
    desktop_log_tail mate-panel
    desktop_log_tail notification-area-applet
    return 1
}

# A MATE session names its desktop to every application it starts.
host_messenger_env() { echo XDG_CURRENT_DESKTOP=MATE; }
