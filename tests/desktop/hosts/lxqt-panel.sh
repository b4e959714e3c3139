# SPDX-License-Identifier: MIT
# lxqt-panel with its status notifier plugin alone (it brings its own
# org.kde.StatusNotifierWatcher), a panel across the top, under openbox.
host_packages=(lxqt-panel lxqt-qtplugin openbox)
host_commands=(lxqt-panel openbox)
host_display=x11
host_protocol=sni

# The panel's named icons come from the icon theme of LXQt's settings,
# which its Qt platform theme applies, as in an LXQt session. The panel runs
# with that platform theme only while an icon theme is chosen: in its menu's
# font there tesseract does not see the "_" of "dev_team".
lxqt_panel_env=()
host_icon_theme() {
    local file=$XDG_CONFIG_HOME/lxqt/lxqt.conf
    rm -f "$file"
    lxqt_panel_env=()
    [ -n "$1" ] || return 0
    mkdir -p "$(dirname "$file")"
    printf '[General]\nicon_theme=%s\n' "$1" >"$file"
    lxqt_panel_env=(QT_QPA_PLATFORMTHEME=lxqt)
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
    desktop_spawn lxqt-panel env "${lxqt_panel_env[@]}" lxqt-panel
    desktop_wait 60 desktop_sni_host_ready && desktop_wait 60 desktop_window_viewable 'lxqt-panel' \
        && return 0
    desktop_log "lxqt-panel did not start:"
    desktop_log_tail lxqt-panel
    return 1
}
