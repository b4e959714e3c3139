#include "testhost.h"

#include "ravlenplugin.h"
#include "rvtray.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTabWidget>

#include <dlfcn.h>

#include <algorithm>

quint16 TestHost::registerEventHandler(const QString &eventName,
                                       ondrix_sdk_0_2::EventHandler *handler, int priority)
{
    const quint16 id = m_forcedIds.contains(eventName) ? m_forcedIds.value(eventName) : m_nextId++;
    m_subscriptions.append({ eventName, handler, priority, id });
    return id;
}

void TestHost::removeEventHandler(ondrix_sdk_0_2::EventHandler *handler)
{
    m_removed.append(handler);
    const auto belongsToHandler = [handler](const Subscription &subscription) {
        return subscription.handler == handler;
    };
    m_subscriptions.erase(
        std::remove_if(m_subscriptions.begin(), m_subscriptions.end(), belongsToHandler),
        m_subscriptions.end());
}

QString TestHost::hostVersion()
{
    ++m_hostVersionCalls;
    return QStringLiteral("0.2-test");
}

quint16 TestHost::idOf(const QString &eventName) const
{
    for (const Subscription &subscription : m_subscriptions) {
        if (subscription.eventName == eventName)
            return subscription.id;
    }
    return 0;
}

void TestHost::sendId(quint16 id, const QVector<void *> &args)
{
    // Copy: a handler may unsubscribe while it runs.
    const QList<Subscription> subscriptions = m_subscriptions;
    for (const Subscription &subscription : subscriptions) {
        if (subscription.id != id)
            continue;
        ondrix_sdk_0_2::HostEvent event { id, args };
        subscription.handler->processEvent(event);
    }
}

void TestHost::send(const QString &eventName, const QVector<void *> &args)
{
    if (const quint16 id = idOf(eventName))
        sendId(id, args);
}

void TestHost::sendWindowCreated(QObject *window)
{
    send(QStringLiteral("Core/ChatWindow/TabbedConfsWindowCreated"), { window });
}

void TestHost::sendWindowDeleted()
{
    send(QStringLiteral("Core/ChatWindow/TabbedConfsWindowDeleted"), { nullptr });
}

void TestHost::sendTabAlert(const QString &name, quint8 type)
{
    sendItem(QStringLiteral("Core/ChatWindow/TabAlert"), name, type);
}

void TestHost::sendTabActivated(const QString &name, quint8 type)
{
    sendItem(QStringLiteral("Core/ChatWindow/TabActivatedByUser"), name, type);
}

void TestHost::sendTabClosed(const QString &name, quint8 type)
{
    sendItem(QStringLiteral("Core/ChatWindow/TabClosed"), name, type);
}

void TestHost::sendItem(const QString &eventName, const QString &name, quint8 type)
{
    ondrix_sdk_0_2::HostItem item { QStringLiteral("jabber"), QStringLiteral("me@example.org"),
                                    name, QString(), type };
    send(eventName, { &item });
}

LoadedPlugin::LoadedPlugin()
    : m_loader(QStringLiteral(RAVLEN_PLUGIN_PATH))
{
    // Qt 5's loader keeps plugins mapped after unload by default. Tests unmap
    // for real, so that anything left pointing into the library after unload
    // crashes here instead of in a host.
    m_loader.setLoadHints(QLibrary::LoadHints());
    if (!m_loader.load())
        m_error = m_loader.errorString();
    else if (!plugin())
        m_error = QStringLiteral("the library's instance is not an Ondrix plugin");
}

LoadedPlugin::~LoadedPlugin()
{
    unload();
}

QObject *LoadedPlugin::instance() const
{
    return m_loader.instance();
}

ondrix_sdk_0_2::PluginInterface *LoadedPlugin::plugin() const
{
    return qobject_cast<ondrix_sdk_0_2::PluginInterface *>(instance());
}

ondrix_sdk_0_2::SimplePluginInterface *LoadedPlugin::simplePlugin() const
{
    QObject *object = instance();
    return object ? static_cast<ondrix_sdk_0_2::SimplePluginInterface *>(
                        object->qt_metacast("SimplePluginInterface"))
                  : nullptr;
}

ravlenPlugin *LoadedPlugin::object() const
{
    QObject *object = instance();
    return object ? static_cast<ravlenPlugin *>(object->qt_metacast("ravlenPlugin")) : nullptr;
}

rvtray *LoadedPlugin::tray() const
{
    ravlenPlugin *plugin = object();
    return plugin ? plugin->tray() : nullptr;
}

bool LoadedPlugin::unload()
{
    return m_loader.isLoaded() && m_loader.unload();
}

PluginFixture::PluginFixture()
{
    if (ondrix_sdk_0_2::PluginInterface *plugin = m_loaded.plugin()) {
        plugin->setHostString(QStringLiteral("test profile"));
        m_initialised = plugin->init(&host);
    }
}

bool libraryIsMapped()
{
    void *handle = dlopen(RAVLEN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

QTabWidget *newConferenceWindow(const QStringList &tabs)
{
    auto *window = new QTabWidget;
    window->setTabsClosable(true);
    for (const QString &tab : tabs)
        window->addTab(new QWidget, tab);
    return window;
}

QString shownText(const QString &label)
{
    QString text;
    text.reserve(label.size());
    for (int i = 0; i < label.size(); ++i) {
        const QChar c = label.at(i);
        if (c == QLatin1Char('\t'))
            break; // the rest goes to the shortcut column
        if (c == QLatin1Char('&')) {
            if (++i == label.size())
                break;
        }
        text.append(label.at(i));
    }
    return text;
}

QStringList menuTexts(const rvtray *tray)
{
    QStringList texts;
    const QList<QAction *> actions = tray->contextMenu()->actions();
    for (const QAction *action : actions)
        texts.append(shownText(action->text()));
    return texts;
}

QAction *entryFor(const rvtray *tray, const QString &name)
{
    return tray->actions().value(name);
}

void activateTray(rvtray *tray, QSystemTrayIcon::ActivationReason reason)
{
    QSystemTrayIcon *icon = tray;
    emit icon->activated(reason);
}

bool hasIcon(const QIcon &icon, const char *resourcePath)
{
    // At the resource's own size: the plugin's icons show their PNG there,
    // pixel for pixel, and are drawn anew at every other size. Compared
    // premultiplied, as a pixmap holds it.
    const QImage expected = QImage(QString::fromLatin1(resourcePath))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage actual =
        icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return !expected.isNull() && expected == actual;
}
