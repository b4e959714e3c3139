# SPDX-License-Identifier: MIT
# KDE Plasma 5.27's Wayland session, as its users have it: KWin 5.27 as the
# compositor (kwin_wayland on a virtual output of 1024x768, software
# rendering, with Xwayland), plasmashell.sh's shell, panel and tray, kded's
# StatusNotifierWatcher, all on the test's bus. The messenger is a Wayland
# client, under Plasma's platform theme (on Qt 5 its tray item is KDE's
# KStatusNotifierItem). Clicks and menu as plasmashell.sh says; the menu is
# the shell's own, above the icon, and an entry is clicked (the shell's menu
# takes keys too).
#
# KWin is the display, as Xvfb is on X11: started once, it stays for the
# whole desktop; host_stop stops the shell and kded alone. It runs as a copy
# of its binary: the file capability Debian gives kwin_wayland
# (cap_sys_resource) makes its exec fail in a container that refuses it, and a
# copy has none. Its permission checks stay on (with
# KWIN_WAYLAND_NO_PERMISSION_CHECKS, plasmashell would lose its own
# privileges and KWin then refuses the tray's activation tokens): KWin grants
# a restricted interface to the executable whose desktop file asks for it, so
# the pointer (KWin's fake input) and the screenshots (its ScreenShot2 D-Bus
# interface) come from ravlen_compositorctl, an executable of its own
# (DESKTOP_COMPOSITORCTL, which the matrix's tests set), with a desktop file
# written here. Which window is active is KWin's to tell (host_focused): a
# script of KWin's own prints it.
source "$desktop_here/hosts/plasmashell.sh"
host_packages=(kwin-wayland xwayland plasma-workspace plasma-workspace-wayland plasma-desktop kded5
    kactivitymanagerd libkf5config-bin kwayland-integration qtwayland5 qt6-wayland)
host_commands=(kwin_wayland Xwayland plasmashell kded5 kwriteconfig5 kbuildsycoca5)
host_display=wayland
# KWin focuses every window mapped (a Wayland client cannot ask to be shown
# without it).
host_focuses_new_windows=yes

kwin_wayland_width=1024
kwin_wayland_height=768
kwin_wayland_pid=
kwin_wayland_ctl_pid=

kwin_wayland_socket() { echo "$XDG_RUNTIME_DIR/wayland-ravlen"; }
kwin_wayland_ctl() { "$DESKTOP_COMPOSITORCTL" request "$HOST_DIR/compositor.sock" "$@"; }

# The desktop file by which KWin grants ravlen_compositorctl its interfaces
# (KDE's service database, built from the data folders).
kwin_wayland_grant() {
    local dir=$XDG_DATA_HOME/applications
    mkdir -p "$dir"
    cat >"$dir/ravlen-compositorctl.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Ravlen's desktop tests
Exec=$DESKTOP_COMPOSITORCTL
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
DESKTOP
    kbuildsycoca5 --noincremental >"$HOST_DIR/kbuildsycoca.log" 2>&1
}

kwin_wayland_start_kwin() {
    if [ -z "${DESKTOP_COMPOSITORCTL:-}" ] || [ ! -x "$DESKTOP_COMPOSITORCTL" ]; then
        desktop_log "DESKTOP_COMPOSITORCTL names no ravlen_compositorctl (the matrix's tests set it)"
        return 1
    fi
    kwin_wayland_grant || return 1
    cp /usr/bin/kwin_wayland "$HOST_DIR/kwin_wayland"
    # The session's environment, which KWin hands the program it starts: its
    # X display and cookie for the Xwayland clients.
    cat >"$HOST_DIR/session-env.sh" <<'SH'
#!/bin/sh
env | grep -E '^(DISPLAY|XAUTHORITY)=' >"$1.new" && mv "$1.new" "$1"
exec sleep infinity
SH
    chmod +x "$HOST_DIR/session-env.sh"
    rm -f "$HOST_DIR/session.env"
    desktop_spawn kwin env "${plasmashell_env[@]}" XDG_SESSION_TYPE=wayland \
        QT_LOGGING_RULES='kwin_scripting=true' \
        "$HOST_DIR/kwin_wayland" --virtual --xwayland --socket wayland-ravlen \
        --width "$kwin_wayland_width" --height "$kwin_wayland_height" --no-lockscreen \
        "$HOST_DIR/session-env.sh $HOST_DIR/session.env"
    kwin_wayland_pid=$desktop_spawned
    if ! desktop_wait 30 test -s "$HOST_DIR/session.env"; then
        desktop_log "kwin_wayland did not start:"
        desktop_log_tail kwin
        return 1
    fi
    export WAYLAND_DISPLAY
    WAYLAND_DISPLAY=$(kwin_wayland_socket)
    rm -f "$HOST_DIR/compositor.sock"
    desktop_spawn compositorctl "$DESKTOP_COMPOSITORCTL" serve kwin "$HOST_DIR/compositor.sock"
    kwin_wayland_ctl_pid=$desktop_spawned
    if ! desktop_wait 10 test -S "$HOST_DIR/compositor.sock"; then
        desktop_log "ravlen_compositorctl did not start:"
        desktop_log_tail compositorctl
        return 1
    fi
}

