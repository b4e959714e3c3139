// SPDX-License-Identifier: MIT
#include "rvtraypresence.h"

#include "ravlenplugin.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>
#include <private/qsystemtrayicon_p.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>

namespace {

QString watcherService()
{
    return QString::fromLatin1("org.kde.StatusNotifierWatcher");
}

QString watcherPath()
{
    return QString::fromLatin1("/StatusNotifierWatcher");
}

// The name each host owns while it runs: freedesktop.org's form, and KDE's,
// which every host here uses (GNOME Shell's extension and Xfce's panel, each
// the host its own watcher serves, own none).
bool isHostName(const QString &name)
{
    return name.startsWith(QLatin1String("org.kde.StatusNotifierHost-")) ||
        name.startsWith(QLatin1String("org.freedesktop.StatusNotifierHost-"));
}

// The name each XApp status icon monitor owns while it runs
// ("org.x.StatusIconMonitor.cinnamon_0", Cinnamon's applet): the hosts of
// xapp-sn-watcher, which shows the items through them.
bool isMonitorName(const QString &name)
{
    const QLatin1String monitors("org.x.StatusIconMonitor");
    return name == monitors ||
        (name.startsWith(monitors) && name.at(monitors.size()) == QLatin1Char('.'));
}

// QDBusServiceWatcher's form for a bus name and every name below it, which
// it asks the bus for by arg0namespace: Qt's connection hears of those names
// only. A namespace is a whole name's dot-separated components, so a host
// name ("org.kde.StatusNotifierHost-1234") is in no namespace of its own.
QString namespaceOf(const char *prefix)
{
    return QString::fromLatin1(prefix) + QLatin1Char('*');
}

// The watchers that run apart from their hosts and report a host for as long
// as they run, whatever hosts there are: kded's module (Plasma 5.27 and 6)
// and xapp-sn-watcher (Cinnamon, and XApp's status applets elsewhere).
// Their hosts show themselves by their names alone: Plasma's shell owns a
// StatusNotifierHost name, XApp's monitors a StatusIconMonitor name.
bool watchesApart(const QByteArray &program)
{
    return program == "kded5" || program == "kded6" || program == "xapp-sn-watcher";
}

// The program that owns bus name `owner` (a unique name or a well-known one),
// read from /proc by the process id the bus gives; empty where it cannot be
// told.
QByteArray programOf(const QString &owner)
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (owner.isEmpty() || !bus)
        return {};
    const QDBusReply<uint> pid = bus->servicePid(owner);
    if (!pid.isValid())
        return {};
    QFile comm(QString::fromLatin1("/proc/%1/comm").arg(pid.value()));
    return comm.open(QIODevice::ReadOnly) ? comm.readLine().trimmed() : QByteArray();
}

// The platform's tray icon behind `tray` (QSystemTrayIconPrivate::qpa_sys),
// reached as Qt's own code reaches it. Its layout is the Qt's this library
// was built against (the packages depend on that Qt build): under any other
// Qt, none. The private class's type info is not exported: no dynamic_cast
// can check the cast, nor UBSan's vptr check (whose build would not link).
__attribute__((no_sanitize("vptr"))) const QObject *platformIcon(QSystemTrayIcon *tray)
{
    if (qstrcmp(qVersion(), QT_VERSION_STR) != 0)
        return nullptr;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-static-cast-downcast)
    return static_cast<const QSystemTrayIconPrivate *>(QObjectPrivate::get(tray))->qpa_sys;
}

// "service", "service/path" or "service@/path" (GNOME Shell's form for an
// item named by its unique name): the item's bus name.
QString serviceOf(const QString &item)
{
    for (int i = 0; i < item.size(); ++i) {
        if (item.at(i) == QLatin1Char('/') || item.at(i) == QLatin1Char('@'))
            return item.left(i);
    }
    return item;
}

// Shown as the user's other windows are: Qt maps it with a user time of 0,
// which tells the window manager not to give it the focus. QWidget hands
// Qt::WA_ShowWithoutActivating to its QWindow only when it creates it, and the
// host's window exists already.
void showWithoutActivating(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    const char *property = "_q_showWithoutActivating";
    const QVariant before = handle ? handle->property(property) : QVariant();
    if (handle)
        handle->setProperty(property, true);
    window->show();
    if (handle)
        handle->setProperty(property, before);
}

} // namespace

