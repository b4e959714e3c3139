// SPDX-License-Identifier: MIT
// What the tray does when the desktop's tray comes and goes, on the
// StatusNotifierItem path, against a StatusNotifierWatcher of our own that
// can also drop items as a tray host may, list them by unique name or late,
// and report a host whatever hosts there are (ravlen_snwatcher's options):
// the close rule follows Qt's answer and the hosts' bus names, a window the
// plugin hid comes back when the icon stays unseen past the grace (the tray
// gone, or the icon dropped for good) and stays hidden when the tray returns
// in time or the host takes the window over, and a dropped item registers
// again, a bounded number of times for each showing, backing off, and once
// more when a host registers after it.
//
// Runs through tests/desktop/desktop.sh on its bare desktop (an X server and
// a private session bus, no tray host: the test is the tray host), and
// windowComesBackWithoutTray under openbox, whose focus it checks; each
// function a CTest test of its own. The real hosts' side of the same
// behaviour is the matrix's (tst_desktopmatrix).

#include "snihost.h"
#include "testhost.h"
#include "within.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <utility>

namespace {

// The test's host registration, and a second host's.
const QString firstHost = QStringLiteral("test");
const QString secondHost = QStringLiteral("second");
// Cinnamon's applet's status icon monitor.
const QString cinnamonMonitor = QStringLiteral("cinnamon_0");

// Mirrors rvtraypresence: the settle time, and how many times a dropped item
// registers again.
const int settleMs = 1000;
const int maxRegistrations = 5;

// Qt's timers fire no earlier than 5% before their time (Qt::CoarseTimer, as
// the back-off's are).
qint64 atTheEarliest(qint64 ms)
{
    return ms * 95 / 100;
}

} // namespace

class tst_traypresence : public QObject
{
    Q_OBJECT

public:
    explicit tst_traypresence(QString busAddress)
        : m_busAddress(std::move(busAddress))
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeFollowsTheTray_data();
    void closeFollowsTheTray();
    void windowComesBackWithoutTray_data();
    void windowComesBackWithoutTray();
    void trayBackWithinGrace_data();
    void trayBackWithinGrace();
    void closedWithoutTrayStaysClosed_data();
    void closedWithoutTrayStaysClosed();
    void droppedItemRegistersAgain_data();
    void droppedItemRegistersAgain();
    void registrationsAreBounded();
    void hostJoinRegistersAgain_data();
    void hostJoinRegistersAgain();
    void watcherThatReportsAHost_data();
    void watcherThatReportsAHost();

private:
    // The watcher, with ravlen_snwatcher's arguments, and the test's host
    // registered with it unless told otherwise; run as `program` (a link of
    // that name: the kernel names a process after the file it was started
    // from, and the plugin knows a watcher by its program).
    void startWatcher(const QStringList &arguments = {}, bool withHost = true,
                      const QString &program = QString());
    void stopWatcher();
    // Releases the plugin and loads it again: the tray then starts from what
    // the bus has now.
    void reloadPlugin();
    // Announces the window with two tabs and waits for the tray's item.
    QString announceWindow();
    // The registrations the watcher announced so far.
    int registrations() const { return int(m_sni->itemsRegistered().size()); }
    bool itemListed() const
    {
        return !m_sni->itemsOf(QCoreApplication::applicationPid()).isEmpty();
    }
    PluginProbe probe() const { return m_plugin->probe(); }
    // Shows the window, hides it as the user does with the tray there (a
    // close or a double click on the icon: it only hides), and puts another
    // window of ours in front.
    void hideByClose();
    // Shows the window in front, hides it by a double click on the icon, and
    // puts another window of ours in front.
    void hideByDoubleClick(const QString &item);
    void cover();