# KWin is the window manager; plasmashell.sh's host_start starts the rest.
plasmashell_window_manager() {
    if [ -z "$kwin_wayland_pid" ] || ! desktop_alive "$kwin_wayland_pid"; then
        kwin_wayland_start_kwin || return 1
    fi
}

# The panel is on screen once the shell has drawn it: its tray registered a
# host (plasmashell.sh's test) and a screenshot shows more than the backdrop.
plasmashell_panel_shown() { kwin_wayland_ctl screenshot "$HOST_DIR/panel.png" >/dev/null; }

plasmashell_env+=(QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland)

host_stop() {
    local pid kept=()
    for pid in "${host_pids[@]}"; do
        if [ "$pid" = "$kwin_wayland_pid" ] || [ "$pid" = "$kwin_wayland_ctl_pid" ]; then
            kept+=("$pid")
        else
            desktop_end "$pid"
        fi
    done
    host_pids=("${kept[@]}")
}

# What a Plasma Wayland session names to every application it starts (Qt 5
# then takes Plasma's platform theme, whose tray icon is KDE's own).
kwin_wayland_session_env() {
    echo XDG_CURRENT_DESKTOP=KDE
    echo XDG_SESSION_TYPE=wayland
    echo KDE_FULL_SESSION=true
    echo KDE_SESSION_VERSION=5
}
host_messenger_env() {
    kwin_wayland_session_env
    echo QT_QPA_PLATFORM=wayland
}

host_click() { kwin_wayland_ctl click "$@"; }
host_move() { kwin_wayland_ctl move "$@"; }
host_screenshot() { kwin_wayland_ctl screenshot "$1"; }
host_key() { kwin_wayland_ctl key "$@"; }
# KWin's own close of the window of that title, as its title bar's button.
host_close() {
    kwin_wayland_script "const title = $(kwin_wayland_js "$1");
        workspace.clientList().forEach(function (c) { if (c.caption == title) c.closeWindow(); });"
}

# A JavaScript string of $1.
kwin_wayland_js() { python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1"; }

kwin_wayland_scripts=0
# kwin_wayland_script CODE: runs CODE in KWin's scripting, once, and prints
# what it print()s.
kwin_wayland_script() {
    kwin_wayland_scripts=$((kwin_wayland_scripts + 1))
    local mark=ravlen-$kwin_wayland_scripts file=$HOST_DIR/script-$kwin_wayland_scripts.js
    printf 'print("%s-begin");\n%s\nprint("%s-end");\n' "$mark" "$1" "$mark" >"$file"
    # Loaded, then run with every other script loaded and not yet running.
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.loadScript "string:$file" "string:$mark" >/dev/null || return 1
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.start >/dev/null || return 1
    desktop_wait 10 grep -q "$mark-end" "$HOST_DIR/kwin.log"
    local status=$?
    dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting.unloadScript "string:$mark" >/dev/null
    sed -n "/$mark-begin/,/$mark-end/p" "$HOST_DIR/kwin.log" | grep -v -e "$mark-begin" -e "$mark-end" \
        | sed -E 's/^[^:]*js: //'
    return $status
}

# KWin's active window.
host_focused() {
    kwin_wayland_script 'const c = workspace.activeClient;
        if (c) { print("pid " + c.pid); print("app_id " + c.resourceClass);
                 print("title " + c.caption.replace(/\n/g, " ")); }'
}
