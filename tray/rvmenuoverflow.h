// SPDX-License-Identifier: MIT
#ifndef RVMENUOVERFLOW_H
#define RVMENUOVERFLOW_H

#include <QCoreApplication>
#include <QIcon>
#include <QList>
#include <QTimer>

#include <functional>
#include <vector>

class QAction;
class QMenu;

// Every entry of the conference menu on the screen, however many there are,
// one per conference in the order they came. Where the tray host's menu
// neither scrolls nor fits them, the entries past the rows that fit go into a
// submenu at the menu's end, whose entry says how many it holds ("41 more")
// and is marked, as an entry is, while one of them is marked. Used only for
// the hosts that need it (HostMenu), and only once the entries outgrow the
// screen.
//
// The entries' actions belong to the tray's menu wherever they are shown;
// each submenu is a child of the menu above it, made when needed and deleted
// when no longer needed, here or with the menu.
class rvmenuoverflow final
{
    Q_DECLARE_TR_FUNCTIONS(rvmenuoverflow)

public:
    // What the tray host does with a menu taller than the screen.
    enum class HostMenu {
        // Scrolls it (Plasma, Xfce, and every host not known otherwise).
        Scrolls,
        // Qt's own menu, on the XEmbed tray: Qt's styles lay it out in columns,
        // which a long name widens past the screen, unless it scrolls; it is
        // made to.
        QtMenu,
        // GNOME Shell's AppIndicator extension: the menu does not scroll, but
        // a submenu opens inside it and scrolls.
        ScrollsSubmenus,
        // lxqt-panel (Qt's columns again) and waybar on sway (a menu runs off
        // the screen): no menu scrolls, and each submenu opens as a menu of
        // its own, which the host keeps on the screen.
        Cascades,
    };

    // `marked` tells whether an entry is marked, `icon` gives the icon of a
    // marked or unmarked entry; both are called while this object lives.
    rvmenuoverflow(QMenu *menu, std::function<bool(const QAction *)> marked,
                   std::function<QIcon(bool)> icon);
    ~rvmenuoverflow();

    // Places the entries anew for this host.
    void setHostMenu(HostMenu host);
    // Adds an entry at the end (in the last submenu, if any).
    void append(QAction *entry);
    // Places the entries anew after one was added or deleted, and updates
    // the submenus' entries after a mark changed: once the event loop turns,
    // so that a burst of host events (the messenger closing every conference
    // at once) costs the hosts one change of the menu's layout, not one for
    // each. Until then every entry is still shown, in order.
    void update();
    // Every entry, in order, wherever it is shown.
    QList<QAction *> entries() const;

    // The label of the submenu that holds `count` entries.
    static QString moreText(int count);

private:
    void place();
    void dropLastSubmenu();
    // How many rows of entries a menu of the host shows on the screen; 0 for
    // as many as there are.
    int rowsThatFit() const;
    // How many of the `left` entries from here on the menu at `depth` holds
    // (the top level is 0), the rest going into its submenu.
    int entriesAt(int depth, int left, int rows) const;
    QMenu *level(size_t depth) const { return depth == 0 ? m_menu : m_submenus.at(depth - 1); }
    // The entry that opens the submenu at `depth`, which holds `all` from
    // `first` on: how many, and the mark.
    void updateSubmenuEntry(size_t depth, const QList<QAction *> &all, int first);

    Q_DISABLE_COPY(rvmenuoverflow)

    QMenu *m_menu;
    std::function<bool(const QAction *)> m_marked;
    std::function<QIcon(bool)> m_icon;
    HostMenu m_host = HostMenu::Scrolls;
    // The submenus, each inside the one before, the first in m_menu.
    std::vector<QMenu *> m_submenus;
    QTimer m_placing;
};

#endif // RVMENUOVERFLOW_H
