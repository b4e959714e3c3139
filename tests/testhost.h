// SPDX-License-Identifier: MIT
#ifndef RAVLEN_TESTHOST_H
#define RAVLEN_TESTHOST_H

#include "plugininterface.h"
#include "pluginprobe.h"

#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QPluginLoader>
#include <QString>
#include <QSystemTrayIcon>
#include <QVector>

class QAction;
class QIcon;
class QMenu;
class QObject;
class QTabWidget;
class QWidget;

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

// The built libravlen.so, loaded through QPluginLoader as the host loads it
// (its metadata's interface id checked first), with a host of its own. The
// host outlives the plugin object, which unsubscribes from it when it is
// destroyed. Tests use the plugin through the host's interfaces and look
// inside only through probe().
class PluginFixture final
{
public:
    enum Start { Loaded, Initialised };
    explicit PluginFixture(Start start = Initialised);
    ~PluginFixture();
    Q_DISABLE_COPY(PluginFixture)

    // Empty when the library loaded as a plugin of this host (and, for
    // Initialised, init returned true); what went wrong otherwise.
    QString error() const { return m_error; }

    TestHost host;

    QPluginLoader &loader() { return m_loader; }
    // Null once deleted or unloaded (the loader would make a new one).
    QObject *instance() const;
    ondrix_sdk_0_2::PluginInterface *plugin() const;
    ondrix_sdk_0_2::SimplePluginInterface *simplePlugin() const;
    ondrix_sdk_0_2::EventHandler *handler() const;
    PluginProbe probe() const { return PluginProbe(instance()); }
    QSystemTrayIcon *tray() const { return probe().tray(); }
    QWidget *heldWindow() const { return probe().heldWindow(); }

    // What the host does once the library is loaded: hands over its profile
    // name, then its plugin system (this fixture's host).
    bool init();
    // Deletes the plugin object, as the host does when it drops a plugin.
    void deleteInstance();
    // Deletes the plugin object, if it is still there, and unloads the
    // library.
    bool unload();

private:
    // QPluginLoader::instance() is a lookup, but not a const one.
    mutable QPluginLoader m_loader;
    QString m_error;
    bool m_deleted = false;
};

// Whether the built library is mapped into this process (after an unload
// that really unmapped it, nothing of it is).
bool libraryIsMapped();

// Uses every type of Qt's meta-type registry beyond its built-in ones as Qt
// uses one: names it, reads its meta-object's class name, makes and destroys
// a value; the names read. The registry lives as long as the process: once
// the library is unmapped, a type registered from it (its name, code or
// meta-object the library's) crashes here.
QByteArrayList useRegisteredTypes();

// A conference window as the host builds it: a tab widget whose tabs carry
// close buttons, so each added tab adds a child to the tab bar.
QTabWidget *newConferenceWindow(const QStringList &tabs = {});

// The text a menu shows in its text column for an action label: "&&" is
// drawn as "&", a single "&" marks the next character as the mnemonic and is
// not drawn, and whatever follows a tab is drawn in the shortcut column.
QString shownText(const QString &label);
// The menu's entries in order, those of its submenus in the submenu's place,
// without the submenus' own.
QList<QAction *> conferenceEntries(const QMenu *menu);
// The tray menu's entries as the user reads them; empty without a tray.
QStringList menuTexts(const QSystemTrayIcon *tray);
// The entry whose conference is `name` (its data), or null.
QAction *entryFor(const QSystemTrayIcon *tray, const QString &name);
// Whether `icon` shows the plugin's icon ":/icons/icon1.png" (normal) or
// ":/icons/icon2.png" (alert) at the image's own size; see visible.h.
bool hasIcon(const QIcon &icon, const char *resourcePath);
// Where the tray's bookkeeping, read through the probe, disagrees with what
// the user sees: one flag for each entry, set exactly for the marked ones
// ("*name" and the alert icon), the count of the set ones, and the tray icon
// following the count. Empty when all agree, and without a tray.
QStringList bookkeepingFaults(const PluginProbe &probe);
// Emits QSystemTrayIcon::activated, as the platform does for a click.
void activateTray(QSystemTrayIcon *tray, QSystemTrayIcon::ActivationReason reason);

#endif // RAVLEN_TESTHOST_H
