// SPDX-License-Identifier: MIT
// The plugin unloaded as the host unloads it (QPluginLoader::unload, the
// library unmapped) while its D-Bus calls to the StatusNotifierWatcher are
// unanswered and its signal subscriptions stand, then the watcher's replies
// and signals delivered: the host runs on.
//
// The watcher holds its replies by being stopped (SIGSTOP): the bus queues
// what is sent to it, and it answers in order once it runs again. The host
// follows the watcher's signals on the session bus itself, as a host with a
// tray icon of its own does, subscribed after the plugin: QtDBus then keeps
// one record per watched bus name, made from the first subscriber's strings,
// and compares each of the watcher's signals and owner changes against it.
// Anything of the library's left in QtDBus is read there, or when the held
// replies finish the plugin's pending calls.
//
// Runs through tests/desktop/desktop.sh on its bare desktop (an X server and
// a private session bus; the test is the tray host).

#include "dbusmonitor.h"
#include "snihost.h"
#include "testhost.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

QString watcherService()
{
    return QStringLiteral("org.kde.StatusNotifierWatcher");
}

QString watcherPath()
{
    return QStringLiteral("/StatusNotifierWatcher");
}

// The state letter of process `pid` (/proc/PID/stat): "T" once stopped.
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName < 0 ? QByteArray() : line.mid(afterName + 2, 1);
}

} // namespace

// The host's own follower of the watcher, on the session bus connection it
// shares with the plugin.
class WatcherFollower final : public QObject
{
    Q_OBJECT

public:
    WatcherFollower()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        for (const char *signal :
             { "StatusNotifierHostRegistered", "StatusNotifierItemRegistered" })
            bus.connect(watcherService(), watcherPath(), watcherService(),
                        QString::fromLatin1(signal), this, SLOT(heard()));
    }

    int signalsHeard() const { return m_heard; }

private slots:
    void heard() { ++m_heard; }

private:
    int m_heard = 0;
};

class tst_unloadinflight : public QObject
{
    Q_OBJECT

public:
    explicit tst_unloadinflight(QString busAddress)
        : m_busAddress(std::move(busAddress))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void unloadedWhileTheWatcherHoldsItsReplies_data();
    void unloadedWhileTheWatcherHoldsItsReplies();

private:
    void startWatcher();
    void stopWatcher();
    void holdReplies(bool hold);

    QString m_busAddress;
    QProcess m_watcher;
    std::unique_ptr<SniHost> m_sni;
};

void tst_unloadinflight::initTestCase()
{
    m_sni = std::make_unique<SniHost>(m_busAddress);
    QVERIFY(m_sni->isConnected());
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startWatcher();
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
    // Qt asks once per process, while the watcher answers.
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
}

void tst_unloadinflight::cleanupTestCase()
{
    stopWatcher();
}

void tst_unloadinflight::cleanup()
{
    holdReplies(false);
}

void tst_unloadinflight::unloadedWhileTheWatcherHoldsItsReplies_data()
{
    // What makes the tray ask the watcher once it no longer answers: the
    // conference window announced again (the icon shown before), or a host
    // gone (its name); and whether the host releases the plugin before it
    // unloads it. (Qt itself asks the watcher, blocking, when it builds a
    // tray icon and when it shows one: both are done before.)
    QTest::addColumn<bool>("iconShown");
    QTest::addColumn<bool>("released");
    QTest::newRow("a host gone, unloaded outright") << false << false;
    QTest::newRow("a host gone, released first") << false << true;
    QTest::newRow("the icon shown, unloaded outright") << true << false;
    QTest::newRow("the icon shown, released first") << true << true;
}

