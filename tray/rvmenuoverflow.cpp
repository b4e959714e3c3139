// SPDX-License-Identifier: MIT
#include "rvmenuoverflow.h"

#include "rventrylabel.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// A menu row of the hosts that need the rows counted, in pixels at 96 dpi and
// scale 1, as measured on their default theme and font (docs/desktops.md,
// "Many conferences"): GNOME Shell 43's popup menu item, 36; Fusion's menu
// item (lxqt-panel) 25, GTK's (waybar) 24. The screen's logical dpi scales
// it where the desktop scales its fonts or the whole screen.
int rowHeight(rvmenuoverflow::HostMenu host)
{
    switch (host) {
    case rvmenuoverflow::HostMenu::ScrollsSubmenus:
        return 36;
    case rvmenuoverflow::HostMenu::Cascades:
        return 25;
    default:
        return 0;
    }
}

} // namespace

rvmenuoverflow::rvmenuoverflow(QMenu *menu, std::function<bool(const QAction *)> marked,
                               std::function<QIcon(bool)> icon)
    : m_menu(menu)
    , m_marked(std::move(marked))
    , m_icon(std::move(icon))
{
    m_placing.setSingleShot(true);
    m_placing.setInterval(0);
    QObject::connect(&m_placing, &QTimer::timeout, &m_placing, [this] { place(); });
}

rvmenuoverflow::~rvmenuoverflow()
{
    while (!m_submenus.empty())
        dropLastSubmenu();
}

void rvmenuoverflow::dropLastSubmenu()
{
    // Its entries leave it first (they are the tray menu's), and its own
    // entry goes with it.
    m_submenus.back()->clear();
    delete m_submenus.back();
    m_submenus.pop_back();
}

QString rvmenuoverflow::moreText(int count)
{
    //: The label of a submenu at the end of the tray's menu, which holds the
    //: conferences that do not fit in the menu: how many it holds.
    return tr("%n more", nullptr, count);
}

void rvmenuoverflow::setHostMenu(HostMenu host)
{
    if (host == m_host)
        return;
    m_host = host;
    // Qt's styles scroll a menu that does not fit the screen where the style
    // says so; a style sheet says so for this menu alone, and leaves how it
    // looks to the application's style. Qt's own menu is the XEmbed tray's,
    // which the tray keeps for good.
    if (host == HostMenu::QtMenu)
        m_menu->setStyleSheet(QString::fromLatin1("QMenu { menu-scrollable: 1; }"));
    update();
}

void rvmenuoverflow::append(QAction *entry)
{
    level(m_submenus.size())->addAction(entry);
    update();
}

QList<QAction *> rvmenuoverflow::entries() const
{
    QList<QAction *> all;
    for (size_t depth = 0; depth <= m_submenus.size(); ++depth) {
        const QList<QAction *> actions = level(depth)->actions();
        for (QAction *action : actions) {
            if (!action->menu())
                all.append(action);
        }
    }
    return all;
}

int rvmenuoverflow::rowsThatFit() const
{
    const int row = rowHeight(m_host);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (row == 0 || !screen)
        return 0;
    const qreal scaled = row * screen->logicalDotsPerInchY() / 96.0;
    // Two rows for the panel and the menu's frame: on Wayland the screen's
    // available height is all of it.
    const int rows = int(screen->availableGeometry().height() / scaled) - 2;
    return std::max(rows, 3);
}

int rvmenuoverflow::entriesAt(int depth, int left, int rows) const
{
    if (rows == 0 || left <= rows)
        return left;
    if (m_host == HostMenu::ScrollsSubmenus) {
        // The submenu opens below the top level's entries and scrolls in what
        // they leave of the screen: half of it, and all the rest of the
        // entries.
        return depth == 0 ? std::max((rows - 1) / 2, 1) : left;
    }
    // A full menu: its last row opens the next one.
    return rows - 1;
}

void rvmenuoverflow::update()
{
    // Nothing to place on a host that shows one menu whatever its length.
    if (rowHeight(m_host) > 0 || !m_submenus.empty())
        m_placing.start();
}

void rvmenuoverflow::place()
{
    const QList<QAction *> all = entries();
    const int rows = rowsThatFit();
    // The entries each level holds, the top level first, and the index of
    // each level's first entry.
    std::vector<QList<QAction *>> wanted;
    std::vector<int> firsts;
    for (int first = 0; wanted.empty() || first < all.size();) {
        const int take = entriesAt(int(wanted.size()), int(all.size()) - first, rows);
        wanted.push_back(all.mid(first, take));
        firsts.push_back(first);
        first += take;
    }
    // The submenus needed, each opened by the last entry of the level above.
    while (m_submenus.size() >= wanted.size())
        dropLastSubmenu();
    while (m_submenus.size() + 1 < wanted.size())
        m_submenus.push_back(new QMenu(level(m_submenus.size())));
    for (size_t depth = 0; depth < m_submenus.size(); ++depth)
        wanted[depth].append(m_submenus.at(depth)->menuAction());
    // An entry leaves the menu it was in before it joins another, so that a
    // host never lists it twice.
    for (size_t depth = 0; depth < wanted.size(); ++depth) {
        QMenu *menu = level(depth);
        const QSet<QAction *> belong(wanted[depth].cbegin(), wanted[depth].cend());
        const QList<QAction *> shown = menu->actions();
        for (QAction *action : shown) {
            if (!belong.contains(action))
                menu->removeAction(action);
        }
    }
    // A submenu's own entry is complete before it joins the menu above: a
    // platform menu copies an entry once, as it is inserted. Those that
    // change leave the menu above, and the entries missing join.
    for (size_t depth = 1; depth < wanted.size(); ++depth)
        updateSubmenuEntry(depth, all, firsts.at(depth));
    for (size_t depth = 0; depth < wanted.size(); ++depth) {
        QMenu *menu = level(depth);
        const QList<QAction *> shown = menu->actions();
        int next = 0;
        for (QAction *action : qAsConst(wanted[depth])) {
            if (next < shown.size() && shown.at(next) == action)
                ++next;
            else
                menu->insertAction(shown.value(next), action);
        }
    }
}

void rvmenuoverflow::updateSubmenuEntry(size_t depth, const QList<QAction *> &all, int first)
{
    // It holds the entries from `first` to the end, and is marked while one
    // of them is.
    const bool marked = std::any_of(all.cbegin() + first, all.cend(), m_marked);
    QMenu *above = level(depth - 1);
    QAction *entry = level(depth)->menuAction();
    const QString label = rventrylabel::menuLabel(
        m_menu, rventrylabel::withMark(moreText(int(all.size()) - first), marked));
    const QIcon icon = m_icon(marked);
    if (entry->text() == label && entry->icon().cacheKey() == icon.cacheKey())
        return;
    // It changes out of the menu above (which takes it back at once): for a
    // change of a submenu's entry, a host may build the whole submenu anew
    // (GNOME Shell's AppIndicator extension does), and for a burst of such
    // changes, as when the messenger closes every conference at once, the
    // extension loses track of its items. It gathers a burst of changes to
    // the menu's layout into one.
    above->removeAction(entry);
    entry->setText(label);
    entry->setIcon(icon);
}
