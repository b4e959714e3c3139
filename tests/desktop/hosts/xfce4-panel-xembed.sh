# SPDX-License-Identifier: MIT
# xfce4-panel's notification area on its XEmbed side: the same panel as
# hosts/xfce4-panel.sh, with the messenger kept off the session bus, so that
# Qt finds no StatusNotifier host and embeds its icon.
# shellcheck source=xfce4-panel.sh
source "$(dirname "${BASH_SOURCE[0]}")/xfce4-panel.sh"
host_protocol=xembed

host_messenger_env() {
    echo "DBUS_SESSION_BUS_ADDRESS=unix:path=$HOST_DIR/no-session-bus"
}
