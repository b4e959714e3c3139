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
    const QImage before = m_desktop.screen();
    const QPoint pointerWas = m_desktop.pointer();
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
        // entry is clicked. The host draws the entries in equal rows filling
        // the menu's area.
        const QPoint entry(m_area.center().x(),
                           m_area.top() + m_area.height() * (2 * index + 1) / (2 * count));
        done = m_desktop.click(entry, 1);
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
