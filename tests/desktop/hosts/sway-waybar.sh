# SPDX-License-Identifier: MIT
# waybar's tray module on sway 1.7, a Wayland compositor, headless (one
# 1024x768 output, software rendering, no input devices): a bar across the
# top (30 px) with the tray at its right end. The messenger is a Wayland
# client. Each press sends Activate (a double click: three, GTK's press,
# press and double press); the middle button SecondaryActivate; the right one
# opens waybar's GTK menu below the icon.
#
# sway refuses to run as root, so it runs as an unprivileged user (created
# here when missing). Its clients reach it by its socket's full path and keep
# their own uid: waybar, the messenger, the pointer and grim run as the
# harness does, on the harness's session bus.
#
# sway is the display, as Xvfb is on X11: started once, it stays for the whole
# desktop (its clients, the messenger among them, end with it). host_stop
# stops waybar alone, and host_start starts what is not running.
#
# The seat has no pointer of its own: wlpointer.py holds a virtual one for the
# whole session and clicks for host_click. Focus goes with clicks and
# activation only, not with where the pointer rests after a click (a menu
# entry's place is over another window once the menu has closed). Keys (wtype's virtual keyboard)
# do not reach waybar's menus (its bar takes no keyboard focus); a click on an
# entry chooses it.
#
# Which window has the focus is sway's to tell (host_focused): its IPC
# socket, at a fixed path in its runtime folder (SWAYSOCK), is reached by the
# harness, which runs as root; swaymsg reads the tree and python3 picks the
# focused window out of it.
host_packages=(sway waybar grim python3 qtwayland5 qt6-wayland dconf-service libglib2.0-bin
    gsettings-desktop-schemas)
host_commands=(sway swaymsg waybar grim python3 gsettings)
host_display=wayland
# Its tooltip reads the item's title as Pango markup.
host_tooltip=markup
host_protocol=sni
# Its menus get no keys (the bar takes no keyboard focus): an entry is clicked.
host_menu_keys=no
# waybar calls Activate without ProvideXdgActivationToken first, and sway
# grants the messenger's own token request (tied to its last input, not the
# click on the bar) no focus while another program has it.
host_activation_token=no
# sway 1.7 focuses every window mapped on the current workspace (a user's
# no_focus rule aside): a Wayland client cannot ask to be shown without it.
host_focuses_new_windows=yes

sway_waybar_user=ravlen-desktop
sway_waybar_width=1024
sway_waybar_height=768
sway_waybar_pointer=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wlpointer.py

sway_waybar_ipc() { echo "$HOST_DIR/sway/runtime/ipc.sock"; }

sway_waybar_socket() { compgen -G "$HOST_DIR/sway/runtime/wayland-[0-9]*" | grep -v '\.lock$' | head -n 1; }

sway_waybar_start_sway() {
    if ! id -u "$sway_waybar_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$sway_waybar_user" || return 1
    fi
    local uid gid dir=$HOST_DIR/sway
    uid=$(id -u "$sway_waybar_user") gid=$(id -g "$sway_waybar_user")
    # sway's home and runtime folder (its socket) are its user's; the scratch
    # folder above must let that user through.
    chmod o+x "$HOST_DIR"
    mkdir -p "$dir/home" "$dir/runtime"
    chmod 700 "$dir/runtime"
    rm -f "$dir/runtime/"*
    cat >"$dir/config" <<CONF
output * resolution ${sway_waybar_width}x$sway_waybar_height position 0 0
default_border normal
focus_on_window_activation focus
focus_follows_mouse no
CONF
    chown -R "$uid:$gid" "$dir"
    desktop_spawn sway setpriv --reuid="$uid" --regid="$gid" --clear-groups --pdeathsig TERM -- \
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
        SWAYSOCK="$(sway_waybar_ipc)" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$dir/config"
    sway_waybar_sway=$desktop_spawned
    desktop_wait 10 sway_waybar_socket || return 1
    desktop_wait 10 test -S "$(sway_waybar_ipc)" || return 1
    # A full path in WAYLAND_DISPLAY: the clients need no access to sway's
    # runtime folder and keep their own (the harness's).
    WAYLAND_DISPLAY=$(sway_waybar_socket)
    export WAYLAND_DISPLAY XDG_RUNTIME_DIR=$HOST_DIR/runtime
}

