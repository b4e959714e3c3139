// SPDX-License-Identifier: MIT
#include "pluginprobe.h"

#include "ravlenplugin.h"
#include "rvtray.h"
#include "rvtraypresence.h"

#include <QObject>

// Gives the tests a read-only view of the plugin's state. The constructor asks the object for its
// concrete class through the virtual qt_metacast, which compares class names and returns null on a
// mismatch, so a null or foreign instance leaves m_plugin null. Tray readings fetch the tray anew
// on each call, and they fall back to null, false, 0 or an empty hash when a link is missing. The
// pointer is not tracked, so a probe must not be used after its plugin object is deleted.
PluginProbe::PluginProbe(QObject *instance)
    : m_plugin(instance ? static_cast<ravlenPlugin *>(instance->qt_metacast("ravlenPlugin"))
                        : nullptr)
{
}

QSystemTrayIcon *PluginProbe::tray() const
{
    return m_plugin ? m_plugin->tray() : nullptr;
}

QWidget *PluginProbe::heldWindow() const
{
    return m_plugin ? m_plugin->confsWindow() : nullptr;
}

QHash<QString, bool> PluginProbe::alertFlags() const
{
    const rvtray *tray = m_plugin ? m_plugin->tray() : nullptr;
    return tray ? tray->m_alerts : QHash<QString, bool>();
}

int PluginProbe::alertCount() const
{
    const rvtray *tray = m_plugin ? m_plugin->tray() : nullptr;
    return tray ? tray->m_alertCount : 0;
}

bool PluginProbe::iconsByName() const
{
    const rvtray *tray = m_plugin ? m_plugin->tray() : nullptr;
    return tray && tray->iconsByName();
}

bool PluginProbe::trayAvailable() const
{
    const rvtray *tray = m_plugin ? m_plugin->tray() : nullptr;
    // Through the meta-object: the library exports none of its functions.
    return tray && tray->presence()->property("trayAvailable").toBool();
}

bool PluginProbe::itemListed() const
{
    const rvtray *tray = m_plugin ? m_plugin->tray() : nullptr;
    return tray && tray->presence()->property("itemListed").toBool();
}

int PluginProbe::trayGraceMs()
{
    return rvtraypresence::graceMs;
}
