// SPDX-License-Identifier: MIT
#include "testhost.h"

#include "names.h"
#include "visible.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMetaType>
#include <QSet>
#include <QTabWidget>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

// Stands in for the host around a plugin loaded at run time and reads back what that plugin shows.
// Each subscription is stored with an id; the send functions look up an event's id and call the
// handlers stored under it directly, so those have returned when the send does. The fixture's
// calls have an order: load, init, events, then delete or unload while the host still exists. The
// helpers after it flatten the tray menu into entries and check them against the flags read
// through the probe.
quint16 TestHost::registerEventHandler(const QString &eventName,
                                       ondrix_sdk_0_2::EventHandler *handler, int priority)
{
    // A forced id leaves the counter alone: with one event forced to 7, subscribing a plain event,
    // the forced one and another plain one hands out 1, 7 and 2.
    const quint16 id = m_forcedIds.contains(eventName) ? m_forcedIds.value(eventName) : m_nextId++;
    m_subscriptions.append({ eventName, handler, priority, id });
    return id;
}

void TestHost::removeEventHandler(ondrix_sdk_0_2::EventHandler *handler)
{
    // Every call is recorded, even for a handler that has no subscription left.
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
    // The counter starts at 1, which leaves 0 free to mean that nobody subscribed; send() relies
    // on this to drop such an event.
    return 0;
}

void TestHost::sendId(quint16 id, const QVector<void *> &args)
{
    // Copy: a handler may unsubscribe while it runs.
    const QList<Subscription> subscriptions = m_subscriptions;
    // Handlers run in the order they subscribed; the stored priority plays no part.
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
    // The void pointer holds the address of the QObject and no type, so a receiver has to cast it
    // back to QObject before anything else.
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
    // The item lives on this stack frame, so its address is valid only until send() returns; a
    // handler must copy what it wants to keep.
    ondrix_sdk_0_2::HostItem item { QStringLiteral("jabber"), QStringLiteral("me@example.org"),
                                    name, QString(), type };
    send(eventName, { &item });
}

PluginFixture::PluginFixture(Start start)
    : m_loader(QStringLiteral(RAVLEN_PLUGIN_PATH))
{
    // Qt 5's loader keeps plugins mapped after unload by default. Tests unmap
    // for real, so that anything left pointing into the library after unload
    // crashes here instead of in a host.
    m_loader.setLoadHints(QLibrary::LoadHints());
    // Reading the metadata does not load the library, so one with another interface id is refused
    // before its code runs. Each later step runs only if the ones before it passed, and with
    // Loaded the && stops before init() is called.
    const QString iid = m_loader.metaData().value(QLatin1String("IID")).toString();
    if (iid != QLatin1String("org.ondrix.PluginInterface/0.2"))
        m_error = QStringLiteral("the library's interface id is \"%1\"").arg(iid);
    else if (!m_loader.load())
        m_error = m_loader.errorString();
    else if (!plugin())
        m_error = QStringLiteral("the library's instance is not an Ondrix plugin");
    else if (start == Initialised && !init())
        m_error = QStringLiteral("init returned false");
}

PluginFixture::~PluginFixture()
{
    // The body runs before any member is destroyed, so the plugin object can still unsubscribe
    // from a live host.
    unload();
}

QObject *PluginFixture::instance() const
{
    // The loader's instance() loads the library on demand; without the isLoaded() test, a call
    // after unload() would map it again.
    return m_deleted || !m_loader.isLoaded() ? nullptr : m_loader.instance();
}

ondrix_sdk_0_2::PluginInterface *PluginFixture::plugin() const
{
    return qobject_cast<ondrix_sdk_0_2::PluginInterface *>(instance());
}

ondrix_sdk_0_2::SimplePluginInterface *PluginFixture::simplePlugin() const
{
    QObject *object = instance();
    // The void pointer from qt_metacast already points at the named base, so the static_cast is
    // right only while the string and the type name the same class.
    return object ? static_cast<ondrix_sdk_0_2::SimplePluginInterface *>(
                        object->qt_metacast("SimplePluginInterface"))
                  : nullptr;
}

ondrix_sdk_0_2::EventHandler *PluginFixture::handler() const
{
    QObject *object = instance();
    return object ? static_cast<ondrix_sdk_0_2::EventHandler *>(object->qt_metacast("EventHandler"))
                  : nullptr;
}

bool PluginFixture::init()
{
    ondrix_sdk_0_2::PluginInterface *plugin = this->plugin();
    if (!plugin)
        return false;
    plugin->setHostString(QStringLiteral("test profile"));
    return plugin->init(&host);
}

void PluginFixture::deleteInstance()
{
    // A second call deletes null, which does nothing. The library itself stays loaded until
    // unload().
    delete instance();
    m_deleted = true;
}

bool PluginFixture::unload()
{
    // False when nothing is loaded, which makes the destructor's call harmless after an explicit
    // unload; also false while another QPluginLoader still uses the library.
    return m_loader.isLoaded() && m_loader.unload();
}

