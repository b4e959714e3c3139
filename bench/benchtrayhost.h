// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_BENCHTRAYHOST_H
#define RAVLEN_BENCH_BENCHTRAYHOST_H

#include "busmonitor.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <utility>

// B3's and B4's desktop side, in a process of its own so that none of its
// work is counted as the messenger's: a tray host that reads a new item whole
// as it registers (GetAll of its properties, then GetLayout of its menu),
// fetches the whole menu (GetLayout) on every LayoutUpdated, reads IconName
// and IconPixmap on every NewIcon and ToolTip on every NewToolTip, as desktop
// trays do, and a monitor counting what the messenger sends.
//
// The messenger drives it over D-Bus (interface org.ravlen.BenchTrayHost on
// /BenchTrayHost): ItemRead(pid, previous) answers with the item the process
// `pid` registered (other than `previous`) once it has been read, waiting for
// it if need be; Watch(item) counts the traffic of the tray's item (again for
// a new tray, whose item comes on a connection of its own); then after each
// operation Sync(), whose reply means every reaction to what the item sent
// before is done, and Counts(), which returns what the item's connection sent
// since the previous Counts(). Qt's tray sends on a connection of its own, so
// Sync() makes a round trip to the item itself: its reply comes after the
// item's earlier signals, whose deliveries are then run here before Sync()
// returns. The reactions are blocking calls, each done before the next
// delivery runs.
class BenchTrayHost final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ravlen.BenchTrayHost")

public:
    BenchTrayHost(QDBusConnection connection, QByteArray busAddress);
    ~BenchTrayHost() override = default;

    static QString interfaceName() { return QStringLiteral("org.ravlen.BenchTrayHost"); }
    static QString objectPath() { return QStringLiteral("/BenchTrayHost"); }

public slots:
    QString ItemRead(qlonglong pid, const QString &previous);
    void Watch(const QString &item);
    // While paused (as the messenger builds a large tray) the host ignores
    // the changes; resuming fetches the menu once.
    void SetReacting(bool reacting);
    void Sync();
    QVariantMap Counts();

private slots:
    void itemRegistered(const QString &item);
    void itemUnregistered(const QString &item);
    void layoutUpdated(const QDBusMessage &message);
    void newIcon(const QDBusMessage &message);
    void newToolTip(const QDBusMessage &message);

private:
    // A waiting ItemRead() call.
    struct ItemWait
    {
        QDBusMessage call;
        qlonglong pid = 0;
        QString previous;
    };

    void setItem(const QString &item);
    void answerWaits();
    void fetchLayout(const QString &service, const QString &path);
    void fetchItemProperty(const QString &service, const QString &path, const QString &name);

    Q_DISABLE_COPY(BenchTrayHost)

    QDBusConnection m_connection;
    QByteArray m_busAddress;
    // A monitor can watch once: each Watch() makes a new one.
    std::unique_ptr<BusMonitor> m_monitor;
    bool m_reacting = true;
    QString m_itemService;
    QString m_itemPath;
    QString m_menuService;
    QString m_menuPath;
    // The items read since they registered, with their processes, oldest
    // first; gone when they unregister.
    QList<std::pair<QString, qlonglong>> m_readItems;
    QList<ItemWait> m_itemWaits;
};

#endif // RAVLEN_BENCH_BENCHTRAYHOST_H
