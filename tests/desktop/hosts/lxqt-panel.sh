# SPDX-License-Identifier: MIT
# lxqt-panel with its status notifier plugin alone (it brings its own
# org.kde.StatusNotifierWatcher), a panel across the top, under openbox.
host_packages=(lxqt-panel openbox)
host_commands=(lxqt-panel openbox)
host_display=x11
host_protocol=sni

host_start() {
    desktop_window_manager || return 1
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'CONF'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Top
desktop=0
panelSize=30
iconSize=22
width=100
width-percent=true
alignment=0

[statusnotifier]
type=statusnotifier
alignment=Right
CONF
    desktop_spawn lxqt-panel lxqt-panel
    desktop_wait 60 desktop_sni_host_ready && desktop_wait 60 desktop_window_viewable 'lxqt-panel' \
        && return 0
    desktop_log "lxqt-panel did not start:"
    desktop_log_tail lxqt-panel
    return 1
}
