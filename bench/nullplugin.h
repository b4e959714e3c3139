// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_NULLPLUGIN_H
#define RAVLEN_BENCH_NULLPLUGIN_H

#include "plugininterface.h"

#include <QObject>

// The load-cost baseline: a plugin of the same interface that does nothing
// beyond what the SDK's base does (recording the plugin system in init).
class NullPlugin final : public QObject, public ondrix_sdk_0_2::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ondrix.PluginInterface/0.2")
    Q_INTERFACES(ondrix_sdk_0_2::PluginInterface)

public:
    NullPlugin() = default;
    ~NullPlugin() override = default;

    // PluginInterface
    void release() override { }
    QString name() override { return QString::fromLatin1("Null"); }
    QString description() override { return {}; }
    QString type() override { return QString::fromLatin1("other"); }
    QIcon *icon() override { return nullptr; }
    void setHostString(const QString &hostString) override { Q_UNUSED(hostString) }

private:
    Q_DISABLE_COPY(NullPlugin)
};

#endif // RAVLEN_BENCH_NULLPLUGIN_H
