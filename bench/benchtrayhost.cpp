// SPDX-License-Identifier: MIT
#include "benchtrayhost.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

#include <algorithm>
#include <utility>

namespace {

// Acts as a desktop's tray host: it reads tray items over D-Bus and reports what they send. The
// constructor subscribes to the signals of the watcher and of the items. A registration is read
// with blocking calls and put on m_readItems, which answerWaits() matches with the ItemRead()
// calls parked in m_itemWaits. Watch() must come before Counts(), as it creates the monitor that
// Counts() reads. Sync() addresses the item that was registered or watched last, whichever
// setItem() stored.
const int callTimeoutMs = 60000;

// Reads a dbusmenu layout, (ia{sv}av), as a host reads the tray's flat
// menu: the root and each entry with its properties.
int readLayout(const QDBusArgument &root)
{
    // One variable serves the root and its entries: the ids are extracted to move the reader on,
    // not to be kept.
    int id = 0;
    QVariantMap properties;
    // Counts the top level alone: a menu of five entries, one of them with a submenu of three,
    // gives 5.
    int entries = 0;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        // The const matters: on a const QDBusArgument beginStructure() and beginArray() read,
        // while the non-const overloads write. The structure inside the variant arrives still
        // marshalled, hence the second reader.
        const auto entry = child.variant().value<QDBusArgument>();
        QVariantMap entryProperties;
        entry.beginStructure();
        entry >> id >> entryProperties;
        entry.beginArray();
        while (!entry.atEnd()) {
            QDBusVariant grandChild;
            // Taken out to reach the end of the array, but not opened: deeper levels are not
            // decoded.
            entry >> grandChild;
        }
        entry.endArray();
        entry.endStructure();
        ++entries;
    }
    root.endArray();
    root.endStructure();
    return entries;
}

} // namespace

BenchTrayHost::BenchTrayHost(QDBusConnection connection, QByteArray busAddress)
    : m_connection(std::move(connection))
    , m_busAddress(std::move(busAddress))
{
    // An empty service and path match any sender, so trays that appear later are heard without
    // subscribing again. The slots take the whole message because they need its sender and path.
    m_connection.connect(QString(), QString(), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("LayoutUpdated"), this, SLOT(layoutUpdated(QDBusMessage)));
    m_connection.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                         QStringLiteral("NewIcon"), this, SLOT(newIcon(QDBusMessage)));
    m_connection.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                         QStringLiteral("NewToolTip"), this, SLOT(newToolTip(QDBusMessage)));
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    m_connection.connect(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                         QStringLiteral("StatusNotifierItemRegistered"), this,
                         SLOT(itemRegistered(QString)));
    m_connection.connect(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                         QStringLiteral("StatusNotifierItemUnregistered"), this,
                         SLOT(itemUnregistered(QString)));
}

QString BenchTrayHost::ItemRead(qlonglong pid, const QString &previous)
{
    // The reply is sent by answerWaits(), perhaps much later, so the value returned below goes
    // nowhere.
    setDelayedReply(true);
    m_itemWaits.append({ message(), pid, previous });
    // The item may have been read before this call came; then it is answered at once.
    answerWaits();
    return {};
}

void BenchTrayHost::Watch(const QString &item)
{
    setItem(item);
    // The monitor compares senders by unique bus name, so a well-known name in the item has to be
    // resolved first.
    const QString itemOwner = m_connection.interface()->serviceOwner(m_itemService).value();
    m_monitor = std::make_unique<BusMonitor>(m_busAddress);
    // The three names are the connection to count, the caller, whose Counts() calls end a reading,
    // and this process, whose Get calls give the replies their names.
    if (itemOwner.isEmpty() ||
        !m_monitor->watch(itemOwner, message().service(), m_connection.baseService()))
        sendErrorReply(QDBusError::Failed, m_monitor->error());
}

void BenchTrayHost::SetReacting(bool reacting)
{
    m_reacting = reacting;
    // layoutUpdated() notes the menu even while paused, so this fetches the one that changed last.
    // The service is empty until some menu has been seen.
    if (reacting && !m_menuService.isEmpty())
        fetchLayout(m_menuService, m_menuPath);
}

void BenchTrayHost::Sync()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_itemService, m_itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Status");
    // What matters is that the reply has arrived, not its value. With the item under watch, that
    // reply is itself counted, as "reply Status".
    m_connection.call(call, QDBus::Block, callTimeoutMs);
    // QtDBus hands signals to this object as posted events. Running them now completes the
    // reactions before the caller gets its reply.
    QCoreApplication::sendPostedEvents();
}

