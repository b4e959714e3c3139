// SPDX-License-Identifier: MIT
#include "rvobject.h"

#include "ravlenplugin.h"
#include "rvtray.h"
#include "rvtraypresence.h"

#include <QEvent>
#include <QTabBar>
#include <QWidget>

rvobject::rvobject(ravlenPlugin *plugin)
    : QObject(nullptr)
    , m_plugin(plugin)
{
}

bool rvobject::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the window and its tab bar passes here (paints, mouse
    // moves, timers): anything no rule acts on must cost a comparison or two.
    const QEvent::Type type = event->type();
    if (type != QEvent::Close && type != QEvent::ChildAdded && type != QEvent::Show)
        return false;

    // Every rule serves the tray: without it a hidden window could not be
    // brought back, and an entry would have no menu to go to.
    QWidget *window = m_plugin->confsWindow();
    rvtray *tray = m_plugin->tray();
    if (!window || !tray)
        return false;

    // Shown again (by the tray, the host or the user), the window is no
    // longer the plugin's to bring back.
    if (type == QEvent::Show) {
        if (watched == window)
            tray->presence()->letGo(window);
        return false;
    }

    // Looked up anew each time: the host may rebuild its tab bar.
    auto *tabBar = window->findChild<QTabBar *>();
    if (!tabBar)
        return false;

    if (type == QEvent::Close) {
        if (watched != window || tabBar->count() == 0)
            return false;
        // Hidden only where a tray can show the icon that brings it back;
        // elsewhere the close is the host's, as it would be without the
        // plugin, and the window no longer the plugin's to bring back.
        if (!tray->presence()->isTrayAvailable()) {
            tray->presence()->letGo(window);
            return false;
        }
        window->hide();
        event->ignore();
        tray->windowHidden(window);
        return true;
    }

    // A tab bar gains a child (its close button) for each tab added; the tab
    // added at the end is the last one. With no tab, tabText(-1) is empty.
    if (watched == tabBar)
        tray->addConference(tabBar->tabText(tabBar->count() - 1));
    return false;
}