    QString m_busAddress;
    QProcess m_watcher;
    QStringList m_watcherArguments;
    QString m_watcherProgram;
    QTemporaryDir m_programs;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<PluginFixture> m_plugin;
    std::unique_ptr<QTabWidget> m_window;
    std::unique_ptr<QWidget> m_cover;
    // The host messenger's own tray icon, made before any of the plugin's,
    // shown where a test says.
    QMenu m_hostsMenu;
    std::unique_ptr<QSystemTrayIcon> m_hostsOwnIcon;
};

void tst_traypresence::initTestCase()
{
    m_sni = std::make_unique<SniHost>(m_busAddress);
    QVERIFY(m_sni->isConnected());
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Qt asks once per process whether a tray host is there, when the first
    // tray icon is built: the host registers before the plugin is loaded.
    startWatcher();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkGreen);
    m_hostsOwnIcon = std::make_unique<QSystemTrayIcon>(QIcon(pixmap));
    m_hostsOwnIcon->setContextMenu(&m_hostsMenu);
}

void tst_traypresence::init()
{
    m_host = std::make_unique<TestHost>();
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(m_host.get()));
    QVERIFY(m_plugin->tray());
    // Qt's own D-Bus tray: the path this test is about.
    QVERIFY(m_plugin->tray()->contextMenu()->platformMenu());

    m_window = std::make_unique<QTabWidget>();
    m_window->setTabsClosable(true);
    m_window->resize(320, 200);
}

void tst_traypresence::cleanup()
{
    m_cover.reset();
    m_hostsOwnIcon->hide();
    if (m_plugin && m_plugin->plugin())
        m_plugin->plugin()->release();
    m_window.reset();
    m_plugin.reset();
    m_host.reset();
    m_sni->unregisterAsMonitor(cinnamonMonitor);
    if (m_watcher.state() == QProcess::NotRunning || !m_watcherArguments.isEmpty() ||
        !m_watcherProgram.isEmpty() ||
        !m_sni->watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool()) {
        stopWatcher();
        startWatcher();
    }
    QTRY_VERIFY(m_sni->registeredItems().isEmpty());
}

void tst_traypresence::closeFollowsTheTray_data()
{
    // What the desktop offers when the user closes the window, and whether
    // the close only hides it.
    QTest::addColumn<QString>("tray");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a host registered") << "host" << true;
    QTest::newRow("every host gone, the watcher stays") << "no host" << false;
    QTest::newRow("every host gone, the watcher still reports one") << "stale host" << false;
    // Hosts there before the tray was built, which it learns from the bus.
    QTest::newRow("a host named in freedesktop.org's form gone, the watcher still reports one")
        << "freedesktop host gone" << false;
    QTest::newRow("one of two hosts gone, the watcher still reports one")
        << "one of two gone" << true;
    QTest::newRow("no watcher") << "no watcher" << false;
    QTest::newRow("the watcher back, with a host") << "watcher back" << true;
    QTest::newRow("the tray released") << "released" << false;
    QTest::newRow("no tab left") << "no tab" << false;
}

