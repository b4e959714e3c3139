# SPDX-License-Identifier: MIT
# Cinnamon's XEmbed tray, the panel's systray applet: the same session as
# hosts/cinnamon.sh, with the messenger kept off the session bus, so that Qt
# finds no StatusNotifier host and embeds its icon.
# shellcheck source=cinnamon.sh
source "$(dirname "${BASH_SOURCE[0]}")/cinnamon.sh"
host_protocol=xembed
# Clicks reach the embedded icon, but no tooltip comes with the pointer
# resting on it: the tray does not hand the icon the pointer's coming and
# resting, which Qt's tooltip follows.
host_tooltip="Cinnamon's tray shows no tooltip for an embedded icon"

host_messenger_env() {
    echo XDG_CURRENT_DESKTOP=X-Cinnamon
    echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$HOST_DIR/no-session-bus"
}