rvtraypresence::rvtraypresence(ravlenPlugin *plugin, QSystemTrayIcon *tray)
    : QObject(tray)
    , m_plugin(plugin)
    , m_tray(tray)
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(graceMs);
    // The grace in full (a coarse timer may end up to 5% early).
    m_grace.setTimerType(Qt::PreciseTimer);
    connect(&m_grace, &QTimer::timeout, this, &rvtraypresence::graceOver);
    m_check.setSingleShot(true);
    connect(&m_check, &QTimer::timeout, this, &rvtraypresence::readWatcher);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { registerAgain(true); });
    m_hostJoined.setSingleShot(true);
    m_hostJoined.setInterval(settleMs);
    connect(&m_hostJoined, &QTimer::timeout, this, [this] { registerAgain(false); });
    m_reshow.setSingleShot(true);
    m_reshow.setInterval(3 * settleMs);
    connect(&m_reshow, &QTimer::timeout, this, &rvtraypresence::showAgain);

    // Qt gives the context menu a platform menu on its D-Bus path alone, in
    // setContextMenu(), and picked the path for good when it built the icon.
    QMenu *menu = tray->contextMenu();
    const QPlatformMenu *platformMenu = menu ? menu->platformMenu() : nullptr;
    if (platformMenu) {
        m_path = Path::DBus;
        // Qt's own export (not a desktop theme's), whose bus connection can
        // be found to tell its item in the watcher's list.
        m_qtExport = platformMenu->inherits("QDBusPlatformMenu");
        QDBusConnection bus = QDBusConnection::sessionBus();
        auto *watch = new QDBusServiceWatcher(watcherService(), bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &rvtraypresence::watcherOwnerChanged);
        // By the watcher's name: QtDBus takes only what its owner sends.
        const QString interface = watcherService();
        bus.connect(watcherService(), watcherPath(), interface,
                    QString::fromLatin1("StatusNotifierHostRegistered"), this,
                    SLOT(hostRegistered()));
        bus.connect(watcherService(), watcherPath(), interface,
                    QString::fromLatin1("StatusNotifierHostUnregistered"), this,
                    SLOT(hostUnregistered()));
        bus.connect(watcherService(), watcherPath(), interface,
                    QString::fromLatin1("StatusNotifierItemRegistered"), this,
                    SLOT(itemRegistered(QString)));
        bus.connect(watcherService(), watcherPath(), interface,
                    QString::fromLatin1("StatusNotifierItemUnregistered"), this,
                    SLOT(itemChanged(QString)));
        // Hosts by their names (see followHostNames): the bus tells Qt's
        // connection of the names it asks for, no other program's.
        auto *monitors = new QDBusServiceWatcher(namespaceOf("org.x.StatusIconMonitor"), bus,
                                                 QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(monitors, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &rvtraypresence::hostNameChanged);
        m_hostWatch =
            new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_hostWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &rvtraypresence::hostNameChanged);
        m_watcherProgram = programOf(watcherService());
        listBusNames();
        readWatcher();
    } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_path = Path::XEmbed;
        // A signal of Qt's X11 plugin, declared in no header: string-based,
        // as Qt's own tray icon connects to it.
        connect(QGuiApplication::platformNativeInterface(),
                SIGNAL(systemTrayWindowChanged(QScreen *)), this, SLOT(trayWindowChanged()));
    }
}

bool rvtraypresence::isTrayAvailable() const
{
    switch (m_path) {
    case Path::DBus:
        return m_watcherOwned && m_hostRegistered && (!namesNeeded() || !m_hostNames.isEmpty());
    case Path::XEmbed: {
        // The tray manager's window, as Qt's X11 plugin tracks it (and finds
        // it again when a new manager announces itself).
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen &&
            QGuiApplication::platformNativeInterface()->nativeResourceForScreen("traywindow",
                                                                                screen);
    }
    case Path::None:
        break;
    }
    return false;
}

