// SPDX-License-Identifier: MIT
#include "hostmenu.h"

#include "desktopctl.h"
#include "matrixdesktop.h"
#include "xdesktopprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QtTest>

#include <cstdio>

using Probe = XDesktopProbe;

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
        QTest::qWait(200); // painted
        m_qtMenu = menu;
        m_area = Probe::geometry(Probe::WindowId(menu->winId()));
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
    if (byKeys()) {
        // A menu opened by the pointer has no entry selected: the first Down
        // selects the first entry (Qt's, GTK's and GNOME Shell's alike), and
        // each menu scrolls to the entry selected.
        QStringList keys;
        for (int level = 0; level < rows.size(); ++level) {
            int downs = rows.at(level);
            if (level > 0) {
                const bool inside = m_desktop.host().submenuOpensInside;
                keys.append(inside ? QStringLiteral("Return") : QStringLiteral("Right"));
                if (!inside)
                    --downs;
            }
            for (int down = 0; down < downs; ++down)
                keys.append(QStringLiteral("Down"));
        }
        // One up again: a menu that scrolls keeps the last entry in view,
        // now drawn as the others are.
        if (m_reachedRows > 1)
            keys.append(QStringLiteral("Up"));
        if (!DesktopCtl::keys(keys)) {
            *error = DesktopCtl::lastError();
            return false;
        }
        return true;
    }
    // By the pointer: the last row of each level, each submenu found where
    // the host puts it, beside its menu.
    for (int level = 0; level + 1 < rows.size(); ++level) {
        const QImage before = m_desktop.screen();
        const QPoint pointerWas = m_desktop.pointer();
        if (!m_desktop.click(rowCentre(m_area, rows.at(level) - 1, rows.at(level)), 1)) {
            *error = DesktopCtl::lastError();
            return false;
        }
        const QRect submenu = m_desktop.drawnSince(before, pointerWas, -1, m_area);
        if (submenu.isNull()) {
            *error = QStringLiteral("no submenu opened from the last row of level %1").arg(level);
            return false;
        }
        m_area = submenu;
    }
    return true;
}

bool HostMenu::chooseReached(QString *error)
{
    bool done = false;
    if (byKeys()) {
        QStringList keys;
        if (m_reachedRows > 1)
            keys.append(QStringLiteral("Down"));
        keys.append(QStringLiteral("Return"));
        done = DesktopCtl::keys(keys);
    } else {
        done = m_desktop.click(rowCentre(m_area, m_reachedRows - 1, m_reachedRows), 1);
    }
    if (!done)
        *error = DesktopCtl::lastError();
    return done;
}

QRect HostMenu::shownArea()
{
    if (m_qtMenu)
        return Probe::geometry(Probe::WindowId(m_qtMenu->winId()));
    return m_desktop.drawnSince(m_before, m_pointerWas);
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