QVariantMap BenchTrayHost::Counts()
{
    BusMonitor::Traffic traffic;
    // The call that ends the reading is the very Counts() call being served: the monitor sees it
    // on the bus too. What the item sends after it falls to the next count.
    if (!m_monitor || !m_monitor->readUntilCall("Counts", callTimeoutMs, traffic)) {
        sendErrorReply(QDBusError::Failed,
                       m_monitor ? m_monitor->error() : QStringLiteral("no item watched"));
        return {};
    }
    QVariantMap counts;
    counts.insert(QStringLiteral("messages"), traffic.messages);
    counts.insert(QStringLiteral("bytes"), traffic.bytes);
    // "kind:<kind>" = "<messages>:<bytes>"
    for (auto kind = traffic.kinds.cbegin(); kind != traffic.kinds.cend(); ++kind) {
        // Two ToolTip replies of 450 bytes each give "kind:reply ToolTip" = "2:900".
        counts.insert(
            QStringLiteral("kind:") + kind.key(),
            QStringLiteral("%1:%2").arg(kind.value()).arg(traffic.kindBytes.value(kind.key())));
    }
    return counts;
}

// As a desktop's tray shows a new item: every property at once (Plasma,
// Xfce and waybar call GetAll), then the whole menu.
void BenchTrayHost::itemRegistered(const QString &item)
{
    setItem(item);
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_itemService, m_itemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll"));
    call << QStringLiteral("org.kde.StatusNotifierItem");
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        // The map arrives still marshalled inside the argument; qdbus_cast() decodes it.
        const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
        const QString menu =
            qdbus_cast<QDBusObjectPath>(properties.value(QStringLiteral("Menu"))).path();
        // Without a menu path the service and path of the menu seen before stay in place.
        if (!menu.isEmpty()) {
            m_menuService = m_itemService;
            m_menuPath = menu;
            fetchLayout(m_menuService, m_menuPath);
        }
    }
    const QDBusReply<uint> pid = m_connection.interface()->servicePid(m_itemService);
    // Added after the blocking reads above, so an ItemRead() answer never overtakes them. A pid of
    // -1 stands for a process the bus could not name and matches no real one.
    m_readItems.append({ item, pid.isValid() ? qlonglong(pid.value()) : -1 });
    answerWaits();
}

void BenchTrayHost::itemUnregistered(const QString &item)
{
    m_readItems.erase(std::remove_if(m_readItems.begin(), m_readItems.end(),
                                     [&item](const auto &read) { return read.first == item; }),
                      m_readItems.end());
}

void BenchTrayHost::setItem(const QString &item)
{
    // "bus name/object path", as the watcher lists it.
    m_itemService = item.left(item.indexOf(QLatin1Char('/')));
    // A bus name holds no slash, so the first one is the border, and it stays with the path:
    // ":1.42/StatusNotifierItem" splits into ":1.42" and "/StatusNotifierItem".
    m_itemPath = item.mid(item.indexOf(QLatin1Char('/')));
}

void BenchTrayHost::answerWaits()
{
    for (auto wait = m_itemWaits.begin(); wait != m_itemWaits.end();) {
        // The oldest match wins. If a process has registered A and then B, a wait with an empty
        // `previous` gets A, and one with `previous` A gets B.
        const auto read =
            std::find_if(m_readItems.cbegin(), m_readItems.cend(), [&wait](const auto &item) {
                return item.second == wait->pid && item.first != wait->previous;
            });
        if (read == m_readItems.cend()) {
            ++wait;
            continue;
        }
        m_connection.send(wait->call.createReply(read->first));
        // erase() returns the next wait, so the iterator is advanced by hand just in the branch
        // without a match.
        wait = m_itemWaits.erase(wait);
    }
}

void BenchTrayHost::layoutUpdated(const QDBusMessage &message)
{
    // Noted before the test of m_reacting, so that SetReacting(true) knows which menu to fetch
    // after a pause.
    m_menuService = message.service();
    m_menuPath = message.path();
    if (m_reacting)
        fetchLayout(m_menuService, m_menuPath);
}

void BenchTrayHost::newIcon(const QDBusMessage &message)
{
    if (!m_reacting)
        return;
    fetchItemProperty(message.service(), message.path(), QStringLiteral("IconName"));
    fetchItemProperty(message.service(), message.path(), QStringLiteral("IconPixmap"));
}

void BenchTrayHost::newToolTip(const QDBusMessage &message)
{
    if (m_reacting)
        fetchItemProperty(message.service(), message.path(), QStringLiteral("ToolTip"));
}

void BenchTrayHost::fetchLayout(const QString &service, const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    // Asks from the root (0), with no limit on depth (-1) and, by the empty list, for all
    // properties.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = m_connection.call(call, QDBus::Block, callTimeoutMs);
    // The reply holds the revision first and the layout second.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
        readLayout(reply.arguments().at(1).value<QDBusArgument>());
}

void BenchTrayHost::fetchItemProperty(const QString &service, const QString &path,
                                      const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    // The value is dropped: the item still has to produce and send it, which is the traffic being
    // measured. The call blocks, so the reply is in before the next reaction starts.
    m_connection.call(call, QDBus::Block, callTimeoutMs);
}
