# Tray host: KDE Plasma 5.27's shell on X11, its panel with the system tray
# applet. Sourced by tests/desktop/desktop.sh.

host_packages=(plasma-workspace plasma-desktop kded5 kactivitymanagerd openbox)
host_commands=(plasmashell kded5 openbox gdbus xprop xdotool)
host_display=x11
host_protocol=sni

# Waits up to $1 tenths of a second for "$@" (after $1) to succeed.
plasmashell_poll() {
    local tries=$1
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

plasmashell_owned() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

plasmashell_has_wm() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

plasmashell_tray_ready() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered | grep -q true
}

# The panel (a dock window of the shell's) is on screen: the tray applet
# registers its host before the panel is mapped.
plasmashell_panel_shown() {
    local window
    for window in $(xdotool search --onlyvisible --class plasmashell); do
        xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DOCK && return 0
    done
    return 1
}

plasmashell_fail() {
    echo "plasmashell: $1" >&2
    tail -n 20 "$HOST_DIR/plasmashell.log" >&2
    return 1
}

# Plasma's home, settings and runtime folders under $HOST_DIR (exported in the
# subshells that start its processes only, not to the tests).
plasmashell_env() {
    export HOME=$HOST_DIR/home XDG_CONFIG_HOME=$HOST_DIR/home/.config \
        XDG_DATA_HOME=$HOST_DIR/home/.local/share XDG_CACHE_HOME=$HOST_DIR/home/.cache \
        XDG_RUNTIME_DIR=$HOST_DIR/runtime
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    export LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_BACKEND=software XDG_SESSION_TYPE=x11 \
        XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb
}

host_start() {
    if ! plasmashell_has_wm; then
        (plasmashell_env && exec openbox) >"$HOST_DIR/openbox.log" 2>&1 &
        host_track $!
        plasmashell_poll 100 plasmashell_has_wm ||
            { cat "$HOST_DIR/openbox.log" >&2; plasmashell_fail "openbox did not start"; } || return 1
    fi
    # The session bus starts no services: kded (whose module is the
    # StatusNotifierWatcher that the tray applet asks for) and the activity
    # manager (the shell lays out its containments per activity) run here.
    (plasmashell_env && exec kded5) >"$HOST_DIR/kded.log" 2>&1 &
    host_track $!
    local activities
    activities=$(ls /usr/lib/*/libexec/kactivitymanagerd 2>/dev/null | head -n 1)
    [ -n "$activities" ] || plasmashell_fail "kactivitymanagerd is not installed" || return 1
    (plasmashell_env && exec "$activities") >"$HOST_DIR/kactivitymanagerd.log" 2>&1 &
    host_track $!
    plasmashell_poll 100 plasmashell_owned org.kde.kded5 ||
        plasmashell_fail "kded5 did not start" || return 1
    (plasmashell_env && exec plasmashell --no-respawn) >"$HOST_DIR/plasmashell.log" 2>&1 &
    host_track $!
    plasmashell_poll 900 plasmashell_tray_ready ||
        plasmashell_fail "the system tray registered no tray host" || return 1
    plasmashell_poll 300 plasmashell_panel_shown ||
        plasmashell_fail "the panel did not appear" || return 1
}

# A Plasma session names its desktop to every application it starts.
host_messenger_env() {
    echo XDG_CURRENT_DESKTOP=KDE
}