void tst_traypresence::closeFollowsTheTray()
{
    QFETCH(QString, tray);
    QFETCH(bool, kept);

    const bool freedesktopHost = tray == QLatin1String("freedesktop host gone");
    if (tray == QLatin1String("stale host")) {
        stopWatcher();
        startWatcher({ QStringLiteral("--always-hosted") });
    } else if (freedesktopHost || tray == QLatin1String("one of two gone")) {
        stopWatcher();
        startWatcher({ QStringLiteral("--always-hosted") }, false);
        if (freedesktopHost) {
            QVERIFY2(m_sni->registerAsHost(firstHost, SniHost::HostName::Freedesktop),
                     qPrintable(m_sni->error()));
        } else {
            for (const QString &host : { firstHost, secondHost })
                QVERIFY2(m_sni->registerAsHost(host), qPrintable(m_sni->error()));
        }
        reloadPlugin();
    }
    QVERIFY(!announceWindow().isEmpty());
    if (tray == QLatin1String("no host")) {
        QVERIFY2(m_sni->unregisterAsHost(firstHost), qPrintable(m_sni->error()));
    } else if (tray == QLatin1String("stale host")) {
        QVERIFY2(m_sni->unregisterAsHost(firstHost), qPrintable(m_sni->error()));
        // Qt takes the watcher at its word; the tray goes by the hosts' names.
        QTRY_VERIFY(!probe().trayAvailable());
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    } else if (freedesktopHost) {
        QVERIFY2(m_sni->unregisterAsHost(firstHost, SniHost::HostName::Freedesktop),
                 qPrintable(m_sni->error()));
        QTRY_VERIFY(!probe().trayAvailable());
    } else if (tray == QLatin1String("one of two gone")) {
        QVERIFY2(m_sni->unregisterAsHost(firstHost), qPrintable(m_sni->error()));
        // Nothing to wait for but the bus's news of the name, which changes
        // nothing.
        QTest::qWait(1000);
    } else if (tray == QLatin1String("no watcher")) {
        stopWatcher();
    } else if (tray == QLatin1String("watcher back")) {
        stopWatcher();
        QTRY_VERIFY(!probe().trayAvailable());
        startWatcher();
    } else if (tray == QLatin1String("released")) {
        m_plugin->plugin()->release();
    } else if (tray == QLatin1String("no tab")) {
        while (m_window->count() > 0) {
            const QString name = m_window->tabText(0);
            delete m_window->widget(0);
            m_host->sendTabClosed(name);
        }
    }
    // The tray's answer is Qt's, once the watcher's news has arrived, where
    // the watcher follows its hosts.
    if (m_plugin->tray() && !m_watcherArguments.contains(QStringLiteral("--always-hosted")))
        QTRY_COMPARE(probe().trayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
    const int tabs = m_window->count();

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->close(), !kept);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->count(), tabs);
}

void tst_traypresence::windowComesBackWithoutTray_data()
{
    QTest::addColumn<bool>("watcherQuits");
    QTest::addColumn<QStringList>("watcherArguments");
    // Closed, or hidden by a double click on the icon.
    QTest::addColumn<bool>("closed");
    QTest::newRow("the watcher quits") << true << QStringList() << true;
    QTest::newRow("every host quits, the watcher stays, hidden by a double click")
        << false << QStringList() << false;
    // Plasma's shell quits, kded stays.
    QTest::newRow("every host quits, the watcher still reports one")
        << false << QStringList { QStringLiteral("--always-hosted") } << true;
}

void tst_traypresence::windowComesBackWithoutTray()
{
    QFETCH(bool, watcherQuits);
    QFETCH(QStringList, watcherArguments);
    QFETCH(bool, closed);

    if (!watcherArguments.isEmpty()) {
        stopWatcher();
        startWatcher(watcherArguments);
    }
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    if (closed)
        hideByClose();
    else
        hideByDoubleClick(item);
    QElapsedTimer away;
    away.start();
    if (watcherQuits)
        stopWatcher();
    else
        QVERIFY2(m_sni->unregisterAsHost(firstHost), qPrintable(m_sni->error()));

    QVERIFY2(within(PluginProbe::trayGraceMs() + 15000, [this] { return m_window->isVisible(); }),
             "the window stayed hidden with no tray");
    const qint64 hiddenFor = away.elapsed();
    QVERIFY2(hiddenFor >= PluginProbe::trayGraceMs(),
             qPrintable(QStringLiteral("shown again after %1 ms").arg(hiddenFor)));
    std::printf("shown again %lld ms after the tray went (grace %d ms)\n",
                static_cast<long long>(hiddenFor), PluginProbe::trayGraceMs());
    // Without taking the focus from the other window: the window manager
    // would have handed it over as it mapped the window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::qWait(500);
    QVERIFY(m_cover->isActiveWindow());
    QVERIFY(!m_window->isActiveWindow());
    QCOMPARE(m_window->count(), 2);

    // With no tray, the next close is the host's.
    QVERIFY(m_window->close());
}

