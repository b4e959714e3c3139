# SPDX-License-Identifier: MIT
# MATE's notification area on its XEmbed side: the same session as
# hosts/mate-panel.sh, with the messenger kept off the session bus, so that
# Qt finds no StatusNotifier host and embeds its icon.
# shellcheck source=mate-panel.sh
source "$(dirname "${BASH_SOURCE[0]}")/mate-panel.sh"
host_protocol=xembed
host_tooltip=shown

host_messenger_env() {
    echo XDG_CURRENT_DESKTOP=MATE
    echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$HOST_DIR/no-session-bus"
}
