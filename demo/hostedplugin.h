// SPDX-License-Identifier: MIT
#ifndef HOSTEDPLUGIN_H
#define HOSTEDPLUGIN_H

#include "plugininterface.h"

#include <QPluginLoader>
#include <QString>

// One plugin library as the host loads it: checked before anything of it runs
// (a file, a Qt plugin, for this host's interface id), then instantiated,
// started and, at the end, released and unloaded: unmapped for real, so that
// whatever of the library is still in use after its unload crashes here
// rather than in the host (QPluginLoader keeps a library mapped by default).
//
// The loader owns the plugin object; stop() deletes it through unload().
class HostedPlugin final
{
public:
    HostedPlugin() = default;
    ~HostedPlugin();

    static QString interfaceId();

    // Checks that the file is a Qt plugin for this host, running none of its
    // code. On failure, errorString() says why in one line.
    bool inspect(const QString &path);
    // inspect, then loads the library and makes its plugin object.
    bool load(const QString &path);
    // setHostString, then init. False when the plugin refuses to start.
    bool start(ondrix_sdk_0_2::PluginSystemInterface *pluginSystem, const QString &hostString);
    // release (when started), then deletes the plugin object and unloads.
    void stop();
    // Whether the library of the last inspect() is mapped into this process.
    bool isMapped() const;

    QString errorString() const { return m_error; }
    QString fileName() const { return m_loader.fileName(); }
    ondrix_sdk_0_2::PluginInterface *plugin() const { return m_plugin; }
    // The settings side of the plugin, or null for a plugin without one.
    ondrix_sdk_0_2::SimplePluginInterface *settingsPlugin() const { return m_settingsPlugin; }
    // The plugin's own object, as the loader made it.
    QObject *instance() const { return m_instance; }

private:
    bool fail(const QString &reason);
    // Forgets the plugin's interfaces and unloads it, deleting the instance.
    void unload();

    Q_DISABLE_COPY(HostedPlugin)

    QPluginLoader m_loader;
    QString m_error;
    QObject *m_instance = nullptr;
    ondrix_sdk_0_2::PluginInterface *m_plugin = nullptr;
    ondrix_sdk_0_2::SimplePluginInterface *m_settingsPlugin = nullptr;
    bool m_started = false;
};

#endif // HOSTEDPLUGIN_H