void tst_traypresence::trayBackWithinGrace_data()
{
    // Whether the tray goes once more, within the grace of its first going.
    QTest::addColumn<bool>("goesAgain");
    QTest::newRow("back") << false;
    QTest::newRow("back, then gone again") << true;
}

void tst_traypresence::trayBackWithinGrace()
{
    QFETCH(bool, goesAgain);

    QVERIFY(!announceWindow().isEmpty());
    hideByClose();
    QElapsedTimer away;
    away.start();
    stopWatcher();
    QTRY_VERIFY(!probe().trayAvailable());
    // A panel's restart.
    QTest::qWait(2000);
    startWatcher();
    // Qt registers the icon with the new watcher.
    QTRY_VERIFY(itemListed());
    QTRY_VERIFY(probe().trayAvailable());

    if (goesAgain) {
        // Gone again before the first grace would have ended: a grace of its
        // own, in full.
        QVERIFY2(away.elapsed() < PluginProbe::trayGraceMs() / 2,
                 "the tray took too long to come back");
        QTest::qWait(int(PluginProbe::trayGraceMs() / 2 - away.elapsed()));
        QElapsedTimer awayAgain;
        awayAgain.start();
        stopWatcher();
        QVERIFY2(
            within(PluginProbe::trayGraceMs() + 15000, [this] { return m_window->isVisible(); }),
            "the window stayed hidden with no tray");
        QVERIFY2(awayAgain.elapsed() >= PluginProbe::trayGraceMs(),
                 qPrintable(QStringLiteral("shown again %1 ms after the tray went again")
                                .arg(awayAgain.elapsed())));
        return;
    }
    QVERIFY(!within(int(PluginProbe::trayGraceMs() - away.elapsed()) + 3000,
                    [this] { return m_window->isVisible(); }));
    QVERIFY(itemListed());
    // The icon brings it back: two activations are a double click.
    const QString item = m_sni->itemsOf(QCoreApplication::applicationPid()).value(0);
    QVERIFY2(m_sni->activate(item, 2), qPrintable(m_sni->error()));
    QTRY_VERIFY(m_window->isVisible());
}

// A window the plugin held hidden that the host then closes itself, with no
// tray to keep it, or shows and hides again itself: the host's, no longer the
// plugin's to bring back, not shown again after the grace.
void tst_traypresence::closedWithoutTrayStaysClosed_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed by the host") << true;
    QTest::newRow("shown and hidden again by the host") << false;
}

void tst_traypresence::closedWithoutTrayStaysClosed()
{
    QFETCH(bool, closed);

    QVERIFY(!announceWindow().isEmpty());
    hideByClose();
    QElapsedTimer away;
    away.start();
    stopWatcher();
    QTRY_VERIFY(!probe().trayAvailable());
    if (closed) {
        QVERIFY(m_window->close());
    } else {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->hide();
    }

    QVERIFY(!within(int(PluginProbe::trayGraceMs() - away.elapsed()) + 3000,
                    [this] { return m_window->isVisible(); }));
}

void tst_traypresence::droppedItemRegistersAgain_data()
{
    // How the watcher drops items and lists the ones it keeps; whether the
    // host messenger shows a tray icon of its own, which the watcher drops
    // first; and how many registrations the watcher then receives.
    QTest::addColumn<QStringList>("watcherArguments");
    QTest::addColumn<bool>("hostsOwnIcon");
    QTest::addColumn<int>("expected");
    const QStringList drop { QStringLiteral("--drop") };
    const QStringList once = drop + QStringList { QStringLiteral("1") };
    QTest::newRow("dropped at once") << once << false << 2;
    QTest::newRow("dropped once settled")
        << once + QStringList { QStringLiteral("--drop-delay"), QString::number(3 * settleMs) }
        << false << 2;
    // GNOME Shell's extension lists an item by its owner's unique name.
    QTest::newRow("dropped at once, listed by unique name")
        << once + QStringList { QStringLiteral("--unique-names") } << false << 2;
    // Listed past the settle, not dropped: the registration was on its way.
    QTest::newRow("listed late by a busy watcher")
        << QStringList { QStringLiteral("--list-delay"), QString::number(settleMs * 13 / 10) }
        << false << 1;
    // The host's icon is dropped and stays so; the tray's own registers again.
    QTest::newRow("dropped at once, beside the host's own icon")
        << drop + QStringList { QStringLiteral("2") } << true << 3;
}

