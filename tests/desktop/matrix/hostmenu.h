// SPDX-License-Identifier: MIT
#ifndef HOSTMENU_H
#define HOSTMENU_H

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QString>

class MatrixDesktop;

// The item's menu as a user works it on this host: opened with the host's
// button on the icon, an entry chosen (clicked in Qt's own menu on the
// XEmbed path; in the host's, by keys where it takes them, else clicked),
// and closed again.
class HostMenu final
{
public:
    explicit HostMenu(MatrixDesktop &desktop);

    // Opens the menu; its area on the screen, null when none opened. On the
    // XEmbed path the menu is Qt's own (qtMenu()).
    QRect open();
    QMenu *qtMenu() const { return m_qtMenu; }
    // Chooses entry `index` of the menu open() opened, which lists `count`
    // entries; false, with why in `*error`, when the choice could not be
    // made.
    bool choose(int index, int count, QString *error);
    void close();
    // Where the host was asked for the menu but did not show it: why, when
    // it has not read the item's menu since the watcher last announced the
    // item (GNOME Shell's extension keeps a Qt 5 item it failed to read so,
    // docs/host-bugs.md); empty otherwise.
    QString whyNotShown();

private:
    MatrixDesktop &m_desktop;
    QRect m_area;
    QPointer<QMenu> m_qtMenu;
};

#endif // HOSTMENU_H
