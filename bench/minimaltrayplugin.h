// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_MINIMALTRAYPLUGIN_H
#define RAVLEN_BENCH_MINIMALTRAYPLUGIN_H

#include "plugininterface.h"

#include <QObject>

class QMenu;
class QSystemTrayIcon;

// The load-cost floor of any tray plugin: a plugin of the same interface
// whose init creates a QSystemTrayIcon with a QMenu and the normal icon,
// which shows the icon when the host announces its conference window, and
// which shows the alert icon from the first tab alert on.
class MinimalTrayPlugin final : public QObject,
                                public ondrix_sdk_0_2::PluginInterface,
                                public ondrix_sdk_0_2::EventHandler
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ondrix.PluginInterface/0.2")
    Q_INTERFACES(ondrix_sdk_0_2::PluginInterface)

public:
    MinimalTrayPlugin() = default;
    ~MinimalTrayPlugin() override;

    // PluginInterface
    bool init(ondrix_sdk_0_2::PluginSystemInterface *pluginSystem) override;
    void release() override { }
    QString name() override { return QString::fromLatin1("Minimal tray"); }
    QString description() override { return {}; }
    QString type() override { return QString::fromLatin1("other"); }
    QIcon *icon() override { return nullptr; }
    void setHostString(const QString &hostString) override { Q_UNUSED(hostString) }

    // EventHandler
    void processEvent(ondrix_sdk_0_2::HostEvent &event) override;

private:
    Q_DISABLE_COPY(MinimalTrayPlugin)

    quint16 m_windowCreatedEvent = 0;
    quint16 m_tabAlertEvent = 0;
    // Both ours; the menu has no parent, as QSystemTrayIcon does not own it.
    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
};

#endif // RAVLEN_BENCH_MINIMALTRAYPLUGIN_H
