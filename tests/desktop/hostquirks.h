// SPDX-License-Identifier: MIT
#ifndef HOSTQUIRKS_H
#define HOSTQUIRKS_H

#include <QHash>
#include <QString>

// What a host file (tests/desktop/hosts/HOST.sh) says of its host, as
// desktop.sh hands it to the command it runs (RAVLEN_DESKTOP_*): what the
// host is and how a user works its tray there. The desktop's checks are
// written once for every host; where a host differs, it says so here, and
// docs/testing.md lists what each datum means.
class HostQuirks final
{
public:
    enum class Protocol { XEmbed, Sni, None };
    // The button that opens the item's menu, as DesktopCtl::click() counts
    // them.
    enum MenuButton { LeftButton = 1, RightButton = 3 };

    static HostQuirks fromEnvironment();

    QString name;
    Protocol protocol = Protocol::None;
    QString protocolName; // as the host file has it: "xembed", "sni", "none"
    // A single left click opens the host's menu rather than activating.
    bool singleClickOpensMenu = false;
    MenuButton menuButton = RightButton;
    // The host's menu takes keys (Down, Return, Escape); where it does not,
    // an entry is clicked and a click on the bar's empty end closes it.
    bool menuTakesKeys = true;
    // Why the pointer resting on the icon shows no tooltip; empty where it
    // shows one.
    QString whyNoToolTip;
    // The host reads the tooltip's title as markup (waybar).
    bool toolTipIsMarkup = false;
    // Why a double click on the icon does not reach the tray; empty where it
    // does.
    QString whyNoDoubleClick;
    // The icon moves when windows come and go: it is found again before each
    // click on it.
    bool iconMoves = false;
    // The desktop tells which window has the focus (DesktopCtl::focused()).
    bool tellsFocus = false;
    // The host's icon theme can be chosen (DesktopCtl::setIconTheme()).
    bool choosesIconTheme = false;
    // The desktop serves its StatusNotifierWatcher apart from its tray
    // (Plasma: kded and the shell), so DesktopCtl::stopTray() can stop the
    // tray alone.
    bool watcherApart = false;
    // False where a Wayland host activates the item without an activation
    // token, so the messenger cannot bring its window in front of another
    // program's there.
    bool handsActivationToken = true;
    // The desktop gives every window that is shown the focus, whatever the
    // window asks.
    bool focusesNewWindows = false;
    // Its X11 window manager keeps virtual desktops, which wmctrl switches
    // (host_virtual_desktops).
    bool virtualDesktops = false;
    // The checks (by name) that cannot hold on this host at all, and why.
    QHash<QString, QString> notApplicable;

    bool sni() const { return protocol == Protocol::Sni; }
    bool hasTray() const { return protocol != Protocol::None; }
};

#endif // HOSTQUIRKS_H
