#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop tier's harness: every test that needs an X server, a session bus
# or a real tray host runs through it.
#
#   tests/desktop/desktop.sh HOST COMMAND [ARGS...]
#
# starts a private session bus (dbus-run-session with session-bus.conf), an X
# server (Xvfb on a display it picks itself) unless the host brings its own
# display, and the tray host of hosts/HOST.sh; runs COMMAND on that desktop;
# stops exactly what it started, newest first, and exits with COMMAND's
# status. It exits 77, CTest's skip code, when a program the host or the tier
# needs is not installed (scripts/desktops.sh installs them) or when no X
# server can run here; a host that is installed but does not come up fails.
#
# COMMAND sees DISPLAY (or WAYLAND_DISPLAY), DBUS_SESSION_BUS_ADDRESS, HOME and
# the XDG folders inside a scratch folder, the host's messenger environment
# (host_messenger_env), and
#   RAVLEN_DESKTOP_HOST          HOST
#   RAVLEN_DESKTOP_<NAME>        the host's data, for each host_<name> of
#                                desktop_host_data below (RAVLEN_DESKTOP_PROTOCOL,
#                                RAVLEN_DESKTOP_MENU_BUTTON, ...): what the host is
#                                and how a user works its tray, the defaults below
#                                unless the host file says otherwise
#   RAVLEN_DESKTOP_TELLS_FOCUS, RAVLEN_DESKTOP_ICON_THEME, RAVLEN_DESKTOP_WATCHER_APART
#                                "yes" where the host file defines host_focused,
#                                host_icon_theme, host_stop_tray (the "focused",
#                                "icon-theme" and "stop-tray" requests), else "no"
#   RAVLEN_DESKTOP_NOT_APPLICABLE  host_not_applicable: one "CHECK<tab>WHY" line each
#   RAVLEN_DESKTOP_RUN_DIR       a folder of this run's own for what COMMAND keeps
#                                (screenshots): DESKTOP_RUNS_DIR/<date>-<time>.<id>/
#                                when the caller names DESKTOP_RUNS_DIR (CTest
#                                does, per test), else one that goes with the desktop
#   RAVLEN_DESKTOP_CTL           a program that acts on the desktop:
#       "$RAVLEN_DESKTOP_CTL" stop-host | stop-tray | start-host | click X Y BUTTON COUNT | move X Y |
#                             key KEYSYM... | screenshot FILE | focused |
#                             host-read-item SERVICE [menu] |
#                             icon-theme [NAME] | close TITLE
#   Its requests run in the harness's own shell, so a host started again is
#   still the harness's to stop, and it returns once the request is done, with
#   the request's status; what the request printed is its own output.
#   "icon-theme NAME" makes the icon theme NAME (in the XDG data folders'
#   icons/) the one the host draws named icons from, and "icon-theme" alone
#   its default again; the host starts anew with it (status 3: the host cannot
#   choose one, RAVLEN_DESKTOP_ICON_THEME is "no").
#   "stop-tray" stops the tray alone and leaves the desktop's watcher
#   running, as when a user's panel quits (status 3 where the two are one
#   program, RAVLEN_DESKTOP_WATCHER_APART is "no"); "start-host" afterwards
#   starts the whole host again.
#   "focused" prints the window that has the desktop's keyboard focus, as the
#   desktop itself tells it, one "KEY VALUE" line each:
#       pid PID          the client's process id (when the desktop knows it)
#       app_id ID        its application id (Wayland) or class
#       title TITLE      its title
#   and nothing when no window has the focus; it fails (status 3) on a host
#   that cannot tell. "host-read-item SERVICE" succeeds when the tray host
#   running now has called the item at SERVICE at all (1: it has not, 3: no
#   record of the bus: the harness records it on StatusNotifierItem hosts);
#   with "menu", whether it has called the item's menu (com.canonical.dbusmenu)
#   since the watcher last announced the item.
#   "close TITLE" asks the desktop to close the window of that title, as its
#   title bar's close button does (fails where nothing on the desktop closes
#   windows, such as an X server whose window manager is gone).
#
# Knobs (environment): DESKTOP_SIZE, the screen (default 1024x768);
# DESKTOP_SCALE, the scale factor the desktop's Qt programs use
# (QT_SCALE_FACTOR, default 1: whatever the caller's own); DESKTOP_TRAY_HEIGHT,
# the height of a tray panel whose host file reads it (trayer; default 24);
# DESKTOP_LOG_DIR, a folder that keeps each desktop's logs when it ends, in a
# folder of its own named after the host: the X server's, the host's, and
# bus.log, everything that passed on its session bus (dbus-monitor), for a
# host that misbehaves (default: the logs go with the desktop);
# DESKTOP_RUNS_DIR, where each run gets its RAVLEN_DESKTOP_RUN_DIR, so that
# runs at the same time never share one (the newest ten are kept, "latest"
# links to the newest); DESKTOP_NEEDS, programs COMMAND needs besides the
# tier's and the host's, checked as theirs are (skipped when one is missing).
#
# A host file (hosts/HOST.sh, see docs/testing.md) is sourced here and may
# use the desktop_* helpers below. Cleanup: on exit, on INT and TERM; the X
# server and the hosts are started with a parent-death signal, so they end
# with the harness even if it is killed outright (CTest kills a timed-out
# test's whole process tree as well).
set -uo pipefail

