# Tray host: waybar's tray module on sway, a Wayland compositor, headless.
# Sourced by tests/desktop/desktop.sh.
#
# sway refuses to run as root, so it runs as an unprivileged user (created
# here when missing). Its clients connect to its socket by the socket's full
# path and keep their own uid: waybar, the messenger, the pointer and grim run
# as the harness does, on the harness's session bus.

host_packages=(sway waybar grim python3 qtwayland5 qt6-wayland)
host_commands=(sway waybar grim setpriv gdbus python3)
host_display=wayland
host_protocol=sni

sway_waybar_user=ravlen-desktop
sway_waybar_width=1024
sway_waybar_height=768
sway_waybar_pointer=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wlpointer.py

# Waits up to $1 tenths of a second for "$@" (after $1) to succeed.
sway_waybar_poll() {
    local tries=$1
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

sway_waybar_tray_ready() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered | grep -q true
}

sway_waybar_fail() {
    echo "sway-waybar: $1" >&2
    tail -n 20 "$HOST_DIR/$2.log" >&2
    return 1
}

host_start() {
    if ! id -u "$sway_waybar_user" >/dev/null 2>&1; then
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
            "$sway_waybar_user" || return 1
    fi
    local uid gid
    uid=$(id -u "$sway_waybar_user") gid=$(id -g "$sway_waybar_user")
    # sway's runtime folder (its socket) and home are its user's; the folder
    # above must let that user through.
    chmod o+x "$HOST_DIR"
    local sway_dir=$HOST_DIR/sway
    mkdir -p "$sway_dir/home" "$sway_dir/runtime"
    chmod 700 "$sway_dir/runtime"
    cat >"$sway_dir/config" <<CONF
output * resolution ${sway_waybar_width}x$sway_waybar_height position 0 0
default_border normal
focus_on_window_activation focus
CONF
    chown -R "$uid:$gid" "$sway_dir"
    rm -f "$sway_dir/runtime/wayland-"*
    setpriv --reuid="$uid" --regid="$gid" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$sway_dir/home" XDG_RUNTIME_DIR="$sway_dir/runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$sway_dir/config" >"$HOST_DIR/sway.log" 2>&1 &
    host_track $!
    sway_waybar_poll 100 compgen -G "$sway_dir/runtime/wayland-[0-9]" ||
        sway_waybar_fail "sway did not start" sway || return 1
    local socket
    socket=$(compgen -G "$sway_dir/runtime/wayland-[0-9]" | head -n 1)
    # A full path in WAYLAND_DISPLAY: clients need no access to sway's
    # runtime folder, and keep one of their own.
    export WAYLAND_DISPLAY=$socket
    export XDG_RUNTIME_DIR=$HOST_DIR/runtime
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"

    # The seat's only pointer, there before any client binds the seat.
    rm -f "$HOST_DIR/pointer.sock"
    python3 "$sway_waybar_pointer" serve "$HOST_DIR/pointer.sock" \
        "$sway_waybar_width" "$sway_waybar_height" >"$HOST_DIR/pointer.log" 2>&1 &
    host_track $!
    sway_waybar_poll 100 test -S "$HOST_DIR/pointer.sock" ||
        sway_waybar_fail "the virtual pointer did not start" pointer || return 1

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
    (export HOME=$HOST_DIR/waybar XDG_CONFIG_HOME=$HOST_DIR/waybar/.config &&
        exec waybar --config "$HOST_DIR/waybar/config" --style /etc/xdg/waybar/style.css) \
        >"$HOST_DIR/waybar.log" 2>&1 &
    host_track $!
    sway_waybar_poll 300 sway_waybar_tray_ready ||
        sway_waybar_fail "waybar registered no tray host" waybar || return 1
}

host_messenger_env() {
    echo QT_QPA_PLATFORM=wayland
    echo XDG_CURRENT_DESKTOP=sway
}

host_click() {
    python3 "$sway_waybar_pointer" click "$HOST_DIR/pointer.sock" "$@"
}

host_screenshot() {
    grim "$1"
}
