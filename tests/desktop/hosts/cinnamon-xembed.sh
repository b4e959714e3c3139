# SPDX-License-Identifier: MIT
# Cinnamon's XEmbed tray, the panel's systray applet: the same session as
# hosts/cinnamon.sh, with the messenger kept off the session bus, so that Qt
# finds no StatusNotifier host and embeds its icon.
# shellcheck source=cinnamon.sh
source "$(dirname "${BASH_SOURCE[0]}")/cinnamon.sh"
host_protocol=xembed
host_tooltip=shown

host_messenger_env() {
    echo XDG_CURRENT_DESKTOP=X-Cinnamon
    echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$HOST_DIR/no-session-bus"
}
