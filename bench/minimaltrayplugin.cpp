// SPDX-License-Identifier: MIT
#include "minimaltrayplugin.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

MinimalTrayPlugin::~MinimalTrayPlugin()
{
    // The icon goes before the menu it still points to. Both pointers are null if init never got
    // past its check, and deleting null does nothing.
    delete m_tray;
    delete m_menu;
}

bool MinimalTrayPlugin::init(ondrix_sdk_0_2::PluginSystemInterface *pluginSystem)
{
    // A repeated call returns true without building a second tray; if the base's init fails,
    // m_tray is still null and the same return gives false.
    if (m_tray || !PluginInterface::init(pluginSystem))
        return m_tray != nullptr;
    m_menu = new QMenu;
    m_tray = new QSystemTrayIcon(QIcon(QString::fromLatin1(":/minimaltray/icon1.png")));
    m_tray->setContextMenu(m_menu);
    m_windowCreatedEvent = pluginSystem->registerEventHandler(
        QString::fromLatin1("Core/ChatWindow/TabbedConfsWindowCreated"), this, 0);
    m_tabAlertEvent = pluginSystem->registerEventHandler(
        QString::fromLatin1("Core/ChatWindow/TabAlert"), this, 0);
    return true;
}

void MinimalTrayPlugin::processEvent(ondrix_sdk_0_2::HostEvent &event)
{
    // Until init registers them both ids are 0, so an event with id 0 would otherwise call show()
    // on a null tray.
    if (!m_tray)
        return;
    if (event.id == m_windowCreatedEvent)
        m_tray->show();
    else if (event.id == m_tabAlertEvent)
        m_tray->setIcon(QIcon(QString::fromLatin1(":/minimaltray/icon2.png")));
}
