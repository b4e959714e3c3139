# SPDX-License-Identifier: MIT
# Enlightenment 0.25 on X11 as a user's first start has it with the
# "standard" profile (E_CONF_PROFILE, which skips the first-run questions):
# its own window manager and a shelf along the bottom with the task list, the
# gadgets and the systray, which serves org.kde.StatusNotifierWatcher and
# hosts the items in itself (it lists them as SERVICE//StatusNotifierItem).
# The shelf's task list grows with each window, so the tray's icons move as
# windows come and go. A left click opens the item's menu (E's own, above the
# icon: Down selects its first entry, Return chooses); E never sends
# Activate, so a double click does nothing; the item's menu is the way back.
# E shows no tooltip for an item. It draws the largest IconPixmap entry scaled
# to its slot, each pixel's green taken from its blue byte (a shift wrong in
# its systray module), or the named icon where the name is installed.
#
# At each start E tells in a dialog ("ACPI Error") that acpid is not
# running; the host dismisses it, as a user would. E offers no
# _NET_CLOSE_WINDOW: a window is closed by its title bar's close button.
host_packages=(enlightenment dbus-daemon)
host_commands=(enlightenment_start dbus-daemon)
host_display=x11
host_protocol=sni
host_single_click=menu
host_menu_button=left
host_icon_moves=yes
host_tooltip="Enlightenment shows no tooltip for an item"
host_double_click="Enlightenment sends no Activate for a click (its menu is the way back)"
host_pixmap_colours=green-from-blue

enlightenment_starts=0
enlightenment_log() { echo "enlightenment.$enlightenment_starts"; }

# E's dialog about acpid, once mapped: dismissed by its OK button (Return, as
# the dialog has the focus), as a user would.
enlightenment_dismiss_acpi() {
    local dialog
    dialog=$(xdotool search --onlyvisible --name '^ACPI Error$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] || return 1
    # --sync waits for E to activate the dialog, for good if it never does.
    timeout 5 xdotool windowactivate --sync "$dialog" key --window "$dialog" Return >/dev/null 2>&1
    desktop_wait 10 eval "! xdotool search --onlyvisible --name '^ACPI Error\$'"
}

# enlightenment_start restarts E when E ends, and ending it leaves E running:
# the wrapper goes first (desktop_end ends the last named first), then E, so
# that nothing restarts it.
host_stop() {
    local pids=()
    if [ -n "${enlightenment_pid:-}" ]; then
        mapfile -t pids < <(pgrep -P "$enlightenment_pid")
    fi
    desktop_end "${pids[@]}" "${host_pids[@]}"
    host_pids=()
    # E logs to the home's .e-log.log: kept as this start's log.
    [ -f "$HOME/.e-log.log" ] && cp "$HOME/.e-log.log" "$HOST_DIR/$(enlightenment_log).log"
    return 0
}

host_start() {
    enlightenment_starts=$((enlightenment_starts + 1))
    # The stand-in system bus: E asks it for logind, power and the like.
    desktop_system_bus || { desktop_log "the stand-in system bus did not start:"; desktop_log_tail system-bus; return 1; }
    desktop_spawn "$(enlightenment_log)" env E_CONF_PROFILE=standard XDG_CURRENT_DESKTOP=Enlightenment \
        XDG_SESSION_TYPE=x11 NO_AT_BRIDGE=1 "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOST_DIR/system_bus" \
        enlightenment_start
    enlightenment_pid=$desktop_spawned
    if ! desktop_wait 90 desktop_sni_host_ready; then
        desktop_log "enlightenment did not start:"
        desktop_log_tail "$(enlightenment_log)"
        return 1
    fi
    # The dialog comes a moment after the shelf (none where acpid answers).
    desktop_wait 20 enlightenment_dismiss_acpi || true
    return 0
}

# An Enlightenment session names its desktop to every application it starts.
host_messenger_env() { echo XDG_CURRENT_DESKTOP=Enlightenment; }

# E's close: the title bar's close button, at its right end (E ignores
# _NET_CLOSE_WINDOW, which wmctrl sends, and offers no other way from outside).
# The title bar is the top of the frame E reports (_NET_FRAME_EXTENTS), above
# the window; a window another one covers is brought up first, as the user
# must to reach its button.
host_close() {
    local title window x y width top
    if [ -z "${enlightenment_pid:-}" ] || ! desktop_alive "$enlightenment_pid"; then
        desktop_log "close: Enlightenment, the window manager, is not running"
        return 1
    fi
    title=$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] || { desktop_log "close: no window titled $1"; return 1; }
    eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print "x=" $4 }
        /Absolute upper-left Y/ { print "y=" $4 } /Width:/ { print "width=" $2 }')"
    top=$(xprop -id "$window" _NET_FRAME_EXTENTS | awk -F'[=,]' '{ print $4 + 0 }')
    [ "${top:-0}" -gt 0 ] || { desktop_log "close: $1 has no title bar"; return 1; }
    timeout 5 xdotool windowactivate --sync "$window" >/dev/null 2>&1
    xdotool mousemove $((x + width - 12)) $((y - top / 2)) click 1
}
