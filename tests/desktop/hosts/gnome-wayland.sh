# SPDX-License-Identifier: MIT
# GNOME Shell 43's Wayland session, as its users have it: gnome-shell as the
# compositor (headless, one virtual monitor of 1024x768, software rendering,
# with Xwayland) and gnome-shell.sh's session mode, settings and
# AppIndicator extension, on the test's bus. The messenger is a Wayland
# client. Clicks and menu as gnome-shell.sh says; an entry of the shell's
# menu is clicked.
#
# The shell is the display, as Xvfb is on X11: started once, it stays for
# the whole desktop (its clients, the messenger among them, end with it).
# host_stop turns the extension off, which takes the tray and its watcher
# away, and host_start on again.
#
# A Wayland client gets no pointer, screen or windows of the desktop's: they
# come from ravlen_compositorctl (DESKTOP_COMPOSITORCTL, which the matrix's
# tests set), through mutter's remote-desktop session and the shell's
# Screenshot and Introspect interfaces (which tell no window's pid). mutter
# gives its Xwayland the first free X displays, two (its clients' the
# lower), and says which nowhere but in their lock files (/tmp/.X<n>-lock
# holds its pid); its clients need its cookie, in the runtime folder.
#
# The extension looks named icons up in GTK's icon theme of the shell's own
# GTK, which runs on that Xwayland display and takes its settings from
# XSETTINGS: the session starts GNOME's settings daemon's XSETTINGS part
# (gsd-xsettings) with Xwayland, which hands it the interface setting's icon
# theme, as it changes. The shell stays when the host is stopped, so a
# settings file read once at its start (gnome-shell.sh's way on X11) would
# never reach it.
source "$desktop_here/hosts/gnome-shell.sh"
host_packages=(gnome-shell gnome-shell-extension-appindicator dconf-service libglib2.0-bin dbus-daemon
    xwayland qtwayland5 qt6-wayland gnome-settings-daemon)
host_commands=(gnome-shell gsettings dbus-daemon Xwayland python3)
host_display=wayland
# mutter focuses every window mapped (a Wayland client cannot ask to be
# shown without it).
host_focuses_new_windows=yes

gnome_wayland_pid=
gnome_wayland_ctl_pid=
# An extension of the test's own that turns the shell's unsafe mode on,
# which lets its Eval interface close a window as its title bar does
# (host_close): nothing else a Wayland client can reach does.
gnome_wayland_tests_extension=ravlen-tests@ravlen.invalid

gnome_wayland_write_extension() {
    local dir=$XDG_DATA_HOME/gnome-shell/extensions/$gnome_wayland_tests_extension
    mkdir -p "$dir"
    cat >"$dir/metadata.json" <<JSON
{ "uuid": "$gnome_wayland_tests_extension", "name": "Ravlen's desktop tests",
  "description": "The shell's unsafe mode, for the tests' own session", "shell-version": ["43"] }
JSON
    cat >"$dir/extension.js" <<'JS'
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
JS
}

gnome_wayland_ctl() { "$DESKTOP_COMPOSITORCTL" request "$HOST_DIR/compositor.sock" "$@"; }

gnome_wayland_start_shell() {
    if [ -z "${DESKTOP_COMPOSITORCTL:-}" ] || [ ! -x "$DESKTOP_COMPOSITORCTL" ]; then
        desktop_log "DESKTOP_COMPOSITORCTL names no ravlen_compositorctl (the matrix's tests set it)"
        return 1
    fi
    gnome_shell_env=(LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=dconf XDG_SESSION_TYPE=wayland
        XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1 "DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOST_DIR/system_bus"
        "XDG_DATA_DIRS=$HOST_DIR/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}")
    desktop_system_bus || { desktop_log "the stand-in system bus did not start:"; desktop_log_tail system-bus; return 1; }
    gnome_shell_settings || { desktop_log "the GNOME settings could not be written:"; desktop_log_tail dconf; return 1; }
    # The remote-desktop session's events carry the time the shell takes
    # them up, not the time they were sent: starved (software GL, two busy
    # cores), it took up a double click's release 550 ms after its press,
    # past the default 400 ms, and made it a single click, whose menu the
    # second click closed. A second, as a user sets a long "double-click
    # delay" in GNOME's accessibility settings (the matrix spaces its
    # gestures 1.8 s apart).
    desktop_gsettings "${gnome_shell_env[@]}" <<<'org.gnome.desktop.peripherals.mouse double-click 1000' \
        || { desktop_log "the double-click time could not be written:"; desktop_log_tail dconf; return 1; }
    gnome_wayland_write_extension
    gnome_wayland_extension "['$gnome_shell_extension', '$gnome_wayland_tests_extension']" || return 1
    mkdir -p "$HOST_DIR/share/gnome-shell/modes"
    echo '{ "parentMode": "user", "hasOverview": false }' >"$HOST_DIR/share/gnome-shell/modes/tray-test.json"
    gnome_shell_starts=$((gnome_shell_starts + 1))
    desktop_spawn "$(gnome_shell_log)" env "${gnome_shell_env[@]}" gnome-shell --headless --wayland \
        --virtual-monitor 1024x768 --wayland-display wayland-ravlen --sm-disable --mode=tray-test
    gnome_wayland_pid=$desktop_spawned
    if ! desktop_wait 60 gnome_shell_started; then
        desktop_log "gnome-shell did not start:"
        desktop_log_tail "$(gnome_shell_log)"
        return 1
    fi
    export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/wayland-ravlen
    local x11_env
    if ! x11_env=$(gnome_wayland_x11_env); then
        desktop_log "gnome-shell started no Xwayland"
        return 1
    fi
    # shellcheck disable=SC2086 # DISPLAY= and XAUTHORITY= lines, no spaces
    desktop_session_spawn gsd-xsettings env "${gnome_shell_env[@]}" $x11_env /usr/libexec/gsd-xsettings
    rm -f "$HOST_DIR/compositor.sock"
    desktop_spawn compositorctl "$DESKTOP_COMPOSITORCTL" serve gnome "$HOST_DIR/compositor.sock" 1024 768
    gnome_wayland_ctl_pid=$desktop_spawned
    if ! desktop_wait 10 test -S "$HOST_DIR/compositor.sock"; then
        desktop_log "ravlen_compositorctl did not start:"
        desktop_log_tail compositorctl
        return 1
    fi
}