void tst_traypresence::droppedItemRegistersAgain()
{
    QFETCH(QStringList, watcherArguments);
    QFETCH(bool, hostsOwnIcon);
    QFETCH(int, expected);

    stopWatcher();
    startWatcher(watcherArguments);
    const int before = registrations();
    if (hostsOwnIcon) {
        const int unregisteredBefore = int(m_sni->itemsUnregistered().size());
        m_hostsOwnIcon->show();
        QTRY_COMPARE(int(m_sni->itemsUnregistered().size()) - unregisteredBefore, 1);
    }
    m_host->sendWindowCreated(m_window.get());

    // Registered, dropped, registered again.
    QVERIFY2(within(15000, [&] { return registrations() - before == expected && itemListed(); }),
             qPrintable(QStringLiteral("%1 registrations").arg(registrations() - before)));
    // And no more once it is listed.
    QTest::qWait(4 * settleMs);
    QCOMPARE(registrations() - before, expected);
    QVERIFY(itemListed());
}

void tst_traypresence::registrationsAreBounded()
{
    // Each registration is dropped a while after it was listed.
    const int dropDelayMs = 2 * settleMs;
    stopWatcher();
    startWatcher({ QStringLiteral("--drop"), QStringLiteral("1000"), QStringLiteral("--drop-delay"),
                   QString::number(dropDelayMs) });
    const int before = registrations();
    // Closed while the icon is seen, before its first drop: it only hides.
    QVERIFY(!announceWindow().isEmpty());
    hideByClose();

    // The first registration, then maxRegistrations more, each backing off
    // further. The back-offs sum to settle * (2^max - 1), each after the
    // drop and a settle of its own.
    const int expected = 1 + maxRegistrations;
    const int allIn = settleMs * ((1 << maxRegistrations) + maxRegistrations) +
        dropDelayMs * maxRegistrations + 20000;
    QVERIFY2(within(allIn, [&] { return registrations() - before >= expected; }),
             qPrintable(QStringLiteral("%1 registrations").arg(registrations() - before)));
    const QList<qint64> arrivals = m_sni->itemsRegisteredAt().mid(before);
    for (int attempt = 1; attempt < expected; ++attempt) {
        const qint64 gap = arrivals.at(attempt) - arrivals.at(attempt - 1);
        std::printf("registration %d: %lld ms after the one before\n", attempt + 1,
                    static_cast<long long>(gap));
        QVERIFY2(gap >= atTheEarliest(qint64(settleMs) << (attempt - 1)),
                 qPrintable(QStringLiteral("registration %1 came %2 ms after the one before")
                                .arg(attempt + 1)
                                .arg(gap)));
    }
    // None after the last: the next back-off would be twice the last one.
    // The host dropped the icon for good: the window comes back, past the
    // grace.
    QTest::qWait(dropDelayMs + settleMs + (settleMs << maxRegistrations) + 2000);
    QCOMPARE(registrations() - before, expected);
    QVERIFY2(m_window->isVisible(), "the icon dropped for good, the window stayed hidden");

    // Closed now, with the tray there and the icon gone for good: hidden, and
    // back after the grace.
    QElapsedTimer away;
    away.start();
    QVERIFY(!m_window->close());
    QVERIFY2(within(PluginProbe::trayGraceMs() + 15000, [this] { return m_window->isVisible(); }),
             "closed with the icon dropped for good, the window stayed hidden");
    QVERIFY(away.elapsed() >= PluginProbe::trayGraceMs());

    // The window anew: the icon's new showing registers again as often.
    const int beforeAgain = registrations();
    m_host->sendWindowDeleted();
    QTRY_VERIFY(!itemListed());
    m_host->sendWindowCreated(m_window.get());
    QVERIFY2(within(settleMs * 3 + 10000, [&] { return registrations() - beforeAgain >= 2; }),
             "the window shown anew, the dropped icon did not register again");
}

