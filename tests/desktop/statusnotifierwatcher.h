// SPDX-License-Identifier: MIT
#ifndef STATUSNOTIFIERWATCHER_H
#define STATUSNOTIFIERWATCHER_H

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

#include <functional>

// A minimal org.kde.StatusNotifierWatcher, as a desktop's tray runs it: items
// and hosts register here, and each one is forgotten when its bus name goes
// away. Served at /StatusNotifierWatcher on the connection it is given.
//
// With drops, it loses items as a tray host may (GNOME Shell's AppIndicator
// extension, when it fails to read a new item): each of the next `drops`
// registrations is listed and announced, then dropped and announced
// unregistered, while its bus name stays; at once, or after a delay.
//
// By unique names, it lists each item as GNOME Shell's extension does:
// "<unique name of the item's owner>@<path>".
//
// Busy, it answers a registration, lists and announces the item only after a
// delay, as a watcher on a loaded machine may.
//
// Always hosted, it reports a host registered for as long as it runs, and
// announces no host's coming or going, as Plasma 5.27's watcher (in kded)
// does.
class StatusNotifierWatcher final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit StatusNotifierWatcher(const QDBusConnection &connection, QObject *parent = nullptr);
    ~StatusNotifierWatcher() override = default;

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return m_alwaysHosted || !m_hosts.isEmpty(); }
    int protocolVersion() const { return 0; }
    void setDrops(int drops, int delayMs = 0)
    {
        m_drops = drops;
        m_dropDelayMs = delayMs;
    }
    void setListsByUniqueName(bool byUniqueName) { m_byUniqueName = byUniqueName; }
    void setListDelay(int delayMs) { m_listDelayMs = delayMs; }
    void setAlwaysHosted(bool alwaysHosted) { m_alwaysHosted = alwaysHosted; }

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void serviceGone(const QString &service);
    void addItem(const QString &busName, const QString &path);
    // Runs `action` once, `delayMs` from now (0: once the event loop runs).
    void after(int delayMs, const std::function<void()> &action);
    void drop(const QString &item);

    Q_DISABLE_COPY(StatusNotifierWatcher)

    QDBusConnection m_connection;
    QDBusServiceWatcher m_services;
    // Each item as it is listed ("service/path", or "unique name@path"), in
    // the order they registered, and the bus name it registered under.
    QStringList m_items;
    QStringList m_itemServices;
    QStringList m_hosts;
    int m_drops = 0;
    int m_dropDelayMs = 0;
    bool m_byUniqueName = false;
    int m_listDelayMs = 0;
    bool m_alwaysHosted = false;
};

#endif // STATUSNOTIFIERWATCHER_H
