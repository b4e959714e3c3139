// SPDX-License-Identifier: MIT
#include "hostedplugin.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <dlfcn.h>

namespace {

// Qt's messages may span lines; ours are one line each.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Also trims the ends and collapses each run of whitespace, so "a\n  b" comes out as "a b".
    return text.simplified();
}

} // namespace

HostedPlugin::~HostedPlugin()
{
    // QPluginLoader's own destructor leaves the library loaded, so the release and unload have to
    // be asked for here.
    stop();
}

QString HostedPlugin::interfaceId()
{
    return QString::fromLatin1(qobject_interface_iid<ondrix_sdk_0_2::PluginInterface *>());
}

bool HostedPlugin::inspect(const QString &path)
{
    // The one loader serves every path in turn, so the previous plugin is released and unloaded
    // before the file name changes.
    stop();
    const QFileInfo file(path);
    if (!file.exists())
        return fail(QStringLiteral("%1: no such file").arg(path));
    if (!file.isFile())
        return fail(QStringLiteral("%1: not a file").arg(path));

    // Reading the metadata runs nothing of the library: a wrong file is
    // turned away before any of its code is loaded.
    m_loader.setFileName(file.absoluteFilePath());
    // Empty hints drop the loader's default PreventUnloadHint, with which unload() would leave the
    // library mapped; they must be set before the library is loaded.
    m_loader.setLoadHints(QLibrary::LoadHints());
    const QJsonObject metaData = m_loader.metaData();
    if (metaData.isEmpty()) {
        return fail(QStringLiteral("%1: not a Qt plugin library (%2)")
                        .arg(path, oneLine(m_loader.errorString())));
    }
    const QString iid = metaData.value(QLatin1String("IID")).toString();
    if (iid != interfaceId()) {
        return fail(QStringLiteral("%1: not an Ondrix plugin (interface \"%2\", this host loads "
                                   "\"%3\")")
                        .arg(path, iid, interfaceId()));
    }
    m_error.clear();
    return true;
}

bool HostedPlugin::load(const QString &path)
{
    if (!inspect(path))
        return false;
    m_instance = m_loader.instance();
    if (!m_instance) {
        return fail(
            QStringLiteral("%1: cannot load (%2)").arg(path, oneLine(m_loader.errorString())));
    }
    // Matching metadata is only a declaration; the cast asks the object itself and gives null if
    // it does not list the interface.
    m_plugin = qobject_cast<ondrix_sdk_0_2::PluginInterface *>(m_instance);
    if (!m_plugin) {
        return fail(QStringLiteral("%1: declares \"%2\" but does not implement it")
                        .arg(path, interfaceId()));
    }
    // The SDK declares no interface id of its own for the settings side; the
    // plugin's meta-object names it.
    m_settingsPlugin = static_cast<ondrix_sdk_0_2::SimplePluginInterface *>(
        m_instance->qt_metacast("SimplePluginInterface"));
    m_error.clear();
    return true;
}

bool HostedPlugin::start(ondrix_sdk_0_2::PluginSystemInterface *pluginSystem,
                         const QString &hostString)
{
    if (!m_plugin)
        return fail(QStringLiteral("no plugin loaded"));
    m_plugin->setHostString(hostString);
    // On a refusal m_started is still false, so the plugin is unloaded without a release().
    if (!m_plugin->init(pluginSystem))
        return fail(QStringLiteral("%1: the plugin refused to start").arg(fileName()));
    m_started = true;
    return true;
}

void HostedPlugin::stop()
{
    // release() has to come before unload(), which deletes the object it is called on.
    if (m_started && m_plugin)
        m_plugin->release();
    // With the flag reset, a repeated stop(), as from inspect() or the destructor, does not
    // release again.
    m_started = false;
    unload();
}

bool HostedPlugin::isMapped() const
{
    const QString path = fileName();
    if (path.isEmpty())
        return false;
    // Finds a library already loaded, by its file, and loads nothing.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    // A successful dlopen takes a reference even with RTLD_NOLOAD; kept, it would hold the library
    // mapped past its unload.
    dlclose(handle);
    return true;
}

bool HostedPlugin::fail(const QString &reason)
{
    m_error = reason;
    unload();
    return false;
}

void HostedPlugin::unload()
{
    // All three pointers lead to the instance that the loader deletes below, so none may outlive
    // it.
    m_plugin = nullptr;
    m_settingsPlugin = nullptr;
    m_instance = nullptr;
    if (m_loader.isLoaded())
        m_loader.unload();
}
