// SPDX-License-Identifier: MIT
#include "statusnotifierwatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

// Keeps the tray's lists of items and hosts, fed by D-Bus calls and pruned as bus names leave the
// bus. A registration is checked against the bus, then goes to addItem at once or through a timer,
// which lists the item, watches its name and announces it. An item leaves by a scheduled drop or
// when its name goes. The item list and its list of bus names share indexes, so both must change
// together.
StatusNotifierWatcher::StatusNotifierWatcher(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_services(QString(), connection, QDBusServiceWatcher::WatchForUnregistration)
{
    connect(&m_services, &QDBusServiceWatcher::serviceUnregistered, this,
            &StatusNotifierWatcher::serviceGone);
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service)
{
    // Items name either their bus name (the object then sits at
    // /StatusNotifierItem) or just an object path on the caller's own name.
    QString busName = service;
    QString path = QStringLiteral("/StatusNotifierItem");
    if (service.startsWith(QLatin1Char('/'))) {
        busName = message().service();
        path = service;
    }
    if (!m_connection.interface()->isServiceRegistered(busName)) {
        sendErrorReply(QDBusError::ServiceUnknown, busName);
        return;
    }
    if (m_listDelayMs > 0) {
        // Busy: it answers, lists and announces the item a while later.
        setDelayedReply(true);
        // The reply is built now because message() is only valid during the call; the timer's
        // action keeps its own copy.
        const QDBusMessage reply = message().createReply();
        after(m_listDelayMs, [this, busName, path, reply] {
            addItem(busName, path);
            m_connection.send(reply);
        });
        return;
    }
    addItem(busName, path);
}

void StatusNotifierWatcher::addItem(const QString &busName, const QString &path)
{
    const QString item = m_byUniqueName
        ? m_connection.interface()->serviceOwner(busName).value() + QLatin1Char('@') + path
        : busName + path;
    // A repeated registration announces nothing and uses up no drop, yet its caller still gets a
    // normal reply.
    if (m_items.contains(item))
        return;
    m_items.append(item);
    m_itemServices.append(busName);
    m_services.addWatchedService(busName);
    emit StatusNotifierItemRegistered(item);
    // Even with a delay of 0 the drop waits for the event loop, by which time the calling slot or
    // timer action has finished.
    if (m_drops > 0) {
        --m_drops;
        // After the reply, as a host that fails to read the item does.
        after(m_dropDelayMs, [this, item] { drop(item); });
    }
}

void StatusNotifierWatcher::after(int delayMs, const std::function<void()> &action)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [timer, action] {
        // Deleted later, since the timer is still emitting its signal here.
        timer->deleteLater();
        action();
    });
    timer->start(delayMs);
}

void StatusNotifierWatcher::drop(const QString &item)
{
    // Looked up afresh, as the item may have gone with its bus name during the delay.
    const int index = int(m_items.indexOf(item));
    if (index < 0)
        return;
    m_items.removeAt(index);
    m_itemServices.removeAt(index);
    emit StatusNotifierItemUnregistered(item);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &service)
{
    if (!m_connection.interface()->isServiceRegistered(service)) {
        sendErrorReply(QDBusError::ServiceUnknown, service);
        return;
    }
    if (m_hosts.contains(service))
        return;
    m_hosts.append(service);
    m_services.addWatchedService(service);
    if (!m_alwaysHosted)
        emit StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::serviceGone(const QString &service)
{
    // Runs backwards so that a removal shifts only entries already checked: with matches at 0 and
    // 1, taking 1 leaves 0 in place.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (m_itemServices.at(i) == service) {
            m_itemServices.removeAt(i);
            emit StatusNotifierItemUnregistered(m_items.takeAt(i));
        }
    }
    if (m_hosts.removeAll(service) > 0 && !m_alwaysHosted)
        emit StatusNotifierHostUnregistered();
    m_services.removeWatchedService(service);
}
