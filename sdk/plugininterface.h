// SPDX-License-Identifier: MIT
// Host plugin SDK, version 0.2: the interfaces a plugin implements and the
// plugin-system object it calls. A host needs this header and Qt, nothing else.
#ifndef ONDRIX_SDK_PLUGININTERFACE_H
#define ONDRIX_SDK_PLUGININTERFACE_H

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtCore/QtGlobal>
#include <QtCore/QtPlugin>

class QIcon;
class QWidget;

namespace ondrix_sdk_0_2 {

// One host event as delivered to EventHandler::processEvent. `id` is the value
// registerEventHandler returned for the event's name.
struct HostEvent
{
    quint16 id = 0;
    QVector<void *> args;
};

// A chat item. Type 32 is a conference.
struct HostItem
{
    QString network;
    QString account;
    QString name;
    QString parent;
    quint8 type = 0;
};

class EventHandler;

// Implemented by the host and handed to PluginInterface::init.
class PluginSystemInterface
{
public:
    virtual ~PluginSystemInterface() = default;
    virtual quint16 registerEventHandler(const QString &eventName, EventHandler *handler,
                                         int priority) = 0;
    virtual void removeEventHandler(EventHandler *handler) = 0;
    virtual QString hostVersion() = 0;
};

// The plugin system as seen from one plugin library. Every library that
// includes this header gets its own instance, provided it hides its inline
// symbols (-fvisibility=hidden -fvisibility-inlines-hidden); without that the
// dynamic linker merges the function-local static across the whole process.
// The instance is made on first use and destroyed when the library unloads.
class SystemsCity
{
public:
    static SystemsCity &instance()
    {
        static SystemsCity city;
        return city;
    }

    PluginSystemInterface *pluginSystem() const { return m_pluginSystem; }
    QString hostVersion() const { return m_hostVersion; }

    void setPluginSystem(PluginSystemInterface *pluginSystem, const QString &hostVersion)
    {
        m_pluginSystem = pluginSystem;
        m_hostVersion = hostVersion;
    }

private:
    SystemsCity() = default;
    // A handler destroyed during process exit, after this static, must find
    // no plugin system rather than a stale one.
    ~SystemsCity() { m_pluginSystem = nullptr; }
    Q_DISABLE_COPY(SystemsCity)

    PluginSystemInterface *m_pluginSystem = nullptr;
    QString m_hostVersion;
};

class EventHandler
{
public:
    EventHandler() = default;
    virtual void processEvent(HostEvent &event) { Q_UNUSED(event) }
    virtual ~EventHandler()
    {
        if (PluginSystemInterface *pluginSystem = SystemsCity::instance().pluginSystem())
            pluginSystem->removeEventHandler(this);
        else
            qWarning("EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    }

private:
    // A copy would be a handler the plugin system never subscribed.
    Q_DISABLE_COPY(EventHandler)
};

class PluginInterface
{
public:
    virtual ~PluginInterface() = default;

    // Records the host's plugin system for this library. Returns false, and
    // records nothing, when the host hands over no plugin system.
    virtual bool init(PluginSystemInterface *pluginSystem)
    {
        if (!pluginSystem)
            return false;
        m_system = pluginSystem;
        SystemsCity::instance().setPluginSystem(pluginSystem, pluginSystem->hostVersion());
        return true;
    }
    virtual void release() = 0;
    virtual QString name() = 0;
    virtual QString description() = 0;
    virtual QString type() = 0;
    virtual QIcon *icon() = 0;
    // The host's profile name.
    virtual void setHostString(const QString &hostString) = 0;

protected:
    PluginSystemInterface *basePluginSystem() const { return m_system; }

private:
    PluginSystemInterface *m_system = nullptr;
};

class SimplePluginInterface : public PluginInterface
{
public:
    virtual QWidget *settingsWidget() = 0;
    virtual void removeSettingsWidget() = 0;
    virtual void saveSettings() = 0;
};

} // namespace ondrix_sdk_0_2

Q_DECLARE_INTERFACE(ondrix_sdk_0_2::PluginInterface, "org.ondrix.PluginInterface/0.2")

#endif // ONDRIX_SDK_PLUGININTERFACE_H
