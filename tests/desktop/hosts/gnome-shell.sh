# Tray host: GNOME Shell 43 on X11 with the AppIndicator extension, which
# shows StatusNotifierItems in the top bar. Sourced by tests/desktop/desktop.sh.

host_packages=(gnome-shell gnome-shell-extension-appindicator dconf-service libglib2.0-bin)
host_commands=(gnome-shell dbus-daemon gsettings gdbus)
host_display=x11
host_protocol=sni

gnome_shell_extension=ubuntu-appindicators@ubuntu.com

# Waits up to $1 tenths of a second for "$@" (after $1) to succeed.
gnome_shell_poll() {
    local tries=$1
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

gnome_shell_owned() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

gnome_shell_tray_ready() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered | grep -q true
}

# Its startup animation over: until then a pane over the whole screen takes
# every click. The shell logs this line when it is.
gnome_shell_started() {
    grep -q 'GNOME Shell started at' "$HOST_DIR/gnome-shell.log"
}

gnome_shell_fail() {
    echo "gnome-shell: $1" >&2
    tail -n 20 "$HOST_DIR/gnome-shell.log" >&2
    return 1
}

# The shell's own home, settings and runtime folders under $HOST_DIR (exported
# in the subshells that start the shell's processes only, not to the tests).
gnome_shell_env() {
    export HOME=$HOST_DIR/home XDG_CONFIG_HOME=$HOST_DIR/home/.config \
        XDG_DATA_HOME=$HOST_DIR/home/.local/share XDG_CACHE_HOME=$HOST_DIR/home/.cache \
        XDG_RUNTIME_DIR=$HOST_DIR/runtime \
        XDG_DATA_DIRS=$HOST_DIR/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    export LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=dconf XDG_SESSION_TYPE=x11 \
        XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1 DBUS_SYSTEM_BUS_ADDRESS=unix:path=$HOST_DIR/system_bus
}

host_start() {
    # The shell asks the system bus for logind, accounts and the like; a
    # private one answers (with "no such service") instead of the machine's;
    # like the session bus it names no service directories, so it starts
    # none of the machine's system services.
    rm -f "$HOST_DIR/system_bus"
    cat >"$HOST_DIR/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$HOST_DIR/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$HOST_DIR/system-bus.conf" --nofork --nopidfile \
        --print-address=3 3>"$HOST_DIR/system_bus.address" >"$HOST_DIR/system-bus.log" 2>&1 &
    host_track $!
    gnome_shell_poll 50 grep -q unix: "$HOST_DIR/system_bus.address" ||
        gnome_shell_fail "the stand-in system bus did not start" || return 1

    # The session bus starts no services, so dconf's writer runs here.
    if ! gnome_shell_owned ca.desrt.dconf; then
        (gnome_shell_env && exec /usr/libexec/dconf-service) >"$HOST_DIR/dconf.log" 2>&1 &
        host_track $!
        gnome_shell_poll 50 gnome_shell_owned ca.desrt.dconf ||
            gnome_shell_fail "dconf-service did not start" || return 1
    fi
    (
        gnome_shell_env
        gsettings set org.gnome.shell enabled-extensions "['$gnome_shell_extension']" &&
        gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' &&
        gsettings set org.gnome.desktop.session idle-delay 0 &&
        gsettings set org.gnome.desktop.screensaver lock-enabled false &&
        gsettings set org.gnome.desktop.lockdown disable-lock-screen true &&
        gsettings set org.gnome.desktop.notifications show-banners false
    ) || gnome_shell_fail "gsettings failed" || return 1

    # The ordinary user session, less the overview: a fresh session would
    # start in the overview, which covers the messenger's windows until a
    # user dismisses it. The shell reads modes from the system data folders.
    mkdir -p "$HOST_DIR/share/gnome-shell/modes"
    echo '{ "parentMode": "user", "hasOverview": false }' \
        >"$HOST_DIR/share/gnome-shell/modes/tray-test.json"
    (gnome_shell_env && exec gnome-shell --x11 --replace --sm-disable --mode=tray-test) >"$HOST_DIR/gnome-shell.log" 2>&1 &
    host_track $!
    gnome_shell_poll 600 gnome_shell_started ||
        gnome_shell_fail "the shell did not finish starting" || return 1
    gnome_shell_poll 300 gnome_shell_tray_ready ||
        gnome_shell_fail "the AppIndicator extension registered no tray host" || return 1
}

# A GNOME session names its desktop to every application it starts.
host_messenger_env() {
    echo XDG_CURRENT_DESKTOP=GNOME
}
