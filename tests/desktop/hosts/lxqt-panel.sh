# SPDX-License-Identifier: MIT
# lxqt-panel with its status notifier plugin alone (it brings its own
# org.kde.StatusNotifierWatcher), a panel across the top, under openbox.
host_packages=(lxqt-panel lxqt-qtplugin openbox)
host_commands=(lxqt-panel openbox)
host_display=x11
host_protocol=sni

# The panel's named icons come from the icon theme of LXQt's settings.
host_icon_theme() {
    local file=$XDG_CONFIG_HOME/lxqt/lxqt.conf
    rm -f "$file"
    [ -n "$1" ] || return 0
    mkdir -p "$(dirname "$file")"
    printf '[General]\nicon_theme=%s\n' "$1" >"$file"
}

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
    # With LXQt's platform theme, as an LXQt session runs it: the panel's
    # settings (its icon theme) are LXQt's.
    desktop_spawn lxqt-panel env QT_QPA_PLATFORMTHEME=lxqt lxqt-panel
    desktop_wait 60 desktop_sni_host_ready && desktop_wait 60 desktop_window_viewable 'lxqt-panel' \
        && return 0
    desktop_log "lxqt-panel did not start:"
    desktop_log_tail lxqt-panel
    return 1
}