# The X display of the shell's Xwayland (its lock file holds the shell's
# pid) and its cookie, as DISPLAY= and XAUTHORITY= lines.
gnome_wayland_x11_env() {
    local lock number numbers=()
    for lock in /tmp/.X*-lock; do
        [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$gnome_wayland_pid" ] || continue
        number=${lock#/tmp/.X}
        numbers+=("${number%-lock}")
    done
    [ ${#numbers[@]} -gt 0 ] || return 1
    echo "DISPLAY=:$(printf '%s\n' "${numbers[@]}" | sort -n | head -n 1)"
    compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1 | sed 's/^/XAUTHORITY=/'
}

# The shell's GTK draws named icons from the icon theme NAME (GTK's default,
# Adwaita, for none): what gsd-xsettings handed it.
gnome_wayland_gtk_icon_theme() {
    [ "$(gnome_wayland_eval 'imports.gi.Gtk.Settings.get_default().gtk_icon_theme_name' \
        | tail -n 1 | tr -d ' "')" = "${1:-Adwaita}" ]
}

# The interface setting, which gsd-xsettings hands the shell's GTK; the
# request returns once the shell has it.
host_icon_theme() {
    desktop_dconf || return 1
    if [ -n "$1" ]; then
        env "${gnome_shell_env[@]}" gsettings set org.gnome.desktop.interface icon-theme "$1"
    else
        env "${gnome_shell_env[@]}" gsettings reset org.gnome.desktop.interface icon-theme
    fi
    desktop_wait 10 gnome_wayland_gtk_icon_theme "$1" && return 0
    desktop_log "the shell's GTK did not take the icon theme ${1:-(default)}:"
    desktop_log_tail gsd-xsettings
    return 1
}

gnome_wayland_extension() {
    env "${gnome_shell_env[@]}" gsettings set org.gnome.shell enabled-extensions "$1"
}

host_start() {
    if [ -z "$gnome_wayland_pid" ] || ! desktop_alive "$gnome_wayland_pid"; then
        gnome_wayland_start_shell || return 1
    else
        gnome_wayland_extension "['$gnome_shell_extension', '$gnome_wayland_tests_extension']" \
            || return 1
    fi
    desktop_wait 30 desktop_sni_host_ready && return 0
    desktop_log "the AppIndicator extension did not come up:"
    desktop_log_tail "$(gnome_shell_log)"
    return 1
}

host_stop() {
    [ -n "$gnome_wayland_pid" ] && desktop_alive "$gnome_wayland_pid" || return 0
    gnome_wayland_extension "['$gnome_wayland_tests_extension']"
    desktop_wait 10 eval '! desktop_sni_host_ready'
}

host_messenger_env() {
    echo QT_QPA_PLATFORM=wayland
    echo XDG_CURRENT_DESKTOP=GNOME
    echo XDG_SESSION_TYPE=wayland
}

# gnome_wayland_eval CODE: CODE's value in the shell (its Eval).
gnome_wayland_eval() {
    dbus-send --session --print-reply=literal --dest=org.gnome.Shell /org/gnome/Shell \
        org.gnome.Shell.Eval "string:$1"
}

# The shell's close of the window of that title (as its title bar's button:
# the client is asked to close).
host_close() {
    local title answer
    title=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1")
    # "boolean true", then how many windows it closed.
    answer=$(gnome_wayland_eval "global.get_window_actors().map(a => a.meta_window)
        .filter(w => w.get_title() == $title)
        .map(w => w.delete(global.get_current_time())).length") || return 1
    [[ $answer == *"boolean true"* ]] && [ "$(echo "$answer" | tail -n 1 | tr -d ' "')" -ge 1 ]
}

host_click() { gnome_wayland_ctl click "$@"; }
host_move() { gnome_wayland_ctl move "$@"; }
host_screenshot() { gnome_wayland_ctl screenshot "$1"; }
host_focused() { gnome_wayland_ctl focused; }
host_key() { gnome_wayland_ctl key "$@"; }