void tst_unloadinflight::unloadedWhileTheWatcherHoldsItsReplies()
{
    QFETCH(bool, iconShown);
    QFETCH(bool, released);

    const QString watcher =
        QDBusConnection::sessionBus().interface()->serviceOwner(watcherService()).value();
    QVERIFY(!watcher.isEmpty());
    auto host = std::make_unique<TestHost>();
    auto window = std::unique_ptr<QTabWidget>(newConferenceWindow({ QStringLiteral("alpha") }));
    auto plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(plugin->error().isEmpty(), qPrintable(plugin->error()));
    QVERIFY(plugin->plugin()->init(host.get()));
    if (iconShown) {
        host->sendWindowCreated(window.get());
        QTRY_VERIFY(!m_sni->itemsOf(QCoreApplication::applicationPid()).isEmpty());
    }
    // The tray has read the watcher.
    QTRY_VERIFY(plugin->probe().trayAvailable());

    // Every call the plugin's connection makes to the watcher from now on.
    DBusMonitor calls;
    const QString pluginConnection = QDBusConnection::sessionBus().baseService();
    QVERIFY(calls.start({ QStringLiteral("type='method_call',sender='%1',destination='%2'")
                              .arg(pluginConnection, watcherService()) }));
    holdReplies(true);
    if (iconShown) {
        // Announced again: the tray reads the watcher's list once the
        // registration has settled.
        host->sendWindowCreated(window.get());
        host->sendTabAlert(QStringLiteral("alpha"));
    } else {
        QVERIFY2(m_sni->unregisterAsHost(), qPrintable(m_sni->error()));
    }
    QTRY_VERIFY(!calls.messages().isEmpty());
    QVERIFY(plugin->tray()->contextMenu()->platformMenu());
    WatcherFollower follower;
    // The watcher's signals to come once it runs again: a host registering.
    QVERIFY2(m_sni->registerAsHost(QStringLiteral("second"), SniHost::HostName::Kde, false),
             qPrintable(m_sni->error()));
    std::printf("calls held for the watcher at unload:\n%s\n",
                qPrintable(calls.messages().join(QLatin1Char('\n'))));

    if (released)
        plugin->plugin()->release();
    QVERIFY(plugin->unload());
    QVERIFY2(!libraryIsMapped(), "the library stays mapped after unload");
    plugin.reset();

    // The held replies, then the watcher's signals; a call of ours after them
    // returns once QtDBus has handled what the watcher sent before it.
    holdReplies(false);
    QDBusMessage read = QDBusMessage::createMethodCall(
        watcherService(), watcherPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    read << watcherService() << QStringLiteral("IsStatusNotifierHostRegistered");
    QCOMPARE(QDBusConnection::sessionBus().call(read).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(follower.signalsHeard() > 0);

    // The watcher goes and comes back: QtDBus follows its owner.
    stopWatcher();
    startWatcher();
    // Asked after the owner changes: answered once QtDBus has had them.
    QVERIFY(!QDBusConnection::sessionBus()
                 .interface()
                 ->serviceOwner(watcherService())
                 .value()
                 .isEmpty());
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
    QVERIFY(m_sni->unregisterAsHost(QStringLiteral("second")));
    QCOMPARE(QDBusConnection::sessionBus().call(read).type(), QDBusMessage::ReplyMessage);
    // Nor anything of the plugin's in Qt's meta-type registry, from its life
    // on the D-Bus path.
    QVERIFY(!useRegisteredTypes().contains(QByteArray()));
}

void tst_unloadinflight::startWatcher()
{
    m_watcher.start(QStringLiteral(RAVLEN_SNWATCHER_PATH), QStringList());
    QVERIFY2(m_watcher.waitForStarted(), qPrintable(m_watcher.errorString()));
    QTRY_VERIFY(m_sni->hasBusName(watcherService()));
}

void tst_unloadinflight::stopWatcher()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.terminate();
        QVERIFY(m_watcher.waitForFinished());
    }
    QTRY_VERIFY(!m_sni->hasBusName(watcherService()));
    m_sni->unregisterAsHost();
}

void tst_unloadinflight::holdReplies(bool hold)
{
    const qint64 pid = m_watcher.processId();
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), hold ? SIGSTOP : SIGCONT);
    QTRY_COMPARE(processState(pid) == "T", hold);
}

int main(int argc, char *argv[])
{
    const QString busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (busAddress.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "tst_unloadinflight: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tst_unloadinflight test(busAddress);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unloadinflight.moc"
