// SPDX-License-Identifier: MIT
#include "statusnotifierwatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

// Watches only for names leaving the bus: both Register slots add theirs, and serviceGone() then
// forgets what was registered under it.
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
        // message() is the D-Bus call being handled: from the caller :1.42, the path /a/b becomes
        // the item :1.42/a/b.
        busName = message().service();
        path = service;
    }
    // A name without an owner would not be reported as gone later, so its item would stay listed.
    if (!m_connection.interface()->isServiceRegistered(busName)) {
        sendErrorReply(QDBusError::ServiceUnknown, busName);
        return;
    }
    const QString item = busName + path;
    // A repeated registration succeeds quietly: no signal, and no drop used up.
    if (m_items.contains(item))
        return;
    m_items.append(item);
    m_services.addWatchedService(busName);
    emit StatusNotifierItemRegistered(item);
    if (m_drops > 0) {
        --m_drops;
        // After the reply, as a host that fails to read the item does.
        QTimer::singleShot(0, this, [this, item] {
            // The bus name may have gone before the timer fires; serviceGone() has then announced
            // the item already.
            if (m_items.removeAll(item) > 0)
                emit StatusNotifierItemUnregistered(item);
        });
    }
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
    // The slash ends the name: without it, :1.4 leaving would also take the items of :1.42.
    const QString prefix = service + QLatin1Char('/');
    // Backwards, since takeAt() shifts the later entries down; it also unlists the item before the
    // signal goes out.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        if (m_items.at(i).startsWith(prefix))
            emit StatusNotifierItemUnregistered(m_items.takeAt(i));
    }
    if (m_hosts.removeAll(service) > 0 && !m_alwaysHosted)
        emit StatusNotifierHostUnregistered();
    m_services.removeWatchedService(service);
}
