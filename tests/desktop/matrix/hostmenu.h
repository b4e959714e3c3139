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
    // Brings the last entry of the menu open() opened onto the screen: the
    // last row of each level on the way, which has the rows `rows` gives in
    // turn, each submenu there opened by the host's keys, else clicked. It is
    // reached by keys where the menu takes them (the entry above it then
    // selected, so that it reads as drawn), else by the pointer (the wheel
    // scrolls a submenu that opens inside its menu). False, with why in
    // `*error`, when it could not.
    bool reachLast(const QList<int> &rows, QString *error);
    // Chooses the entry reached, which reads `label`: by the keys that
    // reached it, else clicked where the screen shows it.
    bool chooseReached(const QString &label, QString *error);
    // Where the menu that holds the entry reached is on the screen, once it
    // has settled; null when it does not.
    QRect shownArea();
    void close();
    // Where the host was asked for the menu but did not show it: why, when
    // it has not read the item's menu since the watcher last announced the
    // item (GNOME Shell's extension keeps a Qt 5 item it failed to read so,
    // docs/host-bugs.md); empty otherwise.
    QString whyNotShown();

private:
    // By keys: on Qt's own menu, or where the host's menu takes them.
    bool byKeys() const;
    // The middle of row `index` of `count` rows filling `area`, as a host
    // without keys draws them.
    static QPoint rowCentre(const QRect &area, int index, int count);

    MatrixDesktop &m_desktop;
    QRect m_area;
    QPointer<QMenu> m_qtMenu;
    // The screen before the menu opened, and where the pointer was then.
    QImage m_before;
    QPoint m_pointerWas;
    // The rows of the level that reachLast() reached, and whether by keys.
    int m_reachedRows = 0;
    bool m_reachedByKeys = false;
};

#endif // HOSTMENU_H
