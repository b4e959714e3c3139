// SPDX-License-Identifier: MIT
#include "hostmenu.h"

#include "desktopctl.h"
#include "matrixdesktop.h"
#include "menureader.h"
#include "screenicon.h"
#include "xdesktopprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <cstdio>

using Probe = XDesktopProbe;

namespace {

// The mean difference per colour channel below which the screen shows Qt's
// menu as Qt paints it (give or take the compositor's rounding).
const double menuShownDistance = 8;

} // namespace

HostMenu::HostMenu(MatrixDesktop &desktop)
    : m_desktop(desktop)
{
}

QRect HostMenu::open()
{
    m_qtMenu = nullptr;
    m_area = QRect();
    m_before = m_desktop.screen();
    m_pointerWas = m_desktop.pointer();
    const QImage &before = m_before;
    const QPoint &pointerWas = m_pointerWas;
    if (!m_desktop.clickIcon(m_desktop.host().menuButton))
        return {};
    if (!m_desktop.host().sni()) {
        // Qt's popup, where the X server shows it.
        QElapsedTimer clock;
        clock.start();
        QMenu *menu = nullptr;
        while (!(menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) &&
               clock.elapsed() < uiTimeout)
            QTest::qWait(20);
        if (!menu)
            return {};
        while (!Probe::isViewable(Probe::WindowId(menu->winId())) && clock.elapsed() < uiTimeout)
            QTest::qWait(20);
        m_qtMenu = menu;
        m_area = Probe::geometry(Probe::WindowId(menu->winId()));
        // Painted, and on the screen: a compositing window manager shows a
        // window mapped only when it next draws the screen (Cinnamon's,
        // with software GL on a busy machine, a second or more later).
        // What it draws is read off the screen, as it stands then.
        const QImage painted = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        while (ScreenIcon::distance(m_desktop.screen().copy(m_area), painted) >=
                   menuShownDistance &&
               clock.elapsed() < uiTimeout)
            QTest::qWait(100);
        return m_area;
    }
    // The host's menu.
    m_area = m_desktop.drawnSince(before, pointerWas);
    return m_area;
}

bool HostMenu::choose(int index, int count, QString *error)
{
    bool done = false;
    if (m_qtMenu) {
        // Qt's own menu: the entry is clicked where the screen shows it.
        QAction *action = m_qtMenu->actions().value(index);
        if (!action) {
            *error = QStringLiteral("Qt's menu has no entry %1").arg(index);
            return false;
        }
        const QRect entry = m_qtMenu->actionGeometry(action);
        done = m_desktop.click(m_qtMenu->mapToGlobal(entry.center()), 1);
    } else if (!m_desktop.host().menuTakesKeys) {
        // A menu that gets no keyboard focus (a Wayland bar takes none): the
        // entry is clicked.
        done = m_desktop.click(rowCentre(m_area, index, count), 1);
    } else {
        // The host's menu: by keyboard, which needs no text location. A
        // menu opened by the pointer has no entry selected (QMenu's and
        // GTK's alike): the first Down selects the first entry.
        QStringList keys;
        for (int step = 0; step <= index; ++step)
            keys.append(QStringLiteral("Down"));
        keys.append(QStringLiteral("Return"));
        done = DesktopCtl::keys(keys);
    }
    if (!done)
        *error = DesktopCtl::lastError();
    return done;
}

bool HostMenu::byKeys() const
{
    return m_qtMenu || m_desktop.host().menuTakesKeys;
}

QPoint HostMenu::rowCentre(const QRect &area, int index, int count)
{
    // The host draws the entries in equal rows filling the menu's area.
    return { area.center().x(), area.top() + area.height() * (2 * index + 1) / (2 * count) };
}

