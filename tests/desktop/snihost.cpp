// SPDX-License-Identifier: MIT
#include "snihost.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Plays the host side of a tray over D-Bus: it questions the watcher and its items, decodes their
// replies into images, menu entries and strings, and records the signals they send. An item string
// is split into bus name and path for each call to that item. Most requests go through call(),
// which keeps the event loop running until the reply or the timeout; callInTurn() sends several
// before it waits for the first. The slots hooked up in the constructor feed counters and lists
// that only grow, so compare them before and after a step. A failed request leaves its text in
// m_error, which later successes do not clear.
const int callTimeoutMs = 5000;

QString watcherService()
{
    return QStringLiteral("org.kde.StatusNotifierWatcher");
}

QString watcherPath()
{
    return QStringLiteral("/StatusNotifierWatcher");
}

QString itemInterface()
{
    return QStringLiteral("org.kde.StatusNotifierItem");
}

QString propertiesInterface()
{
    return QStringLiteral("org.freedesktop.DBus.Properties");
}

// "bus name/object path" split at the path's first slash; a watcher may list
// the bus name alone, for the item at the usual path. GNOME Shell's
// AppIndicator extension puts an "@" between the two (":1.21@/StatusNotifierItem").
QString busNameOf(const QString &item)
{
    // Without a slash indexOf() gives -1, and left(-1) returns the whole string, which is then the
    // bus name alone. ":1.21@/StatusNotifierItem" becomes ":1.21@" here and ":1.21" below.
    QString name = item.left(item.indexOf(QLatin1Char('/')));
    if (name.endsWith(QLatin1Char('@')))
        name.chop(1);
    return name;
}

QString pathOf(const QString &item)
{
    const int slash = item.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("/StatusNotifierItem");
    // Enlightenment lists an item as SERVICE//PATH-WITHOUT-ITS-SLASH.
    QString path = item.mid(slash);
    // An object path may not hold empty elements, so the leading slashes are cut down to one:
    // "//a/b" becomes "/a/b".
    while (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);
    return path;
}

// One image of an IconPixmap (a(iiay)): ARGB32 in network byte order.
QImage readImage(const QDBusArgument &argument)
{
    int width = 0;
    int height = 0;
    QByteArray data;
    // The structure is read to its end before anything is checked, so that a caller looping over
    // an array stands at the next image even when this one is rejected with a null image.
    argument.beginStructure();
    argument >> width >> height >> data;
    argument.endStructure();
    // The product is computed as qsizetype, so large dimensions in the reply do not overflow int.
    // A 22x22 image must bring exactly 22 * 22 * 4 = 1936 bytes; the copy loop below relies on
    // that length.
    if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto *source = reinterpret_cast<const uchar *>(data.constData());
    for (int y = 0; y < height; ++y) {
        // Format_ARGB32 keeps a pixel as one quint32 in the machine's own byte order, so the bytes
        // 80 FF 00 00 have to become the number 0x80FF0000 on any machine.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, source += 4)
            line[x] = qFromBigEndian<quint32>(source);
    }
    return image;
}

} // namespace

SniHost::SniHost(const QString &address)
    : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("ravlen-test-tray-host")))
{
    // The registration slots read this clock, so it runs before any signal is connected.
    m_clock.start();
    m_connection.connect(watcherService(), watcherPath(), watcherService(),
                         QStringLiteral("StatusNotifierItemRegistered"), this,
                         SLOT(itemRegistered(QString)));
    m_connection.connect(watcherService(), watcherPath(), watcherService(),
                         QStringLiteral("StatusNotifierItemUnregistered"), this,
                         SLOT(itemUnregistered(QString)));
    // From any item: the host re-reads the icon when told it changed.
    m_connection.connect(QString(), QString(), itemInterface(), QStringLiteral("NewIcon"), this,
                         SLOT(newIcon()));
    m_connection.connect(QString(), QString(), itemInterface(), QStringLiteral("NewToolTip"), this,
                         SLOT(newToolTip()));
    m_connection.connect(QString(), QString(), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("LayoutUpdated"), this, SLOT(layoutUpdated()));
    // The slot takes the whole message because the nested a(ia{sv}) has no registered type here;
    // itemsPropertiesUpdated() takes it apart by hand.
    m_connection.connect(QString(), QString(), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("ItemsPropertiesUpdated"), this,
                         SLOT(itemsPropertiesUpdated(QDBusMessage)));
}

