// SPDX-License-Identifier: MIT
#include "menuentryupdate.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QMenu>

std::unique_ptr<MenuEntryUpdate> MenuEntryUpdate::begin(QMenu *menu, QAction *action)
{
    if (!menu->platformMenu())
        return nullptr;
    return std::make_unique<MenuEntryUpdate>(menu, action);
}

// The menu must outlive this object, whose destructor uses the plain pointer.
MenuEntryUpdate::MenuEntryUpdate(QMenu *menu, QAction *action)
    : m_menu(menu)
    , m_action(action)
{
    m_menu->installEventFilter(this);
}

MenuEntryUpdate::~MenuEntryUpdate()
{
    // Must come before the send: eventFilter() would otherwise swallow this last event too.
    m_menu->removeEventFilter(this);
    // Three held events become one, none stay none; m_action is null if the action was deleted
    // meanwhile.
    if (m_changed && m_action) {
        QActionEvent changed(QEvent::ActionChanged, m_action);
        QCoreApplication::sendEvent(m_menu, &changed);
    }
}

bool MenuEntryUpdate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_menu || event->type() != QEvent::ActionChanged)
        return false;
    const auto *changed = dynamic_cast<QActionEvent *>(event);
    // Events for the menu's other actions still reach it at once.
    if (!changed || changed->action() != m_action)
        return false;
    // Held back, not lost: the destructor sends the menu the one that counts.
    m_changed = true;
    return true;
}
