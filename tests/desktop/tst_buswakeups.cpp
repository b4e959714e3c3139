// SPDX-License-Identifier: MIT
// Other programs' bus connections coming and going reach nothing of the
// messenger's: with the tray shown (a host registered, its item listed), 100
// unrelated connections connect and disconnect, some owning names, among
// them names in the namespaces the hosts' names are in, and the bus delivers
// none of that to the messenger's connections.
//
// What the bus delivers to a connection is what one of its match rules
// matches, and what is sent to it. The test reads the rules of every
// connection the plugin and Qt's tray use (the bus's debug interface,
// GetAllMatchRules) and has the bus apply them itself: dbus-monitor, made a
// monitor with those rules and the connections as destinations, is handed a
// copy of each message the bus routes to them.
//
// Runs through tests/desktop/desktop.sh on its bare desktop (an X server and
// a private session bus; the test is the tray host).

#include "dbusmonitor.h"
#include "snihost.h"
#include "testhost.h"
#include "within.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMap>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

const int unrelatedConnections = 100;

// Each connection's match rules, by its unique name.
QMap<QString, QStringList> allMatchRules()
{
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    const QDBusMessage call = QDBusMessage::createMethodCall(
        daemon, QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Debug.Stats"), QStringLiteral("GetAllMatchRules"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QMap<QString, QStringList> rules;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return rules;
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument >> rules;
    return rules;
}

} // namespace

class tst_buswakeups : public QObject
{
    Q_OBJECT

public:
    explicit tst_buswakeups(QString busAddress)
        : m_busAddress(std::move(busAddress))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unrelatedConnectionsReachNothing();

private:
    // Sends a signal to `destination` from a connection of its own, and
    // waits until `monitor` has seen it: its place in the monitor's
    // messages, or -1.
    int mark(DBusMonitor &monitor, const QString &destination, const QString &name);

    QString m_busAddress;
    QProcess m_watcher;
    std::unique_ptr<SniHost> m_sni;
};

void tst_buswakeups::initTestCase()
{
    m_sni = std::make_unique<SniHost>(m_busAddress);
    QVERIFY(m_sni->isConnected());
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_watcher.start(QStringLiteral(RAVLEN_SNWATCHER_PATH), QStringList());
    QVERIFY2(m_watcher.waitForStarted(), qPrintable(m_watcher.errorString()));
    QTRY_VERIFY(m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
    QVERIFY(!allMatchRules().isEmpty());
}

void tst_buswakeups::cleanupTestCase()
{
    m_watcher.terminate();
    m_watcher.waitForFinished();
}

void tst_buswakeups::unrelatedConnectionsReachNothing()
{
    TestHost host;
    PluginFixture plugin(PluginFixture::Loaded);
    QVERIFY2(plugin.error().isEmpty(), qPrintable(plugin.error()));
    QVERIFY(plugin.plugin()->init(&host));
    const std::unique_ptr<QTabWidget> window(
        newConferenceWindow({ QStringLiteral("alpha"), QStringLiteral("beta") }));
    host.sendWindowCreated(window.get());
    QTRY_VERIFY(!m_sni->itemsOf(QCoreApplication::applicationPid()).isEmpty());
    QTRY_VERIFY(plugin.probe().trayAvailable());

    // The plugin's connection (Qt's session bus one) and the item's.
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QString item = m_sni->itemsOf(QCoreApplication::applicationPid()).constFirst();
    const QString itemConnection =
        bus->serviceOwner(item.left(item.indexOf(QLatin1Char('/')))).value();
    const QStringList connections { QDBusConnection::sessionBus().baseService(), itemConnection };
    QVERIFY(!itemConnection.isEmpty());
    // Once the tray has settled: it knows the host's name, and asks about no
    // other names.
    const auto rulesOfTheTray = [&connections] {
        const QMap<QString, QStringList> all = allMatchRules();
        QStringList rules;
        for (const QString &connection : connections)
            rules += all.value(connection);
        return rules;
    };
    QTRY_VERIFY(!rulesOfTheTray().join(QLatin1Char('\n')).contains(QLatin1String("'org.kde'")));
    QStringList rules = rulesOfTheTray();
    std::printf("the tray's match rules:\n  %s\n", qPrintable(rules.join(QLatin1String("\n  "))));
    for (const QString &connection : connections)
        rules.append(QStringLiteral("destination='%1'").arg(connection));

    DBusMonitor monitor;
    QVERIFY(monitor.start(rules));
    const int before = mark(monitor, connections.constFirst(), QStringLiteral("Before"));
    QVERIFY(before >= 0);
    for (int i = 0; i < unrelatedConnections; ++i) {
        const QString name = QStringLiteral("unrelated-%1").arg(i);
        QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, name);
        QVERIFY(connection.isConnected());
        // Names of every kind: none, another program's, and names in the
        // namespaces of the hosts' names.
        static const char *const prefixes[] = { nullptr, "org.example.Unrelated",
                                                "org.kde.Unrelated", "org.freedesktop.Unrelated" };
        if (const char *prefix = prefixes[i % 4])
            QVERIFY(connection.registerService(QString::fromLatin1(prefix) + QString::number(i)));
        QDBusConnection::disconnectFromBus(name);
    }
    const int after = mark(monitor, connections.constFirst(), QStringLiteral("After"));
    QVERIFY(after >= 0);
    // Replies answer the tray's own calls (its read of the watcher once an
    // item has settled, which a slow machine may reach meanwhile), not other
    // programs' doings.
    QStringList delivered;
    for (const QString &message : monitor.messages().mid(before + 1, after - before - 1)) {
        if (!message.startsWith(QLatin1String("method return")) &&
            !message.startsWith(QLatin1String("error")))
            delivered.append(message);
    }
    std::printf("%d unrelated connections came and went: %d messages to the tray's connections\n",
                unrelatedConnections, int(delivered.size()));
    for (const QString &message : delivered)
        std::printf("  %s\n", qPrintable(message));
    QCOMPARE(delivered.size(), 0);
}

int tst_buswakeups::mark(DBusMonitor &monitor, const QString &destination, const QString &name)
{
    const QString connectionName = QStringLiteral("marker-") + name;
    QDBusConnection marker = QDBusConnection::connectToBus(m_busAddress, connectionName);
    const QDBusMessage signal = QDBusMessage::createTargetedSignal(
        destination, QStringLiteral("/Marker"), QStringLiteral("org.ravlen.Test"), name);
    const bool sent = marker.send(signal);
    const QString seen = QStringLiteral("member=") + name;
    int place = -1;
    // A reply to the tray may follow the marker at once: looked for
    // anywhere, the last of its name.
    if (sent) {
        within(10000, [&] {
            const QStringList messages = monitor.messages();
            for (place = int(messages.size()) - 1; place >= 0; --place) {
                if (messages.at(place).endsWith(seen))
                    return true;
            }
            return false;
        });
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return place;
}

int main(int argc, char *argv[])
{
    const QString busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (busAddress.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "tst_buswakeups: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tst_buswakeups test(busAddress);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buswakeups.moc"
