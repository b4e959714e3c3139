# SPDX-License-Identifier: MIT
# No tray: sway 1.7 with no bar, a Wayland session without a StatusNotifier
# host. The display and the pointer are hosts/sway-waybar.sh's, without
# waybar: Qt shows no tray icon.
# shellcheck source=sway-waybar.sh
source "$(dirname "${BASH_SOURCE[0]}")/sway-waybar.sh"
host_packages=(sway grim python3 qtwayland5 qt6-wayland)
host_commands=(sway swaymsg grim python3)
host_protocol=none

host_start() { sway_waybar_start_display; }
host_stop() { :; }
