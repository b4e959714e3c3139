// SPDX-License-Identifier: MIT
#ifndef RAVLEN_PLUGINPROBE_H
#define RAVLEN_PLUGINPROBE_H

#include <QHash>
#include <QString>

class QObject;
class QSystemTrayIcon;
class QWidget;
class ravlenPlugin;

// The tests' one look inside the plugin, for what neither the host nor the
// user can see: the tray object (a desktop shows it; offscreen nothing does),
// the conference window the plugin holds, and the tray's alert bookkeeping.
// Everything else the tests read as the host and the user do: the menu's
// entries with their texts, data and icons, the tray's visibility and icon,
// the window.
//
// The library exports nothing but Qt's entry points, so the probe calls none
// of its functions: it reads the plugin's classes through their headers, in
// pluginprobe.cpp alone (rvtray names it a friend for the bookkeeping).
class PluginProbe final
{
public:
    // `instance` is the library's instance; null gives a probe that sees
    // nothing.
    explicit PluginProbe(QObject *instance);

    // The tray, from init until release; null otherwise.
    QSystemTrayIcon *tray() const;
    // The conference window the plugin holds, or null.
    QWidget *heldWindow() const;
    // The alert flag of each conference the tray has an entry for, and the
    // number of set flags the tray counts (its icon follows that count).
    // Empty and 0 without a tray.
    QHash<QString, bool> alertFlags() const;
    int alertCount() const;
    // Whether the tray's icons go by their names in the icon theme.
    bool iconsByName() const;
    // The tray's own answer to whether a system tray can show its icon, as
    // it follows the desktop (false without a tray object), and how long a
    // window it hid may stay hidden with no icon seen.
    bool trayAvailable() const;
    // Whether the tray's last read of the StatusNotifierWatcher lists the
    // tray's own item (a window hidden before then may start its grace).
    bool itemListed() const;
    static int trayGraceMs();

private:
    ravlenPlugin *m_plugin = nullptr;
};

#endif // RAVLEN_PLUGINPROBE_H
