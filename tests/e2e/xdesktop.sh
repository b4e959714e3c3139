#!/usr/bin/env bash
# A throw-away X desktop with a system tray, for the end-to-end tests and the
# demo: Xvfb on a free display number, openbox (it decorates windows and turns
# a close request into WM_DELETE_WINDOW, as a title bar's close button does)
# and trayer (an XEmbed system tray at the top right).
#
# Two ways to use it:
#   bash xdesktop.sh COMMAND [ARGS...]
#       runs COMMAND on a fresh desktop and exits with its status, or with 77
#       (CTest's skip code here) when the desktop itself cannot run;
#   source xdesktop.sh; xdesktop_start || ...; ...; xdesktop_stop
#       for scripts that drive the desktop themselves.
#
# Knobs (environment): XDESKTOP_SIZE (default 1024x768); XDESKTOP_TRAY_HEIGHT,
# the tray panel's height in pixels (default 24; 48 for a screen scaled by 2);
# XDESKTOP_SCALE, the Qt programs' scale factor (QT_SCALE_FACTOR; default 1);
# XDESKTOP_TRAY_HOST=none
# starts no tray (for a test that brings its own tray host);
# XDESKTOP_KEEP_SESSION_BUS=1 leaves DBUS_SESSION_BUS_ADDRESS alone.
#
# While the desktop runs, DISPLAY names it and XDESKTOP_TRAY the tray's panel
# window, in whose X window tree the embedded icons appear (22x22 each). The desktop has no session bus, so Qt embeds its tray
# icons through XEmbed. xdesktop_stop stops exactly the processes
# xdesktop_start started, by their process ids.

xdesktop_skip_code=77
XDESKTOP_SIZE=${XDESKTOP_SIZE:-1024x768}
XDESKTOP_TRAY_HEIGHT=${XDESKTOP_TRAY_HEIGHT:-24}
XDESKTOP_SCALE=${XDESKTOP_SCALE:-1}
xdesktop_pids=()
xdesktop_dir=
xdesktop_watchdog=

xdesktop_log() { echo "xdesktop: $*" >&2; }