sway_waybar_start_bar() {
    mkdir -p "$HOST_DIR/waybar"
    cat >"$HOST_DIR/waybar/config" <<'CONF'
{
    "layer": "top",
    "position": "top",
    "height": 30,
    "modules-left": [],
    "modules-center": [],
    "modules-right": ["tray"],
    "tray": { "icon-size": 22, "spacing": 8 }
}
CONF
    desktop_spawn waybar waybar --config "$HOST_DIR/waybar/config" --style /etc/xdg/waybar/style.css
    sway_waybar_bar=$desktop_spawned
}

sway_waybar_sway=
sway_waybar_pointer_pid=
sway_waybar_bar=

# sway and its pointer, when they are not running.
sway_waybar_start_display() {
    if [ -z "$sway_waybar_sway" ] || ! desktop_alive "$sway_waybar_sway"; then
        if ! sway_waybar_start_sway; then
            desktop_log "sway did not start:"
            desktop_log_tail sway
            return 1
        fi
    fi
    if [ -z "$sway_waybar_pointer_pid" ] || ! desktop_alive "$sway_waybar_pointer_pid"; then
        # The seat's only pointer, there before any client binds the seat.
        rm -f "$HOST_DIR/pointer.sock"
        desktop_spawn pointer python3 "$sway_waybar_pointer" serve "$HOST_DIR/pointer.sock" \
            "$sway_waybar_width" "$sway_waybar_height"
        sway_waybar_pointer_pid=$desktop_spawned
        if ! desktop_wait 10 test -S "$HOST_DIR/pointer.sock"; then
            desktop_log "the virtual pointer did not start:"
            desktop_log_tail pointer
            return 1
        fi
    fi
}

host_start() {
    sway_waybar_start_display || return 1
    sway_waybar_start_bar
    desktop_wait 30 desktop_sni_host_ready && return 0
    desktop_log "waybar did not start:"
    desktop_log_tail waybar
    return 1
}

host_stop() {
    [ -n "$sway_waybar_bar" ] || return 0
    desktop_end "$sway_waybar_bar"
    local pid kept=()
    for pid in "${host_pids[@]}"; do
        [ "$pid" = "$sway_waybar_bar" ] || kept+=("$pid")
    done
    host_pids=("${kept[@]}")
    sway_waybar_bar=
}

host_messenger_env() {
    echo QT_QPA_PLATFORM=wayland
    echo XDG_CURRENT_DESKTOP=sway
}

# waybar draws named icons from GTK's icon theme, which GTK reads from
# GNOME's interface setting on Wayland (through dconf).
host_icon_theme() {
    desktop_dconf || return 1
    if [ -n "$1" ]; then
        GSETTINGS_BACKEND=dconf gsettings set org.gnome.desktop.interface icon-theme "$1"
    else
        GSETTINGS_BACKEND=dconf gsettings reset org.gnome.desktop.interface icon-theme
    fi
}

host_click() { python3 "$sway_waybar_pointer" click "$HOST_DIR/pointer.sock" "$@"; }
host_move() { python3 "$sway_waybar_pointer" move "$HOST_DIR/pointer.sock" "$@"; }

# sway's close (xdg_toplevel's close event), as a title bar's button sends it.
host_close() {
    local title=$1
    title=${title//\\/\\\\}
    title=${title//\"/\\\"}
    swaymsg -s "$(sway_waybar_ipc)" "[title=\"^$title\$\"] kill" >/dev/null
}

# sway 1.7 applies a focus change made on an activation request
# (xdg-activation) to its tree and the keyboard at once, but draws the title
# bars only with its next transaction (later sway commits one there): any
# command commits it, so that the screenshot shows the focus sway has.
host_screenshot() {
    swaymsg -s "$(sway_waybar_ipc)" nop >/dev/null
    grim "$1"
}

# The focused window of sway's tree (a view: a node with a pid; with no window
# focused, sway focuses a workspace, and nothing is printed).
host_focused() {
    local tree
    tree=$(swaymsg -s "$(sway_waybar_ipc)" -r -t get_tree) || return 1
    python3 -c '
import json, sys

def focused(node):
    if node.get("focused"):
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = focused(child)
        if found:
            return found
    return None

node = focused(json.loads(sys.stdin.read()))
if node and node.get("pid"):
    print("pid %d" % node["pid"])
    print("app_id %s" % (node.get("app_id") or ""))
    print("title %s" % (node.get("name") or "").replace("\n", " "))
' <<<"$tree"
}