bool rvtraypresence::isIconSeen() const
{
    if (!isTrayAvailable())
        return false;
    // Before the first read, and where the item cannot be told, nothing says
    // the watcher lacks it.
    return m_path != Path::DBus || !m_itemsRead || itemNames().isEmpty() || itemListed();
}

void rvtraypresence::iconShown()
{
    // The plugin showed the icon itself: a registration of its own.
    m_reshow.stop();
    m_goneNames.clear();
    m_registrations = 0;
    m_sinceRegistration.start();
    if (m_path == Path::DBus)
        m_check.start(settleMs);
    update();
}

void rvtraypresence::windowHidden(QWidget *window)
{
    // Without a tray Qt shows no icon and reports no click: nothing hides
    // the window there.
    if (m_path == Path::None)
        return;
    m_held = window;
    update();
}

void rvtraypresence::letGo(const QWidget *window)
{
    if (window != m_held)
        return;
    m_held = nullptr;
    m_grace.stop();
}

void rvtraypresence::watcherOwnerChanged(const QString & /*service*/, const QString & /*oldOwner*/,
                                         const QString &newOwner)
{
    ++m_generation;
    m_watcherOwned = !newOwner.isEmpty();
    // The last watcher's program while there is none: hosts gone under it
    // are judged by it when it comes back.
    if (m_watcherOwned)
        m_watcherProgram = programOf(newOwner);
    m_hostRegistered = false;
    m_announcedWithoutHost = false;
    m_items.clear();
    m_itemsRead = false;
    if (!m_goneNames.isEmpty())
        showAgain();
    if (m_watcherOwned) {
        // Qt registers the icon with each new watcher at once
        // (QDBusTrayIcon::watcherServiceRegistered).
        m_registrations = 0;
        m_sinceRegistration.start();
        readWatcher();
        m_check.start(settleMs);
    }
    listBusNames();
    update();
    emit watcherChanged(m_watcherProgram);
}

void rvtraypresence::hostRegistered()
{
    m_hostRegistered = true;
    m_namedHostsGone = false;
    // The host's name, if it owns one: followed from now on.
    listBusNames();
    readWatcher();
    // A host reads the watcher's list and follows its announcements in two
    // steps; one that registers after the item was announced may have read
    // the list before the item was on it, and missed the announcement
    // (waybar 0.9 does, now and then, when it starts beside its watcher).
    // The item registers once more when the host has settled.
    if (m_announcedWithoutHost && m_qtExport && m_tray->isVisible()) {
        m_announcedWithoutHost = false;
        m_hostJoined.start();
    }
}

void rvtraypresence::hostUnregistered()
{
    readWatcher();
}

void rvtraypresence::itemRegistered(const QString &item)
{
    if (!itemNames().contains(serviceOf(item)))
        return;
    if (!m_hostRegistered)
        m_announcedWithoutHost = true;
    readWatcher();
}

void rvtraypresence::itemChanged(const QString &item)
{
    const QString service = serviceOf(item);
    if (itemNames().contains(service) || m_goneNames.contains(service))
        readWatcher();
}

void rvtraypresence::hostNameChanged(const QString &name, const QString & /*oldOwner*/,
                                     const QString &newOwner)
{
    if (!isHostName(name) && !isMonitorName(name))
        return;
    if (newOwner.isEmpty())
        setHostNames(m_hostNames - QSet<QString> { name }, true);
    else
        setHostNames(m_hostNames + QSet<QString> { name }, false);
    readWatcher();
    update();
}

void rvtraypresence::setHostNames(const QSet<QString> &names, bool released)
{
    // The last host gone: one let go of its name, or the bus no longer lists
    // those known (a host that let go while the names were on their way was
    // not known yet).
    if (names.isEmpty() && (released || !m_hostNames.isEmpty())) {
        m_namedHostsGone = true;
        m_hostsGoneUnder = m_watcherProgram;
    } else if (!names.isEmpty()) {
        m_namedHostsGone = false;
    }
    m_hostNames = names;
    followHostNames();
}

