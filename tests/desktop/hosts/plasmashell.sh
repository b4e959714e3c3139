# SPDX-License-Identifier: MIT
# KDE Plasma 5.27's shell (software rendering on Xvfb) under openbox: a fresh
# configuration gets Plasma's default layout, a panel along the bottom (44 px)
# with the system tray at its right end, left of the clock. Each click sends
# ProvideXdgActivationToken and then Activate (middle: SecondaryActivate); the
# right button opens the menu, which the shell draws above the icon: Down
# selects its first entry, Return chooses.
host_packages=(plasma-workspace plasma-desktop kded5 kactivitymanagerd libkf5config-bin openbox)
host_commands=(plasmashell kded5 kwriteconfig5 openbox)
host_display=x11
host_protocol=sni

# KDE_DEBUG: a program that crashes shows no crash dialog (DrKonqi, a window
# of its own over the screen the checks read); KCrash still restarts the
# programs that ask for it, which stop-host ends with the rest.
plasmashell_env=(LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_BACKEND=software XDG_SESSION_TYPE=x11
    XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 KDE_DEBUG=1)

# The panel, a dock window of the shell's, is on screen (the tray applet
# registers its host before the panel is mapped).
plasmashell_panel_shown() { desktop_dock_shown '^plasmashell$'; }

# The desktop's plain backdrop instead of Plasma's photograph, for screenshots
# that show the icon clearly (the shell keeps the setting in its config).
plasmashell_backdrop() {
    dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell \
        org.kde.PlasmaShell.evaluateScript string:"desktops().forEach(function (d) {
            d.wallpaperPlugin = 'org.kde.color';
            d.currentConfigGroup = ['Wallpaper', 'org.kde.color', 'General'];
            d.writeConfig('Color', '#33506a');
            d.reloadConfig();
        })" >/dev/null || desktop_log "plasmashell kept its wallpaper"
}

# The tray's named icons come from the icon theme of KDE's settings (the
# shell keeps other settings of its own in the same file). KIconLoader keeps
# the icons it drew in a cache of the user's, by name and size, not theme,
# which Plasma's icon settings delete with each change of theme: left, it
# gives a shell started anew the last theme's icons.
host_icon_theme() {
    if [ -n "$1" ]; then
        kwriteconfig5 --file kdeglobals --group Icons --key Theme "$1"
    else
        kwriteconfig5 --file kdeglobals --group Icons --key Theme --delete
    fi
    rm -f "$XDG_CACHE_HOME/icon-cache.kcache"
}

# The window manager: openbox here; plasmashell-kwin.sh runs KWin.
plasmashell_window_manager() { desktop_window_manager; }

host_start() {
    plasmashell_window_manager || return 1
    # The private bus starts no services: kded, whose module is the
    # StatusNotifierWatcher that the tray applet asks it to load, and the
    # activity manager (the shell lays out its containments per activity)
    # run here.
    local activities
    for activities in /usr/lib/*/libexec/kactivitymanagerd; do
        [ -x "$activities" ] && break
    done
    [ -x "$activities" ] || { desktop_log "kactivitymanagerd is not installed"; return 1; }
    desktop_spawn kded env "${plasmashell_env[@]}" kded5
    desktop_spawn kactivitymanagerd env "${plasmashell_env[@]}" "$activities"
    if ! desktop_wait 20 desktop_owned org.kde.kded5; then
        desktop_log "kded5 did not start:"
        desktop_log_tail kded
        return 1
    fi
    desktop_spawn plasmashell env "${plasmashell_env[@]}" plasmashell --no-respawn
    plasmashell_pid=$desktop_spawned
    if desktop_wait 90 desktop_sni_host_ready && desktop_wait 30 plasmashell_panel_shown; then
        plasmashell_backdrop
        return 0
    fi
    desktop_log "plasmashell did not start:"
    desktop_log_tail plasmashell
    return 1
}

# A Plasma session names its desktop to every application it starts (Qt 5
# then takes Plasma's platform theme, whose tray icon is KDE's own).
host_messenger_env() { echo XDG_CURRENT_DESKTOP=KDE; }

# The shell quits, kded's watcher stays: Plasma's watcher (5.27) then still
# reports a host.
host_stop_tray() {
    desktop_end "$plasmashell_pid"
    return 0
}

# kded's watcher alone, no shell: kded started as a session without Plasma's
# panel has it, its watcher module loaded as a tray applet or a KDE program
# asks for it. Plasma's watcher (5.27) then reports a host though there is
# none.
host_start_watcher() {
    desktop_spawn kded env "${plasmashell_env[@]}" kded5
    if ! desktop_wait 20 desktop_owned org.kde.kded5; then
        desktop_log "kded5 did not start:"
        desktop_log_tail kded
        return 1
    fi
    dbus-send --session --print-reply --dest=org.kde.kded5 /kded org.kde.kded5.loadModule \
        string:statusnotifierwatcher >/dev/null
    desktop_wait 20 desktop_sni_host_ready
}