void tst_traypresence::hostJoinRegistersAgain_data()
{
    // Whether the watcher had a host when the item was announced, and how
    // many registrations a host registering then makes.
    QTest::addColumn<bool>("hostFirst");
    QTest::addColumn<int>("again");
    QTest::newRow("the item announced before any host") << false << 1;
    QTest::newRow("a second host") << true << 0;
}

void tst_traypresence::hostJoinRegistersAgain()
{
    QFETCH(bool, hostFirst);
    QFETCH(int, again);

    if (!hostFirst) {
        stopWatcher();
        startWatcher({}, false);
    }
    QVERIFY(!announceWindow().isEmpty());
    QTest::qWait(2 * settleMs);
    const int before = registrations();
    const int unregisteredBefore = int(m_sni->itemsUnregistered().size());

    // A host that registers after the item was announced with no host there
    // may have read the list before the item was on it: the item goes and
    // registers again, once.
    const QString host = hostFirst ? secondHost : firstHost;
    QVERIFY2(m_sni->registerAsHost(host), qPrintable(m_sni->error()));
    if (again > 0) {
        QVERIFY2(within(settleMs + 10000, [&] { return registrations() - before == again; }),
                 "no registration after the host joined");
    }
    QTest::qWait(4 * settleMs);
    QCOMPARE(registrations() - before, again);
    QCOMPARE(int(m_sni->itemsUnregistered().size()) - unregisteredBefore, again);
    QVERIFY(itemListed());

    // Once only: another host joining later registers nothing.
    if (!hostFirst) {
        QVERIFY2(m_sni->registerAsHost(secondHost), qPrintable(m_sni->error()));
        QTest::qWait(4 * settleMs);
        QCOMPARE(registrations() - before, again);
    }
    QVERIFY2(m_sni->unregisterAsHost(secondHost), qPrintable(m_sni->error()));
}

// A watcher that reports a host for as long as it runs (--always-hosted),
// as kded's and xapp-sn-watcher do and GNOME Shell's extension and Xfce's
// panel, each its own watcher's host, do too; what shows a host on the bus
// from the messenger's start; and whether the plugin believes the watcher.
// Believed, a close only hides the window and it comes back after the grace
// once the host has gone; not believed, a close closes it, and a window a
// double click on the icon hid comes back after the grace.
void tst_traypresence::watcherThatReportsAHost_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("hostShown");
    QTest::addColumn<bool>("believed");
    QTest::newRow("kded, no host from the start") << "kded5"
                                                  << "nothing" << false;
    QTest::newRow("kded, Plasma's shell") << "kded5"
                                          << "host name" << true;
    QTest::newRow("xapp-sn-watcher, no monitor from the start") << "xapp-sn-watcher"
                                                                << "nothing" << false;
    QTest::newRow("xapp-sn-watcher, Cinnamon's applet") << "xapp-sn-watcher"
                                                        << "monitor" << true;
    QTest::newRow("GNOME Shell's extension") << "gnome-shell"
                                             << "nothing" << true;
    QTest::newRow("Xfce's panel") << "xfce4-panel"
                                  << "nothing" << true;
}