QString SniHost::shownLabel(const QString &label)
{
    // "_Open" gives "Open" and "a__b" gives "a_b". Pairs are taken from the left, so "___x" gives
    // "_x": the first two make one literal underscore and the third is dropped. A lone underscore
    // at the end disappears too.
    QString shown;
    for (int i = 0; i < label.size(); ++i) {
        if (label.at(i) != QLatin1Char('_'))
            shown.append(label.at(i));
        else if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('_'))
            shown.append(label.at(++i));
    }
    return shown;
}

QStringList SniHost::shownLabels(const QList<MenuEntry> &entries)
{
    QStringList labels;
    for (const MenuEntry &entry : entries)
        labels.append(shownLabel(entry.label));
    return labels;
}

QList<SniHost::MenuEntry> SniHost::leaves(const QList<MenuEntry> &tree)
{
    QList<MenuEntry> all;
    // The test is the submenu flag, not the depth: entries inside submenus are kept, and only the
    // rows that open one are left out.
    std::copy_if(tree.begin(), tree.end(), std::back_inserter(all),
                 [](const MenuEntry &entry) { return !entry.submenu; });
    return all;
}

// Relies on menuTree()'s order, where a submenu's entries directly follow the row that opens it.
// Take A and B at depth 0, B opening C and D at depth 1, D opening E at depth 2: the first pass
// counts A and B and stops at B, the second starts after B and counts C and D, the third counts E,
// giving 2, 2, 1. An empty tree gives an empty list.
QList<int> SniHost::rowsToLast(const QList<MenuEntry> &tree)
{
    QList<int> rows;
    int last = -1;
    for (int depth = 0; last + 1 < tree.size(); ++depth) {
        // The level: the entries at `depth` from here on; the submenu it
        // opens, if any, in its last row.
        int count = 0;
        for (int index = last + 1; index < tree.size() && tree.at(index).depth >= depth; ++index) {
            if (tree.at(index).depth == depth) {
                ++count;
                last = index;
            }
        }
        rows.append(count);
        // A count of 0 is tested first, since `last` may still be -1 then and must not be used as
        // an index.
        if (count == 0 || !tree.at(last).submenu)
            break;
    }
    return rows;
}

