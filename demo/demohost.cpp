// SPDX-License-Identifier: MIT
#include "demohost.h"

#include <algorithm>

using ondrix_sdk_0_2::EventHandler;

// Gives each event name an id and calls the handlers subscribed to it, highest priority first.
// Registering creates the id, counting from 1, even with a null handler, and a repeated name gets
// its old id back. send() looks the id up by name, where 0 means the name was never registered,
// and returns how many handlers it called.
quint16 DemoHost::registerEventHandler(const QString &eventName, EventHandler *handler,
                                       int priority)
{
    auto found = m_ids.constFind(eventName);
    const quint16 id = found != m_ids.constEnd() ? *found : quint16(m_ids.size() + 1);
    m_ids.insert(eventName, id);
    if (!handler)
        return id;

    QVector<Subscription> &subscriptions = m_subscriptions[id];
    // Stable among equal priorities: the first to subscribe hears first.
    const auto hearsLater = [priority](const Subscription &subscription) {
        // With priorities 5, 3, 3 in the list, a new 4 goes in before the first 3, while a new 3
        // finds nothing lower and goes to the end.
        return subscription.priority < priority;
    };
    subscriptions.insert(std::find_if(subscriptions.begin(), subscriptions.end(), hearsLater),
                         Subscription { handler, priority });
    return id;
}

void DemoHost::removeEventHandler(EventHandler *handler)
{
    for (QVector<Subscription> &subscriptions : m_subscriptions) {
        subscriptions.erase(std::remove_if(subscriptions.begin(), subscriptions.end(),
                                           [handler](const Subscription &subscription) {
                                               return subscription.handler == handler;
                                           }),
                            subscriptions.end());
    }
}

QString DemoHost::hostVersion()
{
    return QStringLiteral("0.2 (Ravlen demo host)");
}

int DemoHost::send(const QString &eventName, const QVector<void *> &args)
{
    const quint16 id = m_ids.value(eventName);
    if (id == 0)
        return 0;

    // A handler may unsubscribe itself or others while it runs: deliver from
    // a copy, and only to handlers that are still subscribed.
    const QVector<Subscription> subscriptions = m_subscriptions.value(id);
    int delivered = 0;
    for (const Subscription &subscription : subscriptions) {
        // A handler removed during this send is skipped and not counted; one added during it waits
        // for the next send.
        if (!isSubscribed(id, subscription.handler))
            continue;
        // Each handler gets its own event, but the pointers in args are the same, so what one
        // writes through them the next one sees.
        ondrix_sdk_0_2::HostEvent event { id, args };
        subscription.handler->processEvent(event);
        ++delivered;
    }
    return delivered;
}

bool DemoHost::isSubscribed(quint16 id, const EventHandler *handler) const
{
    const QVector<Subscription> subscriptions = m_subscriptions.value(id);
    return std::any_of(
        subscriptions.cbegin(), subscriptions.cend(),
        [handler](const Subscription &subscription) { return subscription.handler == handler; });
}