void rvtraypresence::listBusNames()
{
    if (m_listing)
        return;
    m_listing = true;
    // Any host that comes or goes meanwhile is heard of.
    followHostNames();
    const QString daemon = QString::fromLatin1("org.freedesktop.DBus");
    const QDBusMessage listNames =
        QDBusMessage::createMethodCall(daemon, QString::fromLatin1("/org/freedesktop/DBus"), daemon,
                                       QString::fromLatin1("ListNames"));
    // The reply comes to the slot in the bus's order, after the changes the
    // bus sent before it and before those it sent after, so it stands for
    // the names as they are when it comes. (QDBusPendingCallWatcher does not
    // keep that order: a reply that came before the watcher was made is
    // handed over only after the changes that came meanwhile.)
    if (!QDBusConnection::sessionBus().callWithCallback(
            listNames, this, SLOT(busNamesRead(QStringList)), SLOT(busNamesFailed())))
        busNamesFailed();
}

void rvtraypresence::busNamesRead(const QStringList &owned)
{
    m_listing = false;
    QSet<QString> names;
    for (const QString &name : owned) {
        if (isHostName(name) || isMonitorName(name))
            names.insert(name);
    }
    setHostNames(names, false);
    update();
}

void rvtraypresence::busNamesFailed()
{
    // The names known stand.
    m_listing = false;
    followHostNames();
    update();
}

bool rvtraypresence::namesNeeded() const
{
    // Named hosts gone under one watcher say nothing of another program's.
    return watchesApart(m_watcherProgram) ||
        (m_namedHostsGone && m_hostsGoneUnder == m_watcherProgram);
}

void rvtraypresence::followHostNames()
{
    // Each host name known, to hear it go (XApp's monitors are followed by
    // their own namespace throughout). A host name that has yet to be seen is
    // in no namespace of its own: while one is needed and none is known, and
    // while the names are listed, the tray hears of every name in the two
    // namespaces the host names are in, which other programs' names share.
    // That search is a watcher of its own, dropped whole: QtDBus takes a
    // namespace's watch away by its other arguments alone, and might take
    // another namespace's. A change seen twice changes nothing.
    QStringList wanted;
    for (const QString &name : qAsConst(m_hostNames)) {
        if (isHostName(name))
            wanted.append(name);
    }
    const QStringList watched = m_hostWatch->watchedServices();
    // The new names first: no change falls between the two.
    for (const QString &name : qAsConst(wanted)) {
        if (!watched.contains(name))
            m_hostWatch->addWatchedService(name);
    }
    const bool search = m_listing || (namesNeeded() && m_hostNames.isEmpty());
    if (search && !m_search) {
        m_search = new QDBusServiceWatcher(namespaceOf("org.kde"), QDBusConnection::sessionBus(),
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        m_search->addWatchedService(namespaceOf("org.freedesktop"));
        connect(m_search, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &rvtraypresence::hostNameChanged);
    } else if (!search && m_search) {
        // Later: QtDBus posts each change to the watcher it matched, and a
        // change it posted to this one before the new names' watch took over
        // would go with it.
        m_search->deleteLater();
        m_search = nullptr;
    }
    for (const QString &name : watched) {
        if (!wanted.contains(name))
            m_hostWatch->removeWatchedService(name);
    }
}

void rvtraypresence::trayWindowChanged()
{
    update();
}

void rvtraypresence::readWatcher()
{
    if (m_path != Path::DBus)
        return;
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService(), watcherPath(), QString::fromLatin1("org.freedesktop.DBus.Properties"),
        QString::fromLatin1("GetAll"));
    call << watcherService();
    auto *pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    const quint64 generation = m_generation;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                watcherRead(call->reply(), generation);
            });
}

void rvtraypresence::watcherRead(const QDBusMessage &reply, quint64 generation)
{
    m_reading = false;
    if (generation == m_generation) {
        // As Qt's own answer: no watcher, or one that does not answer, has no
        // host.
        const bool answered =
            reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
        const QVariantMap properties =
            answered ? qdbus_cast<QVariantMap>(reply.arguments().constFirst()) : QVariantMap();
        m_hostRegistered =
            properties.value(QString::fromLatin1("IsStatusNotifierHostRegistered")).toBool();
        m_items =
            properties.value(QString::fromLatin1("RegisteredStatusNotifierItems")).toStringList();
        m_itemsRead = true;
        if (!m_goneNames.isEmpty() && !listedUnder(m_goneNames))
            showAgain();
    }
    if (m_readAgain || generation != m_generation) {
        m_readAgain = false;
        readWatcher();
    }
    judgeItem();
    update();
}

