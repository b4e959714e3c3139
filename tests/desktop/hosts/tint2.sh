# SPDX-License-Identifier: MIT
# tint2 with nothing but its system tray (XEmbed), a panel across the top,
# under openbox.
host_packages=(tint2 openbox)
host_commands=(tint2 openbox)
host_display=x11
host_protocol=xembed

host_start() {
    desktop_window_manager || return 1
    cat >"$HOST_DIR/tint2rc" <<'RC'
# Background 1: the panel's.
rounded = 0
border_width = 0
background_color = #d8d8d8 100
border_color = #000000 0

panel_items = S
panel_monitor = all
panel_position = top center horizontal
panel_size = 100% 30
panel_margin = 0 0
panel_padding = 4 0 4
panel_background_id = 1
panel_layer = top
panel_dock = 0
strut_policy = follow_size
wm_menu = 0

systray_padding = 4 2 4
systray_background_id = 0
systray_sort = ascending
systray_icon_size = 22
RC
    desktop_spawn tint2 tint2 -c "$HOST_DIR/tint2rc"
    desktop_wait 60 desktop_window_viewable '^tint2$' && return 0
    desktop_log "tint2 did not start:"
    desktop_log_tail tint2
    return 1
}
