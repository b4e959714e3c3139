# SPDX-License-Identifier: MIT
# trayer, an XEmbed system tray at the top right, under openbox. Nothing owns
# org.kde.StatusNotifierWatcher, so Qt embeds its icons through XEmbed.
host_packages=(trayer openbox)
host_commands=(trayer openbox)
host_display=x11
host_protocol=xembed

host_start() {
    desktop_window_manager || return 1
    desktop_spawn trayer trayer --edge top --align right --widthtype request --height "${DESKTOP_TRAY_HEIGHT:-24}" \
        --SetDockType true --SetPartialStrut true --transparent false --tint 0xd8d8d8 --distance 0
    desktop_wait 60 desktop_window_viewable '^trayer$' && return 0
    desktop_log "trayer did not start:"
    desktop_log_tail trayer
    return 1
}
