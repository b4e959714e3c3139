#ifndef RAVLEN_TESTHOST_H
#define RAVLEN_TESTHOST_H

#include "plugininterface.h"

#include <QHash>
#include <QList>
#include <QPluginLoader>
#include <QString>
#include <QSystemTrayIcon>
#include <QVector>

class QAction;
class QIcon;
class QObject;
class QTabWidget;
class ravlenPlugin;
class rvtray;

// A stand-in for the host's plugin system: records subscriptions, hands out
// ids and delivers events to the subscribed handlers.
class TestHost final : public ondrix_sdk_0_2::PluginSystemInterface
{
public:
    struct Subscription
    {
        QString eventName;
        ondrix_sdk_0_2::EventHandler *handler;
        int priority;
        quint16 id;
    };

    quint16 registerEventHandler(const QString &eventName, ondrix_sdk_0_2::EventHandler *handler,
                                 int priority) override;
    void removeEventHandler(ondrix_sdk_0_2::EventHandler *handler) override;
    QString hostVersion() override;

    // Makes registerEventHandler return `id` for `eventName`.
    void forceId(const QString &eventName, quint16 id) { m_forcedIds.insert(eventName, id); }

    const QList<Subscription> &subscriptions() const { return m_subscriptions; }
    const QList<ondrix_sdk_0_2::EventHandler *> &removedHandlers() const { return m_removed; }
    int hostVersionCalls() const { return m_hostVersionCalls; }
    // The id handed out for `eventName`, or 0 when nobody subscribed to it.
    quint16 idOf(const QString &eventName) const;

    // Delivers an event with `id` to every handler subscribed under that id.
    void sendId(quint16 id, const QVector<void *> &args = {});
    // Delivers the named event, as the host does.
    void send(const QString &eventName, const QVector<void *> &args = {});

    void sendWindowCreated(QObject *window);
    void sendWindowDeleted();
    void sendTabAlert(const QString &name, quint8 type = 32);
    void sendTabActivated(const QString &name, quint8 type = 32);
    void sendTabClosed(const QString &name, quint8 type = 32);

private:
    void sendItem(const QString &eventName, const QString &name, quint8 type);

    QList<Subscription> m_subscriptions;
    QList<ondrix_sdk_0_2::EventHandler *> m_removed;
    QHash<QString, quint16> m_forcedIds;
    quint16 m_nextId = 1;
    int m_hostVersionCalls = 0;
};

// The built libravlen.so, loaded through QPluginLoader as the host loads it.
class LoadedPlugin final
{
public:
    LoadedPlugin();
    ~LoadedPlugin();
    Q_DISABLE_COPY(LoadedPlugin)

    // Empty when the library loaded; the loader's error otherwise.
    QString error() const { return m_error; }
    QPluginLoader &loader() { return m_loader; }
    QObject *instance() const;
    ondrix_sdk_0_2::PluginInterface *plugin() const;
    ondrix_sdk_0_2::SimplePluginInterface *simplePlugin() const;
    // The plugin object's own class, for reading its state in tests.
    ravlenPlugin *object() const;
    rvtray *tray() const;

    // Deletes the instance (as the host does when it drops a plugin) and
    // unloads the library.
    bool unload();

private:
    // QPluginLoader::instance() is a lookup, but not a const one.
    mutable QPluginLoader m_loader;
    QString m_error;
};

// The plugin loaded and initialised against its own host. The host outlives
// the plugin object, which unsubscribes from it when it is destroyed.
class PluginFixture final
{
public:
    PluginFixture();
    ~PluginFixture() = default;
    Q_DISABLE_COPY(PluginFixture)

    bool initialised() const { return m_initialised; }
    QString error() const { return m_loaded.error(); }

    TestHost host;

    LoadedPlugin &loaded() { return m_loaded; }
    ravlenPlugin *object() const { return m_loaded.object(); }
    rvtray *tray() const { return m_loaded.tray(); }

private:
    LoadedPlugin m_loaded;
    bool m_initialised = false;
};

// Whether the built library is mapped into this process (after an unload
// that really unmapped it, nothing of it is).
bool libraryIsMapped();

// A conference window as the host builds it: a tab widget whose tabs carry
// close buttons, so each added tab adds a child to the tab bar.
QTabWidget *newConferenceWindow(const QStringList &tabs = {});

// The text a menu shows in its text column for an action label: "&&" is
// drawn as "&", a single "&" marks the next character as the mnemonic and is
// not drawn, and whatever follows a tab is drawn in the shortcut column.
QString shownText(const QString &label);
// The menu's entries as the user reads them.
QStringList menuTexts(const rvtray *tray);
// The entry whose conference is `name`, or null.
QAction *entryFor(const rvtray *tray, const QString &name);
// Whether `icon` shows the resource's image at the image's own size.
bool hasIcon(const QIcon &icon, const char *resourcePath);
// Emits QSystemTrayIcon::activated, as the platform does for a click.
void activateTray(rvtray *tray, QSystemTrayIcon::ActivationReason reason);

#endif // RAVLEN_TESTHOST_H