desktop_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
desktop_skip_code=77

desktop_log() { echo "desktop.sh: $*" >&2; }

# desktop_wait SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds;
# fails when it has not within SECONDS.
desktop_wait() {
    local tries=$(($1 * 10))
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

desktop_alive() { kill -0 "$1" 2>/dev/null; }

# desktop_end PID...: SIGTERM, then SIGKILL for whatever is left after five
# seconds; newest (last) first.
desktop_end() {
    local index pid
    for ((index = $# ; index > 0; index--)); do
        pid=${!index}
        desktop_alive "$pid" || { wait "$pid" 2>/dev/null; continue; }
        kill "$pid" 2>/dev/null
        desktop_wait 5 eval "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}

desktop_pids=() # the harness's own: X server, window manager
host_pids=()    # the host's, from host_track

host_track() { host_pids+=("$1"); }

# desktop_spawn LOGNAME COMMAND...: starts COMMAND in the background with its
# output in $HOST_DIR/LOGNAME.log and a parent-death signal, and tracks it as
# the host's. Its pid is in desktop_spawned.
desktop_spawn() {
    local name=$1
    shift
    setpriv --pdeathsig TERM -- "$@" >>"$HOST_DIR/$name.log" 2>&1 &
    desktop_spawned=$!
    host_track "$desktop_spawned"
}

# desktop_log_tail LOGNAME: the last lines of a log, for failure messages.
desktop_log_tail() { tail -n 5 "$HOST_DIR/$1.log" 2>/dev/null | sed 's/^/    /' >&2; }

# desktop_window_viewable CLASS: a viewable window of that WM_CLASS exists.
desktop_window_viewable() { xdotool search --onlyvisible --class "$1" >/dev/null 2>&1; }

# desktop_window_manager [LOGNAME COMMAND...]: the window manager, once per
# desktop (a host started again keeps it): openbox, or the desktop's own
# (COMMAND, logged as LOGNAME: KWin for Plasma). It decorates windows, stacks
# and activates them, and turns a close request into WM_DELETE_WINDOW, as a
# title bar's close button does.
desktop_window_manager() {
    [ -n "${desktop_wm_pid:-}" ] && desktop_alive "$desktop_wm_pid" && return 0
    local name=openbox command=()
    if [ $# -gt 0 ]; then
        name=$1
        command=("${@:2}")
    else
        cat >"$HOST_DIR/openbox.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <menu><file>/dev/null</file></menu>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
</openbox_config>
XML
        command=(openbox --sm-disable --config-file "$HOST_DIR/openbox.xml")
    fi
    setpriv --pdeathsig TERM -- "${command[@]}" >"$HOST_DIR/$name.log" 2>&1 &
    desktop_wm_pid=$!
    desktop_pids+=("$desktop_wm_pid")
    desktop_wait 60 eval "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' \
        || ! kill -0 $desktop_wm_pid"
    if ! xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; then
        local state=running
        if ! desktop_alive "$desktop_wm_pid"; then
            wait "$desktop_wm_pid"
            state="ended with status $?"
        fi
        desktop_log "$name did not start ($state, on $DISPLAY):"
        desktop_log_tail "$name"
        return 1
    fi
    desktop_backdrop
}

# desktop_dconf: GSettings' writer, dconf-service, on the session bus (which
# starts no service itself); once per desktop.
desktop_dconf() {
    local owned="dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner string:ca.desrt.dconf"
    eval "$owned" >/dev/null 2>&1 && return 0
    desktop_spawn dconf /usr/libexec/dconf-service
    desktop_wait 10 eval "$owned"
}

# desktop_gtk_icon_theme NAME: the icon theme of GTK 3 programs where no
# settings daemon runs (their settings.ini); the default without NAME.
desktop_gtk_icon_theme() {
    local file=$XDG_CONFIG_HOME/gtk-3.0/settings.ini
    rm -f "$file"
    [ -n "$1" ] || return 0
    mkdir -p "$(dirname "$file")"
    printf '[Settings]\ngtk-icon-theme-name=%s\n' "$1" >"$file"
}

# A calm backdrop for the screenshots, away from any icon's colours (a window
# manager may clear the root window when it starts).
desktop_backdrop() { xsetroot -solid '#33506a' 2>/dev/null || true; }

# desktop_sni_host_ready: org.kde.StatusNotifierWatcher is owned on the
# session bus and reports a registered host.
desktop_sni_host_ready() {
    dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher \
        /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
        string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered 2>/dev/null \
        | grep -q true
}

# What a host file may define beyond host_start (docs/testing.md): host_stop
# and the requests' host_click, host_move, host_key, host_close and
# host_screenshot replace the defaults below; host_focused prints the focused
# window for the "focused" request (see above), from the desktop itself (a
# Wayland compositor's IPC, for one: a Wayland client knows only what the
# compositor told it); host_icon_theme NAME writes the host's setting of its
# icon theme (NAME, or its default when NAME is empty) for the "icon-theme"
# request, which then starts the host anew; host_stop_tray stops the tray
# alone, leaving the desktop's StatusNotifierWatcher running, for the
# "stop-tray" request.
host_stop() {
    desktop_end "${host_pids[@]}"
    host_pids=()
}

# desktop_tray_names: the bus names of the tray now: the StatusNotifierWatcher's
# and every StatusNotifierHost's, one a line.
desktop_tray_names() {
    local name
    for name in $(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.ListNames 2>/dev/null); do
        case $name in
        org.kde.StatusNotifierWatcher | org.kde.StatusNotifierHost-* | org.freedesktop.StatusNotifierHost-*)
            echo "$name"
            ;;
        esac
    done
}

# desktop_in_command PID: PID is COMMAND's or one of its descendants'.
desktop_in_command() {
    local pid=$1
    while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
        [ "$pid" = "${desktop_command_pid:-}" ] && return 0
        pid=$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')
    done
    return 1
}

# desktop_end_leftovers: after the host's stop, whatever still serves the
# StatusNotifierWatcher or a host's name on the bus, the harness did not
# start: a program of the host's started again by its crash handler (KDE's
# KCrash restarts a crashed kded5 by itself). Ended too, and said, so that a
# stopped host leaves no tray behind; COMMAND's own (a test that is its own
# tray) are left alone.
desktop_end_leftovers() {
    [ "$host_protocol" = sni ] || return 0
    local name pid
    for name in $(desktop_tray_names); do
        pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null \
            | awk '{ print $2 }')
        [ -n "$pid" ] || continue
        desktop_in_command "$pid" && continue
        desktop_log "stop-host: $name was still served by pid $pid" \
            "($(cat "/proc/$pid/comm" 2>/dev/null)), which the host left running; ended"
        desktop_end "$pid"
    done
    return 0
}

# The requests' defaults (X11: xdotool, wmctrl, import), and no environment
# of the messenger's own.
host_messenger_env() { :; }
host_click() {
    xdotool mousemove "$1" "$2" click --repeat "$4" --delay 80 "$3"
}
host_move() { xdotool mousemove "$1" "$2"; }
host_key() { xdotool key --delay 150 "$@"; }
# The window manager's close (_NET_CLOSE_WINDOW, then WM_DELETE_WINDOW).
host_close() { wmctrl -F -c "$1"; }
host_screenshot() { import -silent -window root "$1"; }

# The host's data: the defaults, which a host file replaces where its host
# differs (docs/testing.md has the table). What the tests read of it goes to
# COMMAND as RAVLEN_DESKTOP_<NAME> (desktop_host_data).
host_display=x11             # or wayland: the host brings its own display
host_protocol=xembed         # the tray path: xembed, sni, or none (no tray)
host_single_click=activate   # or menu: a left click opens the host's menu
host_menu_button=right       # or left: the button that opens the menu
host_menu_keys=yes           # or no: the menu takes no keys; entries are clicked
host_tooltip=shown           # or markup (a Pango title), or why none is shown
host_double_click=activate   # or why a double click does not reach the tray
host_icon_moves=no           # or yes: found again before each click on it
host_activation_token=yes    # or no: a Wayland host hands the item no token
host_focuses_new_windows=no  # or yes: every window shown gets the focus
host_virtual_desktops=no     # or yes: its X11 window manager has virtual desktops, which
                             # wmctrl switches ("other desktop")
# host_not_applicable[CHECK]=WHY: a check that cannot hold on this host at all.
declare -A host_not_applicable=()
desktop_host_data=(protocol single_click menu_button menu_keys tooltip double_click icon_moves
    activation_token focuses_new_windows virtual_desktops)
# The Debian packages the host needs, and the programs (checked before the
# desktop starts).
host_packages=()
host_commands=()

# The commands every desktop of this tier needs, beyond the host's.
desktop_commands() {
    echo dbus-run-session dbus-send setpriv
    [ "$host_display" = x11 ] && echo Xvfb xdotool xprop xwininfo import wmctrl
}

desktop_load_host() {
    local file=$desktop_here/hosts/$1.sh
    if [ ! -f "$file" ]; then
        desktop_log "no such host: $1 (hosts: $(cd "$desktop_here/hosts" && ls | sed 's/\.sh$//' | tr '\n' ' '))"
        exit 2
    fi
    # shellcheck source=/dev/null
    source "$file"
}

# --- Inside the session bus: the desktop itself. -----------------------------

desktop_cleanup() {
    trap - EXIT INT TERM
    [ -n "${desktop_command_pid:-}" ] && desktop_end "$desktop_command_pid"
    host_stop >/dev/null 2>&1
    desktop_end_leftovers
    desktop_end "${host_pids[@]}"
    desktop_end "${desktop_pids[@]}"
    [ -n "${HOST_DIR:-}" ] || return
    desktop_keep_logs
    rm -rf "$HOST_DIR"
}

# On a StatusNotifierItem host, and on any with DESKTOP_LOG_DIR: everything
# that passes on the session bus, from before the host starts (bus.log, read
# by the host-read-item request). dbus-monitor is a monitor once the bus has taken its name
# from it (BecomeMonitor), which it prints.
desktop_monitor_bus() {
    [ -n "${DESKTOP_LOG_DIR:-}" ] || [ "$host_protocol" = sni ] || return 0
    setpriv --pdeathsig TERM -- dbus-monitor --session >"$HOST_DIR/bus.log" 2>&1 &
    local monitor=$!
    desktop_pids+=("$monitor")
    desktop_wait 10 eval "grep -q 'member=NameLost' '$HOST_DIR/bus.log' || ! kill -0 $monitor" \
        && grep -q 'member=NameLost' "$HOST_DIR/bus.log" && return 0
    desktop_log "dbus-monitor did not start:"
    desktop_log_tail bus
    return 1
}

# desktop_host_read_item SERVICE: whether the tray host running now has called
# the item at SERVICE (its bus name, as the watcher lists it) at all. The host
# is every connection that owns the watcher's name or a StatusNotifierHost
# name; one started again has a new connection. Status 0: it has, 1: it has
# not, 3: no record of the bus (the monitor runs on StatusNotifierItem hosts).
desktop_host_read_item() {
    [ -s "$HOST_DIR/bus.log" ] || return 3
    local service=${1%%/*} what=${2:-item} name owner hosts=() targets from=1
    service=${service%@} # GNOME Shell lists an item by its unique name as NAME@PATH
    for name in $(desktop_tray_names); do
        owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetNameOwner "string:$name") && hosts+=("${owner// /}")
    done
    # A host calls the item by the name the watcher lists or by its owner's.
    targets=${service//./\\.}
    owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner "string:$service" 2>/dev/null) \
        && targets="($targets|$(echo "${owner// /}" | sed 's/\./\\./g'))"
    if [ "$what" = menu ]; then
        # Since the item's latest announcement: its menu (com.canonical.dbusmenu).
        from=$(grep -n -A1 'member=StatusNotifierItemRegistered$' "$HOST_DIR/bus.log" \
            | grep -F "\"$service" | tail -n 1 | cut -d- -f1)
        [ -n "$from" ] || return 1
    fi
    for owner in "${hosts[@]}"; do
        if [ "$what" = menu ]; then
            tail -n "+$from" "$HOST_DIR/bus.log" | grep -qE \
                "^method call .* sender=${owner//./\\.} -> destination=$targets .*interface=com\.canonical\.dbusmenu;" \
                && return 0
        else
            grep -qE "^method call .* sender=${owner//./\\.} -> destination=$targets " \
                "$HOST_DIR/bus.log" && return 0
        fi
    done
    return 1
}

# RAVLEN_DESKTOP_RUN_DIR: a new folder under DESKTOP_RUNS_DIR, or one inside
# the desktop's scratch folder.
desktop_make_run_dir() {
    if [ -z "${DESKTOP_RUNS_DIR:-}" ]; then
        export RAVLEN_DESKTOP_RUN_DIR=$HOST_DIR/run
        mkdir "$RAVLEN_DESKTOP_RUN_DIR"
        return
    fi
    mkdir -p "$DESKTOP_RUNS_DIR" || return 1
    RAVLEN_DESKTOP_RUN_DIR=$(mktemp -d "$DESKTOP_RUNS_DIR/$(date +%Y%m%d-%H%M%S).XXXXXX") || return 1
    export RAVLEN_DESKTOP_RUN_DIR
    chmod 755 "$RAVLEN_DESKTOP_RUN_DIR"
    # A new link renamed over the old one: "latest" is never missing.
    ln -sfn "$(basename "$RAVLEN_DESKTOP_RUN_DIR")" "$RAVLEN_DESKTOP_RUN_DIR.latest" \
        && mv -Tf "$RAVLEN_DESKTOP_RUN_DIR.latest" "$DESKTOP_RUNS_DIR/latest"
    find "$DESKTOP_RUNS_DIR" -mindepth 1 -maxdepth 1 -type d -name '????????-??????.*' \
        | sort -r | tail -n +11 | xargs -r rm -rf
}

desktop_keep_logs() {
    [ -n "${DESKTOP_LOG_DIR:-}" ] || return 0
    local kept=$DESKTOP_LOG_DIR/$desktop_host.${HOST_DIR##*.}
    mkdir -p "$kept" && cp "$HOST_DIR"/*.log "$kept"/ 2>/dev/null && desktop_log "logs kept in $kept"
}

# Xvfb has written its whole display number: a line with its newline (read
# fails on a line that is still being written, "1" of "12").
desktop_display_written() {
    local number
    IFS= read -r number <"$HOST_DIR/display" && [[ $number =~ ^[0-9]+$ ]]
}

desktop_start_x() {
    # -displayfd: Xvfb picks a free display number itself and writes it, so
    # parallel desktops never race for one; the desktop is ready once a client
    # gets an answer. -noreset: by default an X server resets when its last
    # client leaves, and the polls here (xprop, xsetroot) are such clients;
    # a window manager connecting during that reset fails to open the display
    # (on a busy machine, a few desktops in a hundred).
    setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -screen 0 "${DESKTOP_SIZE:-1024x768}x24" -nolisten tcp -noreset \
        3>"$HOST_DIR/display" >"$HOST_DIR/xvfb.log" 2>&1 &
    local xvfb=$!
    desktop_pids+=("$xvfb")
    desktop_wait 60 eval "desktop_display_written || ! kill -0 $xvfb"
    if desktop_display_written; then
        export DISPLAY=":$(head -n 1 "$HOST_DIR/display")"
        desktop_wait 60 eval "xprop -root _NET_SUPPORTING_WM_CHECK || ! kill -0 $xvfb"
    fi
    if ! desktop_display_written || ! xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1; then
        desktop_log "skipped: Xvfb did not start:"
        desktop_log_tail xvfb
        return 1
    fi
    desktop_backdrop
    export QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
    export QT_AUTO_SCREEN_SCALE_FACTOR=0
    # The one scale the desktop's programs see, whatever the caller's own.
    if [ "${DESKTOP_SCALE:-1}" != 1 ]; then
        export QT_SCALE_FACTOR=$DESKTOP_SCALE
    fi
}

# One request from RAVLEN_DESKTOP_CTL.
desktop_request() {
    case ${1:-} in
    stop-host) host_stop && desktop_end_leftovers ;;
    stop-tray)
        if ! declare -F host_stop_tray >/dev/null; then
            desktop_log "$RAVLEN_DESKTOP_HOST serves its watcher and its tray as one"
            return 3
        fi
        host_stop_tray
        ;;
    start-host) host_start ;;
    click) [ $# -eq 5 ] && host_click "$2" "$3" "$4" "$5" ;;
    move) [ $# -eq 3 ] && host_move "$2" "$3" ;;
    key) shift && [ $# -gt 0 ] && host_key "$@" ;;
    screenshot) [ $# -eq 2 ] && host_screenshot "$2" ;;
    host-read-item) [ $# -eq 2 ] || [ $# -eq 3 ] && desktop_host_read_item "$2" "${3:-}" ;;
    close) [ $# -eq 2 ] && host_close "$2" ;;
    icon-theme)
        if ! declare -F host_icon_theme >/dev/null; then
            desktop_log "$RAVLEN_DESKTOP_HOST's icon theme cannot be chosen here"
            return 3
        fi
        [ $# -le 2 ] && host_icon_theme "${2:-}" && host_stop && desktop_end_leftovers \
            && host_start
        ;;
    focused)
        if declare -F host_focused >/dev/null; then
            host_focused
        else
            desktop_log "$RAVLEN_DESKTOP_HOST cannot tell which window has the focus"
            return 3
        fi
        ;;
    *)
        desktop_log "unknown request: $*"
        return 2
        ;;
    esac
}

# The host's data for COMMAND (see the top of this file).
desktop_export_host_data() {
    export RAVLEN_DESKTOP_HOST=$1
    local name variable check
    for name in "${desktop_host_data[@]}"; do
        variable=host_$name
        export "RAVLEN_DESKTOP_${name^^}=${!variable}"
    done
    for name in focused:TELLS_FOCUS icon_theme:ICON_THEME stop_tray:WATCHER_APART; do
        variable=RAVLEN_DESKTOP_${name#*:}
        if declare -F "host_${name%%:*}" >/dev/null; then
            export "$variable=yes"
        else
            export "$variable=no"
        fi
    done
    RAVLEN_DESKTOP_NOT_APPLICABLE=
    for check in "${!host_not_applicable[@]}"; do
        RAVLEN_DESKTOP_NOT_APPLICABLE+=$check$'\t'${host_not_applicable[$check]}$'\n'
    done
    export RAVLEN_DESKTOP_NOT_APPLICABLE
}

desktop_in_session() {
    local host=$1
    shift
    desktop_host=$host
    desktop_load_host "$host"
    HOST_DIR=$(mktemp -d "${TMPDIR:-/tmp}/ravlen-desktop.XXXXXX") || exit 1
    export HOST_DIR
    trap desktop_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM

    export HOME=$HOST_DIR/home XDG_CONFIG_HOME=$HOST_DIR/home/.config \
        XDG_CACHE_HOME=$HOST_DIR/home/.cache XDG_DATA_HOME=$HOST_DIR/home/.local/share \
        XDG_RUNTIME_DIR=$HOST_DIR/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset SESSION_MANAGER XDG_SESSION_TYPE XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME

    desktop_make_run_dir || exit 1
    desktop_monitor_bus || exit 1
    if [ "$host_display" = x11 ]; then
        desktop_start_x || exit $desktop_skip_code
    fi
    if ! host_start; then
        desktop_log "$host did not come up"
        exit 1
    fi

    local line messenger_env=()
    while IFS= read -r line; do
        [ -n "$line" ] && messenger_env+=("$line")
    done < <(host_messenger_env)
    desktop_export_host_data "$host"

    # COMMAND runs in the background; the harness serves its requests from a
    # FIFO until it reports its own end there.
    local fifo=$HOST_DIR/ctl.fifo
    mkfifo -m 600 "$fifo"
    export RAVLEN_DESKTOP_CTL=$HOST_DIR/ctl
    printf '#!/bin/sh\nexec bash "%s" --request "%s" "$@"\n' "$desktop_here/desktop.sh" "$fifo" \
        >"$RAVLEN_DESKTOP_CTL"
    chmod +x "$RAVLEN_DESKTOP_CTL"
    (
        # The messenger's environment is COMMAND's alone: the host requests
        # below still run on the desktop's bus.
        [ ${#messenger_env[@]} -eq 0 ] || export "${messenger_env[@]}"
        "$@" &
        child=$!
        printf 'pid\037%s\n' "$child" >"$fifo"
        wait "$child"
        printf 'exit\037%s\n' "$?" >"$fifo"
    ) &
    local ctl request status=1
    exec {ctl}<>"$fifo"
    while IFS=$'\037' read -r -u "$ctl" -a request; do
        case ${request[0]} in
        pid) desktop_command_pid=${request[1]} ;;
        exit)
            status=${request[1]}
            desktop_command_pid=
            break
            ;;
        *)
            # The request's output goes back with its status (a file: a
            # program it started in the background may keep it open).
            desktop_request "${request[@]:1}" </dev/null >"${request[0]}.out"
            echo "$?" >"${request[0]}"
            ;;
        esac
    done
    exit "$status"
}

# --- The client side of RAVLEN_DESKTOP_CTL. ---------------------------------

desktop_send_request() {
    local fifo=$1
    shift
    local reply
    reply=$(mktemp -u "$(dirname "$fifo")/reply.XXXXXX")
    mkfifo -m 600 "$reply" || exit 1
    local IFS=$'\037'
    printf '%s\037%s\n' "$reply" "$*" >"$fifo"
    local status
    read -r status <"$reply"
    cat "$reply.out" 2>/dev/null
    rm -f "$reply" "$reply.out"
    exit "${status:-1}"
}

# --- Outside: checks, then the session bus. ---------------------------------

case ${1:-} in
--request)
    shift
    desktop_send_request "$@"
    ;;
--in-session)
    shift
    desktop_in_session "$@"
    ;;
--packages)
    # scripts/desktops.sh: the Debian packages of a host.
    desktop_load_host "$2"
    echo "${host_packages[@]}"
    exit 0
    ;;
"" | -*)
    echo "usage: $0 HOST COMMAND [ARGS...]" >&2
    exit 2
    ;;
esac

[ $# -ge 2 ] || {
    echo "usage: $0 HOST COMMAND [ARGS...]" >&2
    exit 2
}
desktop_load_host "$1"
for tool in $(desktop_commands) "${host_commands[@]}" ${DESKTOP_NEEDS:-}; do
    if ! command -v "$tool" >/dev/null; then
        desktop_log "skipped: $tool is not installed (scripts/test.sh and scripts/desktops.sh install what the tests use)"
        exit $desktop_skip_code
    fi
done
exec dbus-run-session --config-file="$desktop_here/session-bus.conf" \
    --dbus-daemon="$desktop_here/bus-daemon.sh" -- \
    bash "$desktop_here/desktop.sh" --in-session "$@"