bool HostMenu::reachLast(const QList<int> &rows, QString *error)
{
    m_reachedRows = rows.constLast();
    m_reachedByKeys = false;
    const bool inside = m_desktop.host().submenuOpensInside;
    const auto send = [error](const QStringList &keys) {
        if (keys.isEmpty() || DesktopCtl::keys(keys))
            return true;
        *error = DesktopCtl::lastError();
        return false;
    };
    const auto downs = [](int count) {
        QStringList keys;
        for (int down = 0; down < count; ++down)
            keys.append(QStringLiteral("Down"));
        return keys;
    };
    for (int level = 0; level < rows.size(); ++level) {
        if (level > 0) {
            // The submenu in the last row of the level above opens: by the
            // key that opens it, where the host's menu takes keys, else
            // clicked; the host may fill it only as it opens (libdbusmenu-qt
            // asks for its entries then).
            const QImage before = m_desktop.screen();
            const QPoint pointerWas = m_desktop.pointer();
            const int above = rows.at(level - 1);
            if (byKeys() ? !send({ inside ? QStringLiteral("Return") : QStringLiteral("Right") })
                         : !m_desktop.click(rowCentre(m_area, above - 1, above), 1)) {
                if (error->isEmpty())
                    *error = DesktopCtl::lastError();
                return false;
            }
            // Inside its menu, the menu is where to look; beside it, the
            // submenu alone.
            const QRect opened = inside ? m_desktop.drawnSince(m_before, m_pointerWas)
                                        : m_desktop.drawnSince(before, pointerWas, -1, m_area);
            if (opened.isNull()) {
                *error = QStringLiteral("no submenu opened from the last row of level %1")
                             .arg(level - 1);
                return false;
            }
            m_area = opened;
        }
        if (inside && level > 0) {
            // A submenu inside its menu scrolls with the wheel, not with the
            // keys (GNOME Shell 43 moves the focus out of its view): the
            // pointer over its rows, short of the last one, the wheel down.
            m_reachedByKeys = false;
            const QPoint over(m_area.center().x(), m_area.bottom() - m_area.height() / 6);
            if (!m_desktop.click(over, 5, rows.at(level))) {
                *error = DesktopCtl::lastError();
                return false;
            }
        } else if (byKeys()) {
            m_reachedByKeys = true;
            // A menu opened by the pointer has no entry selected: the first
            // Down selects the first entry (Qt's, GTK's and GNOME Shell's
            // alike); one opened by Right has its first selected. Each
            // scrolls to the entry selected. At the end, one up again: a
            // menu that scrolls keeps the last entry in view, now drawn as
            // the others are.
            QStringList keys = downs(level == 0 ? rows.at(level) : rows.at(level) - 1);
            if (level == rows.size() - 1 && m_reachedRows > 1)
                keys.append(QStringLiteral("Up"));
            if (!send(keys))
                return false;
        }
    }
    return true;
}

bool HostMenu::chooseReached(const QString &label, QString *error)
{
    bool done = false;
    if (m_reachedByKeys) {
        QStringList keys;
        if (m_reachedRows > 1)
            keys.append(QStringLiteral("Down"));
        keys.append(QStringLiteral("Return"));
        done = DesktopCtl::keys(keys);
    } else {
        // Clicked where the screen shows it.
        const QRect where = MenuReader::locate(m_desktop.screen(), shownArea(), label);
        if (where.isNull()) {
            *error = QStringLiteral("\"%1\" is not read off the menu").arg(label);
            return false;
        }
        done = m_desktop.click(where.center(), 1);
    }
    if (!done)
        *error = DesktopCtl::lastError();
    return done;
}

QRect HostMenu::shownArea()
{
    if (m_qtMenu)
        return Probe::geometry(Probe::WindowId(m_qtMenu->winId()));
    // Once a submenu has opened, or the wheel has scrolled it.
    return m_desktop.settledScreen().isNull() ? QRect() : m_area;
}

void HostMenu::close()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    else if (m_desktop.host().menuTakesKeys)
        DesktopCtl::keys({ QStringLiteral("Escape") });
    else // no keys reach the menu: a click on the bar's empty end
        m_desktop.click(QPoint(4, m_desktop.iconRect().center().y()), 1);
}

QString HostMenu::whyNotShown()
{
    const QString item = m_desktop.host().sni() ? m_desktop.ourItem() : QString();
    if (item.isEmpty() || DesktopCtl::hostReadMenu(item) != DesktopCtl::Answer::No)
        return {};
    std::printf("the watcher lists %s, whose menu the host has not read since it was announced\n",
                qPrintable(item));
    return QStringLiteral("the host shows the item without its menu");
}
