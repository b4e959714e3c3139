// SPDX-License-Identifier: MIT
#ifndef DEMOHOST_H
#define DEMOHOST_H

#include "plugininterface.h"

#include <QHash>
#include <QString>
#include <QVector>

// The demo's plugin system: hands out one id per event name and delivers
// events to the handlers subscribed to them, highest priority first.
//
// Points to the handlers, never owns them; a handler leaves through
// removeEventHandler (the SDK's EventHandler does so when destroyed).
class DemoHost final : public ondrix_sdk_0_2::PluginSystemInterface
{
public:
    DemoHost() = default;
    ~DemoHost() override = default;

    quint16 registerEventHandler(const QString &eventName, ondrix_sdk_0_2::EventHandler *handler,
                                 int priority) override;
    void removeEventHandler(ondrix_sdk_0_2::EventHandler *handler) override;
    QString hostVersion() override;

    // Delivers the named event; returns how many handlers received it.
    int send(const QString &eventName, const QVector<void *> &args);

private:
    struct Subscription
    {
        ondrix_sdk_0_2::EventHandler *handler = nullptr;
        int priority = 0;
    };

    bool isSubscribed(quint16 id, const ondrix_sdk_0_2::EventHandler *handler) const;

    Q_DISABLE_COPY(DemoHost)

    QHash<QString, quint16> m_ids;
    QHash<quint16, QVector<Subscription>> m_subscriptions;
};

#endif // DEMOHOST_H