# Polls `$@` every 0.1 s until it succeeds, for at most $1 tenths of a second.
xdesktop_wait() {
    local tries=$1
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

xdesktop_alive() { kill -0 "$1" 2>/dev/null; }

# Xvfb has written its display number, or has died trying.
xdesktop_display_ready() { grep -q '[0-9]' "$xdesktop_dir/display" || ! xdesktop_alive "$1"; }

xdesktop_has_wm() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# trayer's panel: the window that holds the embedded icons.
xdesktop_find_tray() {
    XDESKTOP_TRAY=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ { print $1; exit }')
    [ -n "$XDESKTOP_TRAY" ]
}

# Starts the desktop. Returns $xdesktop_skip_code when Xvfb, openbox or trayer
# is missing or cannot start, 1 on other failures.
xdesktop_start() {
    local tool
    local tray_host=${XDESKTOP_TRAY_HOST:-trayer}
    local tools=(Xvfb openbox xprop xwininfo)
    [ "$tray_host" = none ] || tools+=(trayer)
    for tool in "${tools[@]}"; do
        if ! command -v "$tool" >/dev/null; then
            xdesktop_log "$tool is not installed"
            return $xdesktop_skip_code
        fi
    done
    xdesktop_dir=$(mktemp -d "${TMPDIR:-/tmp}/xdesktop.XXXXXX") || return 1
    XDESKTOP_TRAY=

    # -displayfd: Xvfb picks a free display number itself and writes it once
    # it accepts connections, so parallel desktops never race for one.
    Xvfb -displayfd 3 -screen 0 "${XDESKTOP_SIZE}x24" -nolisten tcp \
        3>"$xdesktop_dir/display" >"$xdesktop_dir/xvfb.log" 2>&1 &
    local xvfb=$!
    xdesktop_pids+=("$xvfb")
    xdesktop_wait 100 xdesktop_display_ready "$xvfb"
    if ! grep -q '[0-9]' "$xdesktop_dir/display"; then
        xdesktop_log "Xvfb did not start: $(tail -n 3 "$xdesktop_dir/xvfb.log" | tr '\n' ' ')"
        xdesktop_stop
        return $xdesktop_skip_code
    fi
    DISPLAY=":$(head -n 1 "$xdesktop_dir/display")"
    export DISPLAY

    # Openbox's defaults, one desktop, no root menu.
    cat >"$xdesktop_dir/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <menu><file>/dev/null</file></menu>
</openbox_config>
XML
    openbox --sm-disable --config-file "$xdesktop_dir/openbox.xml" >"$xdesktop_dir/openbox.log" 2>&1 &
    xdesktop_pids+=("$!")
    if ! xdesktop_wait 100 xdesktop_has_wm; then
        xdesktop_log "openbox did not start: $(tail -n 3 "$xdesktop_dir/openbox.log" | tr '\n' ' ')"
        xdesktop_stop
        return $xdesktop_skip_code
    fi

    # A calm backdrop for screenshots (after openbox, which clears the
    # root window), where ImageMagick is at hand.
    if command -v convert >/dev/null && command -v display >/dev/null; then
        convert -size "$XDESKTOP_SIZE" gradient:'#4a7aa0'-'#1e3a52' "$xdesktop_dir/backdrop.png" \
            && display -window root "$xdesktop_dir/backdrop.png" >/dev/null 2>&1
    fi

    if [ "$tray_host" != none ]; then
        trayer --edge top --align right --widthtype request --height "$XDESKTOP_TRAY_HEIGHT" --SetDockType true \
            --SetPartialStrut true --transparent false --tint 0xd8d8d8 --distance 0 \
            >"$xdesktop_dir/trayer.log" 2>&1 &
        xdesktop_pids+=("$!")
        if ! xdesktop_wait 100 xdesktop_find_tray; then
            xdesktop_log "trayer did not start: $(tail -n 3 "$xdesktop_dir/trayer.log" | tr '\n' ' ')"
            xdesktop_stop
            return $xdesktop_skip_code
        fi
    fi
    export XDESKTOP_TRAY
    # No session bus: Qt would prefer a StatusNotifier host found on one.
    if [ "${XDESKTOP_KEEP_SESSION_BUS:-0}" != 1 ]; then
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$xdesktop_dir/no-session-bus"
    fi
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
    export QT_AUTO_SCREEN_SCALE_FACTOR=0
    # The one scale the desktop's programs see, whatever the caller's own.
    if [ "$XDESKTOP_SCALE" != 1 ]; then
        export QT_SCALE_FACTOR=$XDESKTOP_SCALE
    fi
    xdesktop_start_watchdog
}

# Should this shell be killed outright (no trap runs on SIGKILL, as when a
# test times out), the watchdog stops the desktop's processes within a second.
xdesktop_start_watchdog() {
    local parent=$$ dir=$xdesktop_dir
    (
        trap 'kill "$nap" 2>/dev/null; exit 0' TERM
        while kill -0 "$parent" 2>/dev/null; do
            sleep 1 &
            nap=$!
            wait "$nap"
        done
        kill "${xdesktop_pids[@]}" 2>/dev/null
        rm -rf "$dir"
    ) &
    xdesktop_watchdog=$!
}

xdesktop_stop() {
    local index
    if [ -n "$xdesktop_watchdog" ]; then
        kill "$xdesktop_watchdog" 2>/dev/null
        wait "$xdesktop_watchdog" 2>/dev/null
        xdesktop_watchdog=
    fi
    # Newest first: the tray and the window manager before their X server.
    for ((index = ${#xdesktop_pids[@]} - 1; index >= 0; index--)); do
        local pid=${xdesktop_pids[index]}
        if xdesktop_alive "$pid"; then
            kill "$pid" 2>/dev/null
            xdesktop_wait 50 eval "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
        fi
        wait "$pid" 2>/dev/null
    done
    xdesktop_pids=()
    [ -n "$xdesktop_dir" ] && rm -rf "$xdesktop_dir"
    xdesktop_dir=
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    if [ $# -eq 0 ]; then
        echo "usage: $0 COMMAND [ARGS...]" >&2
        exit 2
    fi
    trap xdesktop_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    xdesktop_start || exit $?
    "$@"
    exit $?
fi
