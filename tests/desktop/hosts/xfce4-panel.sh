# SPDX-License-Identifier: MIT
# xfce4-panel with its notification area plugin ("systray"), which is both a
# StatusNotifier host (the panel owns org.kde.StatusNotifierWatcher) and an
# XEmbed tray; under openbox. The messenger is on the bus here, so Qt takes
# the StatusNotifierItem path (hosts/xfce4-panel-xembed.sh keeps it off).
host_packages=(xfce4-panel xfconf openbox)
host_commands=(xfce4-panel openbox)
host_display=x11
host_protocol=sni

xfce_panel_config() {
    local dir=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$dir"
    cat >"$dir/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="int" value="22"/>
    </property>
  </property>
</channel>
XML
}

# xfconfd serves the panel's settings; the private bus starts no service
# itself, so the host does.
xfce_xfconfd() {
    local daemon
    for daemon in /usr/lib/*/xfce4/xfconf/xfconfd /usr/lib/xfce4/xfconf/xfconfd; do
        [ -x "$daemon" ] && break
    done
    [ -x "$daemon" ] || { desktop_log "xfconfd is not installed"; return 1; }
    desktop_spawn xfconfd "$daemon"
    desktop_wait 60 eval "dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner string:org.xfce.Xfconf"
}

# The panel's named icons come from GTK's icon theme: no settings daemon
# runs here, so GTK reads its settings file.
host_icon_theme() { desktop_gtk_icon_theme "$1"; }

xfce_panel_start() {
    desktop_window_manager || return 1
    xfce_panel_config
    xfce_xfconfd || return 1
    desktop_spawn xfce4-panel xfce4-panel
}

host_start() {
    xfce_panel_start || return 1
    desktop_wait 60 desktop_sni_host_ready && desktop_wait 60 desktop_window_viewable '^xfce4-panel$' \
        && return 0
    desktop_log "xfce4-panel did not start:"
    desktop_log_tail xfce4-panel
    return 1
}