bool libraryIsMapped()
{
    // RTLD_NOLOAD returns a handle only if the library is already mapped, so asking does not load
    // it.
    void *handle = dlopen(RAVLEN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD; kept, it would hold the library
    // in memory after a later unload.
    dlclose(handle);
    return true;
}

QByteArrayList useRegisteredTypes()
{
    QByteArrayList names;
    // Qt 5 numbers them from QMetaType::User, Qt 6 from the one after.
    const int first = QMetaType::User + (QMetaType::isRegistered(QMetaType::User) ? 0 : 1);
    for (int id = first; QMetaType::isRegistered(id); ++id) {
        const QMetaType type(id);
        QByteArray name = type.name();
        if (const QMetaObject *metaObject = type.metaObject())
            name += QByteArray(" of ") + metaObject->className();
        if (void *value = type.create())
            type.destroy(value);
        names.append(name);
    }
    return names;
}

QTabWidget *newConferenceWindow(const QStringList &tabs)
{
    // The caller owns the window. addTab makes each page its descendant, so deleting the window
    // frees the pages too.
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
            // Steps on to the marked character, which is then appended untested, so the second "&"
            // of a pair does not start a new mark: "a&&b&c" gives "a&bc". A lone "&" at the end is
            // dropped.
            if (++i == label.size())
                break;
        }
        text.append(label.at(i));
    }
    return text;
}

QList<QAction *> conferenceEntries(const QMenu *menu)
{
    QList<QAction *> entries;
    // The actions still to see, the next one last.
    QList<QAction *> pending = menu->actions();
    // Reversed because takeLast() takes from the end. For A, a submenu of B and C, then D, the
    // list starts as D, submenu, A; after A, the submenu is replaced by C, B, so the result is A,
    // B, C, D.
    std::reverse(pending.begin(), pending.end());
    while (!pending.isEmpty()) {
        QAction *action = pending.takeLast();
        if (!action->menu()) {
            // Whatever has no submenu counts as an entry, a separator included.
            entries.append(action);
            continue;
        }
        const QList<QAction *> inside = action->menu()->actions();
        std::copy(inside.rbegin(), inside.rend(), std::back_inserter(pending));
    }
    return entries;
}

QStringList menuTexts(const QSystemTrayIcon *tray)
{
    QStringList texts;
    if (!tray)
        return texts;
    const QList<QAction *> entries = conferenceEntries(tray->contextMenu());
    for (const QAction *entry : entries)
        texts.append(shownText(entry->text()));
    return texts;
}

QAction *entryFor(const QSystemTrayIcon *tray, const QString &name)
{
    const QList<QAction *> entries = conferenceEntries(tray->contextMenu());
    for (QAction *entry : entries) {
        // Compares the data, not the text, since the text of an entry with an alert starts with
        // "*". The tray must not be null here.
        if (entry->data().toString() == name)
            return entry;
    }
    return nullptr;
}

void activateTray(QSystemTrayIcon *tray, QSystemTrayIcon::ActivationReason reason)
{
    emit tray->activated(reason);
}

QStringList bookkeepingFaults(const PluginProbe &probe)
{
    QStringList faults;
    const QSystemTrayIcon *tray = probe.tray();
    if (!tray)
        return faults;
    // The flags are the plugin's side and the menu entries the user's; the loop compares them
    // entry by entry, and the checks after it cover the totals.
    const QHash<QString, bool> flags = probe.alertFlags();
    const QList<QAction *> entries = conferenceEntries(tray->contextMenu());
    QSet<QString> names;
    int set = 0;
    for (const QAction *entry : entries) {
        const QString name = entry->data().toString();
        names.insert(name);
        if (!flags.contains(name)) {
            faults.append(QStringLiteral("entry \"%1\" has no flag").arg(name));
            // Without a flag there is nothing to hold the text and icon against, and the entry
            // adds nothing to the count.
            continue;
        }
        const bool flag = flags.value(name);
        set += flag ? 1 : 0;
        const QString shown = entryName(name);
        if (shownText(entry->text()) != (flag ? QLatin1Char('*') + shown : shown))
            faults.append(
                QStringLiteral("entry \"%1\" reads \"%2\" with its flag %3")
                    .arg(name, shownText(entry->text()), QLatin1String(flag ? "set" : "clear")));
        if (iconKind(entry->icon()) != (flag ? IconKind::Alert : IconKind::Normal))
            faults.append(
                QStringLiteral("entry \"%1\" shows the wrong icon for its flag").arg(name));
    }
    // Catches what the loop cannot: entries a, a, b with flags a, b give 3 entries for 2 names,
    // and a flag without an entry makes the flags outnumber the names.
    if (names.size() != entries.size() || names.size() != flags.size())
        faults.append(QStringLiteral("%1 entries (%2 names) for %3 flags")
                          .arg(entries.size())
                          .arg(names.size())
                          .arg(flags.size()));
    if (probe.alertCount() != set)
        faults.append(
            QStringLiteral("the count is %1 with %2 flags set").arg(probe.alertCount()).arg(set));
    // Held against the tray's own count, not the one added up here, so a wrong count alone is not
    // reported a second time as a wrong icon.
    if (iconKind(tray->icon()) != (probe.alertCount() ? IconKind::Alert : IconKind::Normal))
        faults.append(QStringLiteral("the tray icon does not follow the count"));
    return faults;
}

bool hasIcon(const QIcon &icon, const char *resourcePath)
{
    const QLatin1String path(resourcePath);
    const IconKind expected = path == QLatin1String(":/icons/icon1.png") ? IconKind::Normal
        : path == QLatin1String(":/icons/icon2.png")                     ? IconKind::Alert
                                                                         : IconKind::Other;
    // An unknown path maps to Other and gives false, even for an icon that is itself of kind
    // Other.
    return expected != IconKind::Other && iconKind(icon) == expected;
}