SniHost::~SniHost()
{
    const QString name = m_connection.name();
    // The member's reference has to go before the disconnect, because QtDBus closes a connection
    // only once no QDBusConnection object refers to it. The name is read first, while the member
    // still knows it. Closing also gives up the bus names this host owns.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

namespace {

// Registering and unregistering both build the name here, so the same name and form must be passed
// to each. Process 1234 with "test" and the KDE form gives "org.kde.StatusNotifierHost-1234-test".
QString hostBusName(const QString &name, SniHost::HostName form)
{
    const QString prefix = form == SniHost::HostName::Kde ? QStringLiteral("org.kde")
                                                          : QStringLiteral("org.freedesktop");
    return QStringLiteral("%1.StatusNotifierHost-%2-%3")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(name);
}

} // namespace

// The bus name is taken before the watcher hears of it, so the watcher is not told of a name that
// nobody owns. If the watcher's answer is an error, the name stays owned until unregisterAsHost().
// Without waiting, true means only that the message was queued for sending.
bool SniHost::registerAsHost(const QString &hostName, HostName form, bool waitForReply)
{
    const QString name = hostBusName(hostName, form);
    if (!m_connection.registerService(name)) {
        m_error = m_connection.lastError().message();
        return false;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(watcherService(), watcherPath(), watcherService(),
                                       QStringLiteral("RegisterStatusNotifierHost"));
    message << name;
    if (!waitForReply)
        return m_connection.send(message);
    return call(message).type() == QDBusMessage::ReplyMessage;
}

bool SniHost::registerAsMonitor(const QString &name)
{
    if (m_connection.registerService(QStringLiteral("org.x.StatusIconMonitor.") + name))
        return true;
    m_error = m_connection.lastError().message();
    return false;
}

bool SniHost::unregisterAsMonitor(const QString &name)
{
    if (m_connection.unregisterService(QStringLiteral("org.x.StatusIconMonitor.") + name))
        return true;
    m_error = m_connection.lastError().message();
    return false;
}

// No call goes to the watcher: the bus itself announces that the name has lost its owner.
bool SniHost::unregisterAsHost(const QString &hostName, HostName form)
{
    if (m_connection.unregisterService(hostBusName(hostName, form)))
        return true;
    m_error = m_connection.lastError().message();
    return false;
}

QVariant SniHost::watcherProperty(const QString &name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        watcherService(), watcherPath(), propertiesInterface(), QStringLiteral("Get"));
    message << watcherService() << name;
    const QDBusMessage reply = call(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its result in a variant, which is unwrapped here. A failed call gives an invalid
    // QVariant instead, so registeredItems() returns an empty list both for a failure and for no
    // items.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QStringList SniHost::registeredItems()
{
    return watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
}

QStringList SniHost::itemsOf(qint64 pid)
{
    QStringList items;
    const QStringList registered = registeredItems();
    for (const QString &item : registered) {
        // The bus daemon answers this one, not the item, so a blocking call cannot stall the
        // test's own thread. An item whose owner has left the bus gives an invalid reply and is
        // skipped.
        const QDBusReply<uint> owner = m_connection.interface()->servicePid(busNameOf(item));
        if (owner.isValid() && owner.value() == pid)
            items.append(item);
    }
    return items;
}

bool SniHost::hasBusName(const QString &name)
{
    return m_connection.interface()->isServiceRegistered(name);
}

QVariant SniHost::itemProperty(const QString &item, const QString &name)
{
    const QDBusMessage reply = callItem(item, pathOf(item), propertiesInterface(),
                                        QStringLiteral("Get"), { itemInterface(), name });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QImage> SniHost::iconPixmaps(const QString &item)
{
    QList<QImage> images;
    const QVariant value = itemProperty(item, QStringLiteral("IconPixmap"));
    // QtDBus hands over a type it has no registration for as a QDBusArgument still to be read;
    // anything else, a failed read included, gives an empty list. A malformed image stays in the
    // list as a null one.
    if (!value.canConvert<QDBusArgument>())
        return images;
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd())
        images.append(readImage(argument));
    argument.endArray();
    return images;
}

bool SniHost::activate(const QString &item, int clicks)
{
    // With `clicks` at 0 nothing is sent and the result is true.
    QStringList methods;
    for (int i = 0; i < clicks; ++i)
        methods.append(QStringLiteral("Activate"));
    return callInTurn(item, methods);
}

// Every call is sent before any reply is waited for, so the item can find the later ones already
// queued while it handles the first. `calls` and `methods` share their indexes, which the error
// texts depend on.
bool SniHost::callInTurn(const QString &item, const QStringList &methods)
{
    const QString token = QStringLiteral("ProvideXdgActivationToken");
    QVector<QDBusPendingCall> calls;
    for (const QString &method : methods) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(busNameOf(item), pathOf(item), itemInterface(), method);
        if (method == token)
            message << QStringLiteral("ravlen-test-token");
        else
            message << 10 << 10;
        calls.append(m_connection.asyncCall(message, callTimeoutMs));
    }
    bool ok = true;
    for (int i = 0; i < calls.size(); ++i) {
        QDBusPendingCallWatcher watcher(calls.at(i));
        // A reply that came in while an earlier one was waited for needs no wait of its own.
        if (!watcher.isFinished())
            QSignalSpy(&watcher, &QDBusPendingCallWatcher::finished).wait(callTimeoutMs);
        if (!watcher.isFinished()) {
            m_error = methods.at(i) + QStringLiteral(" got no reply");
            // The loop goes on after a failure so that no reply is left outstanding; m_error ends
            // up with the last failure. An error reply to the token call is ignored, but a missing
            // reply still counts.
            ok = false;
        } else if (watcher.isError() && methods.at(i) != token) {
            m_error = methods.at(i) + QStringLiteral(": ") + watcher.error().message();
            ok = false;
        }
    }
    return ok;
}

QList<SniHost::MenuEntry> SniHost::menu(const QString &item)
{
    QList<MenuEntry> topLevel = menuTree(item);
    topLevel.erase(std::remove_if(topLevel.begin(), topLevel.end(),
                                  [](const MenuEntry &entry) { return entry.depth > 0; }),
                   topLevel.end());
    return topLevel;
}

QList<SniHost::MenuEntry> SniHost::menuTree(const QString &item)
{
    const QString path = menuPath(item);
    if (path.isEmpty())
        return {};
    // The whole tree from the root (id 0), every property.
    const QDBusMessage reply = callItem(item, path, QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("GetLayout"), { 0, -1, QStringList() });
    // The reply carries the layout's revision and then the root node.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};

    // (ia{sv}av): each node's children are variants of the same shape. Read
    // in order, each entry before its submenu's: a node's children go on the
    // stack last first.
    struct Node
    {
        QDBusArgument argument;
        int depth;
    };
    std::vector<Node> pending;
    // Must be called once a node's id and properties have been read, as its argument then stands
    // at the array of children. For children A and B the stack gets B, then A; A is popped first
    // and its own children land above B, which gives the order A, A's children, B.
    const auto pushChildren = [&pending](const QDBusArgument &node, int depth) {
        std::vector<Node> children;
        node.beginArray();
        while (!node.atEnd()) {
            QDBusVariant child;
            node >> child;
            children.push_back({ child.variant().value<QDBusArgument>(), depth });
        }
        node.endArray();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    };
    // The root is only the container of the top level: it is read for its children, which get
    // depth 0, and makes no entry itself.
    const auto root = reply.arguments().at(1).value<QDBusArgument>();
    int rootId = -1;
    QVariantMap rootProperties;
    root.beginStructure();
    root >> rootId >> rootProperties;
    pushChildren(root, 0);
    root.endStructure();

    QList<MenuEntry> entries;
    while (!pending.empty()) {
        const Node node = pending.back();
        pending.pop_back();
        MenuEntry entry;
        QVariantMap properties;
        node.argument.beginStructure();
        node.argument >> entry.id >> properties;
        pushChildren(node.argument, node.depth + 1);
        node.argument.endStructure();
        // A property the item did not send yields an empty value: an empty label or icon name, a
        // null image, no submenu.
        entry.label = properties.value(QStringLiteral("label")).toString();
        entry.icon =
            QImage::fromData(properties.value(QStringLiteral("icon-data")).toByteArray(), "PNG");
        entry.iconName = properties.value(QStringLiteral("icon-name")).toString();
        entry.submenu = properties.value(QStringLiteral("children-display")).toString() ==
            QLatin1String("submenu");
        entry.depth = node.depth;
        entries.append(entry);
    }
    return entries;
}

QString SniHost::toolTipTitle(const QString &item)
{
    const QVariant value = itemProperty(item, QStringLiteral("ToolTip"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    const auto argument = value.value<QDBusArgument>();
    QString iconName;
    QString title;
    argument.beginStructure();
    argument >> iconName;
    // The fields can only be read in order, so the images are decoded and thrown away to reach the
    // title behind them.
    argument.beginArray();
    while (!argument.atEnd())
        readImage(argument);
    argument.endArray();
    argument >> title;
    argument.endStructure();
    return title;
}

bool SniHost::roundTrip(const QString &item)
{
    // Any property would do, as only the answer matters; the result is false when the item gave
    // none.
    const bool answered = itemProperty(item, QStringLiteral("Status")).isValid();
    // The reply's arrival was posted here after the signals before it; their
    // deliveries may still be queued when call() finds the reply at once.
    QCoreApplication::sendPostedEvents();
    return answered;
}

bool SniHost::clickMenuEntry(const QString &item, int id)
{
    const QString path = menuPath(item);
    if (path.isEmpty())
        return false;
    // Event has the signature (isvu), and the argument types decide what is sent: the data is
    // wrapped in a QDBusVariant to travel as a variant, and the timestamp is unsigned.
    const QDBusMessage reply =
        callItem(item, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                 { id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U });
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The name and its time are appended together, so the two lists always match index by index.
void SniHost::itemRegistered(const QString &item)
{
    m_itemsRegistered.append(item);
    m_itemsRegisteredAt.append(m_clock.elapsed());
    m_lastItemChangeAt = m_clock.elapsed();
}

void SniHost::itemUnregistered(const QString &item)
{
    m_lastItemChangeAt = m_clock.elapsed();
    m_itemsUnregistered.append(item);
}

void SniHost::newIcon()
{
    ++m_newIcons;
}

void SniHost::newToolTip()
{
    ++m_newToolTips;
}

void SniHost::layoutUpdated()
{
    ++m_layoutUpdates;
}

void SniHost::itemsPropertiesUpdated(const QDBusMessage &message)
{
    // a(ia{sv}) updated, a(ias) removed
    QList<MenuEntry> entries;
    if (!message.arguments().isEmpty()) {
        const auto updated = message.arguments().constFirst().value<QDBusArgument>();
        updated.beginArray();
        while (!updated.atEnd()) {
            MenuEntry entry;
            QVariantMap properties;
            updated.beginStructure();
            updated >> entry.id >> properties;
            updated.endStructure();
            entry.label = properties.value(QStringLiteral("label")).toString();
            // The names tell a label that was sent empty from one that was not part of the update,
            // as both leave `label` empty.
            entry.properties = properties.keys();
            entries.append(entry);
        }
        updated.endArray();
    }
    // Appended even when no entry was updated, so the list's length is the number of signals
    // received. The removed properties are not read.
    m_propertyUpdates.append(entries);
}

// The wait runs an event loop, so the slots above, and items served by this same process, may run
// before this returns. A timeout gives a message of type InvalidMessage and an error reply is
// returned as it is, so callers have to test for ReplyMessage before they use the arguments.
QDBusMessage SniHost::call(const QDBusMessage &message)
{
    QDBusPendingCallWatcher watcher(m_connection.asyncCall(message, callTimeoutMs));
    if (!watcher.isFinished())
        QSignalSpy(&watcher, &QDBusPendingCallWatcher::finished).wait(callTimeoutMs);
    if (!watcher.isFinished()) {
        m_error = message.member() + QStringLiteral(" got no reply");
        return {};
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        m_error = message.member() + QStringLiteral(": ") + reply.errorMessage();
    return reply;
}

// The path is passed separately because an item's menu lives on the same bus name at a path of its
// own.
QDBusMessage SniHost::callItem(const QString &item, const QString &path, const QString &interface,
                               const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busNameOf(item), path, interface, method);
    message.setArguments(arguments);
    return call(message);
}

QString SniHost::menuPath(const QString &item)
{
    const QVariant path = itemProperty(item, QStringLiteral("Menu"));
    // A property that could not be read fails this test as well; the empty path tells menuTree()
    // and clickMenuEntry() to stop.
    if (!path.canConvert<QDBusObjectPath>()) {
        m_error = QStringLiteral("the item has no Menu");
        return {};
    }
    return path.value<QDBusObjectPath>().path();
}
