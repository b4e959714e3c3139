# SPDX-License-Identifier: MIT
# KDE Plasma 5.27 on X11 as its users have it: plasmashell.sh's shell, panel
# and tray under KWin (kwin_x11, compositing with software OpenGL on Xvfb),
# with KWin's own defaults: focus-stealing prevention "low", which refuses an
# application's activation request older than the user's last action in
# another program, and honours a pager's. Clicks and menu as plasmashell.sh
# says.
source "$desktop_here/hosts/plasmashell.sh"
host_packages=(plasma-workspace plasma-desktop kded5 kactivitymanagerd libkf5config-bin kwin-x11)
host_commands=(plasmashell kded5 kwriteconfig5 kwin_x11)

# KWin stays when the shell is stopped and started again, as in a session.
plasmashell_window_manager() {
    desktop_window_manager kwin env "${plasmashell_env[@]}" kwin_x11 --replace
}
# KWin's virtual desktops ("other desktop"): a window of another desktop is
# unmapped there without compositing, and Qt reports it unexposed.
host_virtual_desktops=yes