void tst_traypresence::watcherThatReportsAHost()
{
    QFETCH(QString, program);
    QFETCH(QString, hostShown);
    QFETCH(bool, believed);

    stopWatcher();
    startWatcher({ QStringLiteral("--always-hosted") }, hostShown == QLatin1String("host name"),
                 program);
    if (hostShown == QLatin1String("monitor"))
        QVERIFY2(m_sni->registerAsMonitor(cinnamonMonitor), qPrintable(m_sni->error()));
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    // Qt takes the watcher at its word.
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    QTRY_COMPARE(probe().trayAvailable(), believed);

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->close(), !believed);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_window->count(), 2);
    QElapsedTimer away;
    if (believed) {
        cover();
        // The host goes; the watcher stays, and still reports one (GNOME
        // Shell's and Xfce's watchers go with their hosts).
        away.start();
        if (hostShown == QLatin1String("host name"))
            QVERIFY2(m_sni->unregisterAsHost(firstHost), qPrintable(m_sni->error()));
        else if (hostShown == QLatin1String("monitor"))
            QVERIFY2(m_sni->unregisterAsMonitor(cinnamonMonitor), qPrintable(m_sni->error()));
        else
            stopWatcher();
    } else {
        // Hidden with no tray: the grace starts with the double click.
        away.start();
        hideByDoubleClick(item);
    }

    QVERIFY2(within(PluginProbe::trayGraceMs() + 15000, [this] { return m_window->isVisible(); }),
             "the window stayed hidden with no tray");
    const qint64 hiddenFor = away.elapsed();
    QVERIFY2(hiddenFor >= PluginProbe::trayGraceMs(),
             qPrintable(QStringLiteral("shown again after %1 ms").arg(hiddenFor)));
    QVERIFY(m_cover->isActiveWindow());
    QVERIFY(!probe().trayAvailable());
    QVERIFY(m_window->close());
}

void tst_traypresence::startWatcher(const QStringList &arguments, bool withHost,
                                    const QString &program)
{
    QString path = QStringLiteral(RAVLEN_SNWATCHER_PATH);
    if (!program.isEmpty()) {
        QVERIFY(m_programs.isValid());
        const QString link = m_programs.filePath(program);
        QVERIFY(QFile::exists(link) || QFile::link(path, link));
        path = link;
    }
    m_watcher.start(path, arguments);
    QVERIFY2(m_watcher.waitForStarted(), qPrintable(m_watcher.errorString()));
    QTRY_VERIFY(m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    m_watcherArguments = arguments;
    m_watcherProgram = program;
    if (withHost)
        QVERIFY2(m_sni->registerAsHost(firstHost), qPrintable(m_sni->error()));
}

void tst_traypresence::stopWatcher()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.terminate();
        QVERIFY(m_watcher.waitForFinished());
    }
    QTRY_VERIFY(!m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    // The hosts' names go with their tray.
    for (const QString &host : { firstHost, secondHost })
        m_sni->unregisterAsHost(host);
    m_watcherArguments.clear();
    m_watcherProgram.clear();
}

void tst_traypresence::reloadPlugin()
{
    m_plugin->plugin()->release();
    m_plugin.reset();
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(m_host.get()));
    QVERIFY(m_plugin->tray());
}

QString tst_traypresence::announceWindow()
{
    m_host->sendWindowCreated(m_window.get());
    for (const char *name : { "alpha", "beta" })
        m_window->addTab(new QWidget, QString::fromLatin1(name));
    // Listed by the watcher, and so in the tray's own reading of the list: a
    // window hidden before then would start its grace at once.
    within(5000, [this] { return itemListed() && probe().itemListed(); });
    return m_sni->itemsOf(QCoreApplication::applicationPid()).value(0);
}

void tst_traypresence::hideByClose()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(probe().trayAvailable());
    QVERIFY(!m_window->close());
    QVERIFY(!m_window->isVisible());
    cover();
}

void tst_traypresence::hideByDoubleClick(const QString &item)
{
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY2(m_sni->activate(item, 2), qPrintable(m_sni->error()));
    QTRY_VERIFY(!m_window->isVisible());
    cover();
}

void tst_traypresence::cover()
{
    m_cover = std::make_unique<QWidget>();
    m_cover->resize(200, 100);
    m_cover->show();
    m_cover->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_cover.get()));
}

int main(int argc, char *argv[])
{
    const QString busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (busAddress.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "tst_traypresence: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    // Line by line, between the output of the programs the test starts.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tst_traypresence test(busAddress);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traypresence.moc"