void rvtraypresence::judgeItem()
{
    if (!m_qtExport || !m_tray->isVisible() || !m_watcherOwned || !m_hostRegistered ||
        !m_itemsRead || itemNames().isEmpty() || itemListed()) {
        m_retry.stop();
        return;
    }
    // Dropped, unless the last registration is still on its way.
    const qint64 since = m_sinceRegistration.isValid() ? m_sinceRegistration.elapsed() : settleMs;
    if (since < settleMs) {
        m_check.start(int(settleMs - since));
        return;
    }
    if (m_retry.isActive() || m_registrations >= maxRegistrations)
        return;
    m_retry.start(settleMs << m_registrations);
}

void rvtraypresence::registerAgain(bool counted)
{
    m_retry.stop();
    m_hostJoined.stop();
    if (!m_tray->isVisible())
        return;
    if (counted)
        ++m_registrations;
    // Hidden and shown again, Qt's icon registers anew: the watcher and its
    // hosts see its bus name go (Qt 5 releases its name, Qt 6 its
    // connection), then a new registration, which every host takes as a new
    // item. Where the watcher lists the item, it is shown again once the
    // watcher has let it go: a host that sees a name go and come back at
    // once may take it for the item it had (GNOME Shell's extension keeps
    // it, and reads it again through a fault of its own).
    const QStringList names = itemNames();
    const bool listed = m_itemsRead && listedUnder(names);
    m_tray->hide();
    if (listed) {
        m_goneNames = names;
        m_reshow.start();
        readWatcher();
        return;
    }
    showAgain();
}

void rvtraypresence::showAgain()
{
    m_reshow.stop();
    m_goneNames.clear();
    // Unless the plugin let the window go meanwhile, and the icon with it.
    if (!m_plugin->confsWindow() || m_tray->isVisible())
        return;
    m_tray->show();
    m_sinceRegistration.start();
    m_check.start(settleMs);
}

void rvtraypresence::update()
{
    const bool holding = m_held && m_held == m_plugin->confsWindow() && !m_held->isVisible();
    if (holding && !isIconSeen()) {
        if (!m_grace.isActive())
            m_grace.start();
    } else {
        m_grace.stop();
    }
}

void rvtraypresence::graceOver()
{
    QWidget *window = m_plugin->confsWindow();
    if (!window || window != m_held || window->isVisible() || isIconSeen())
        return;
    m_held = nullptr;
    showWithoutActivating(window);
}

QStringList rvtraypresence::itemNames() const
{
    if (!m_qtExport || !m_tray->isVisible())
        return {};
    // Qt's StatusNotifierItem (QDBusTrayIcon, the platform's tray icon)
    // exports the item and its menu on a bus connection of its own, made
    // while the icon is shown, whose watcher of the StatusNotifierWatcher is
    // its child. The connection is the tray's where it serves our menu at
    // /MenuBar.
    const QObject *icon = platformIcon(m_tray);
    const auto *watch = icon ? icon->findChild<const QDBusServiceWatcher *>() : nullptr;
    const QObject *menu = m_tray->contextMenu() ? m_tray->contextMenu()->platformMenu() : nullptr;
    if (!watch || !menu)
        return {};
    const QDBusConnection connection = watch->connection();
    if (!connection.isConnected() ||
        connection.objectRegisteredAt(QString::fromLatin1("/MenuBar")) != menu)
        return {};
    // Qt 5 registers the item under the connection's name, Qt 6 under its
    // unique name; a watcher may list either.
    return { connection.baseService(), connection.name() };
}

bool rvtraypresence::itemListed() const
{
    return listedUnder(itemNames());
}

bool rvtraypresence::listedUnder(const QStringList &names) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [&names](const QString &item) { return names.contains(serviceOf(item)); });
}
