// SPDX-License-Identifier: MIT
#ifndef SNIHOST_H
#define SNIHOST_H

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The test's side of the StatusNotifierItem protocol: what a desktop's tray
// host does, over a connection to the session bus of its own. The items under
// test live in the test's own process, so each call to them is sent
// asynchronously and waited for with the event loop running; a blocking call
// would stall the very thread that has to answer it.
//
// An item is named as the watcher lists it: "bus name/object path".
class SniHost final : public QObject
{
    Q_OBJECT

public:
    struct MenuEntry
    {
        int id = 0;
        QString label;
        // The entry's icon-data (a PNG) decoded; null without one.
        QImage icon;
        // Its icon-name; empty without one.
        QString iconName;
        // In propertyUpdates() only: the names of the properties sent.
        QStringList properties;
        // In menu() and menuTree() only: whether it opens a submenu
        // ("children-display"), and how deep it is (the top level is 0).
        bool submenu = false;
        int depth = 0;
    };

    // What a dbusmenu host shows for a label: "__" is a literal "_", a single
    // "_" marks the access key and is not shown; "&" is an ordinary character.
    static QString shownLabel(const QString &label);
    static QStringList shownLabels(const QList<MenuEntry> &entries);
    // The conferences' entries of a menu as menuTree() reads it, in order,
    // without the submenus' own; and how many rows each menu on the way to
    // the last entry has (the last row of each level, the top level first).
    static QList<MenuEntry> leaves(const QList<MenuEntry> &tree);
    static QList<int> rowsToLast(const QList<MenuEntry> &tree);

    // Connects to the bus at `address`.
    explicit SniHost(const QString &address);
    ~SniHost() override;

    bool isConnected() const { return m_connection.isConnected(); }
    // What went wrong in the last call that failed.
    QString error() const { return m_error; }

    // The form of a host's bus name: KDE's, which most hosts own
    // ("org.kde.StatusNotifierHost-<pid>-<name>"), or the protocol's own
    // ("org.freedesktop.StatusNotifierHost-<pid>-<name>").
    enum class HostName { Kde, Freedesktop };
    // Takes a host bus name and registers it with the watcher, as a tray does
    // when it starts; from then on the watcher reports a host. Unregistering
    // gives the name up, as a tray that quits: the watcher forgets the host.
    // With `waitForReply` false the registration is sent and not waited for
    // (a watcher that holds its replies).
    bool registerAsHost(const QString &name = QStringLiteral("test"), HostName form = HostName::Kde,
                        bool waitForReply = true);
    bool unregisterAsHost(const QString &name = QStringLiteral("test"),
                          HostName form = HostName::Kde);
    // Takes or gives up an XApp status icon monitor's bus name
    // ("org.x.StatusIconMonitor.<name>"), as Cinnamon's applet does while it
    // runs: xapp-sn-watcher's hosts show themselves so, and register nothing.
    bool registerAsMonitor(const QString &name);
    bool unregisterAsMonitor(const QString &name);
    QVariant watcherProperty(const QString &name);
    QStringList registeredItems();
    // The registered items that process `pid` serves (Qt 5 names an item
    // after its process, Qt 6 by its connection's unique name).
    QStringList itemsOf(qint64 pid);
    bool hasBusName(const QString &name);

    // From the watcher's StatusNotifierItemRegistered / ...Unregistered
    // signals and the items' NewIcon signals, in order of arrival.
    const QStringList &itemsRegistered() const { return m_itemsRegistered; }
    // When each registration was announced, in ms of a monotonic clock that
    // starts with this host (elapsed()); when an item was last announced
    // registered or unregistered, -1 before any.
    const QList<qint64> &itemsRegisteredAt() const { return m_itemsRegisteredAt; }
    qint64 lastItemChangeAt() const { return m_lastItemChangeAt; }
    qint64 elapsed() const { return m_clock.elapsed(); }
    const QStringList &itemsUnregistered() const { return m_itemsUnregistered; }
    int newIconCount() const { return m_newIcons; }
    int newToolTipCount() const { return m_newToolTips; }
    // The menus' dbusmenu signals: LayoutUpdated, and ItemsPropertiesUpdated
    // with the entries each one carried (id and properties), in order.
    int layoutUpdatedCount() const { return m_layoutUpdates; }
    const QList<QList<MenuEntry>> &propertyUpdates() const { return m_propertyUpdates; }

    // Returns once every signal the item sent before it answers a call has
    // been delivered here: a round trip through the item's own connection,
    // which the bus keeps in order with its signals. Nothing is timed.
    bool roundTrip(const QString &item);

    QVariant itemProperty(const QString &item, const QString &name);
    // IconPixmap, decoded: each image as ARGB32.
    QList<QImage> iconPixmaps(const QString &item);
    // The title of the item's ToolTip (s, a(iiay), s, s): what hosts show.
    QString toolTipTitle(const QString &item);
    // Sends `clicks` Activate calls back to back, as a host does for as many
    // clicks, and waits for every reply.
    bool activate(const QString &item, int clicks);
    // Calls the item's `methods` back to back, as a host does for one gesture,
    // and waits for every reply: Activate, SecondaryActivate and ContextMenu
    // with the click's position, ProvideXdgActivationToken with a token. A Qt
    // that does not know the token call (5.15) answers it with an error, which
    // hosts ignore, and so does this.
    bool callInTurn(const QString &item, const QStringList &methods);

    // The top level of the item's menu (GetLayout on its Menu path), with
    // the entries' raw dbusmenu labels and their icons; the whole menu, each
    // submenu's entries right after its own entry.
    QList<MenuEntry> menu(const QString &item);
    QList<MenuEntry> menuTree(const QString &item);
    // An Event "clicked" on a menu entry, as a host sends when one is chosen.
    bool clickMenuEntry(const QString &item, int id);

private slots:
    void itemRegistered(const QString &item);
    void itemUnregistered(const QString &item);
    void newIcon();
    void newToolTip();
    void layoutUpdated();
    void itemsPropertiesUpdated(const QDBusMessage &message);

private:
    QDBusMessage call(const QDBusMessage &message);
    QDBusMessage callItem(const QString &item, const QString &path, const QString &interface,
                          const QString &method, const QVariantList &arguments);
    QString menuPath(const QString &item);

    Q_DISABLE_COPY(SniHost)

    QDBusConnection m_connection;
    QString m_error;
    QElapsedTimer m_clock;
    QStringList m_itemsRegistered;
    QList<qint64> m_itemsRegisteredAt;
    qint64 m_lastItemChangeAt = -1;
    QStringList m_itemsUnregistered;
    int m_newIcons = 0;
    int m_newToolTips = 0;
    int m_layoutUpdates = 0;
    QList<QList<MenuEntry>> m_propertyUpdates;
};

#endif // SNIHOST_H
