// SPDX-License-Identifier: MIT
#include "snibench.h"

#include "benchdesktop.h"

#include <QDBusArgument>
#include <QFile>
#include <QMenu>
#include <QSet>
#include <QTabBar>
#include <QTest>

#include <cstdio>

namespace {

// What a row does to the tray. The "Alerting" variants keep a second conference marked, so the
// overall alert state does not change while the measured entry does. AlertRepeat marks a
// conference that is already marked.
enum class Operation {
    FirstAlert,
    Idle,
    Add,
    AlertOn,
    AlertOnAlerting,
    AlertRepeat,
    Activation,
    ActivationAlerting,
    Close,
    BurstOne,
    BurstRoundRobin
};

} // namespace

// Lets the test data table store the enum in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(Operation)

SniBench::~SniBench() = default;

// The desktop side has to be up before the first tray, since freshTray asks it which item it read
// and tells it what to watch.
void SniBench::initTestCase()
{
    m_desktop = std::make_unique<BenchDesktop>();
    QVERIFY2(m_desktop->start(), qPrintable(m_desktop->error()));
    freshTray();
    std::printf("B4: icons %s\n",
                m_plugin->probe().iconsByName() ? "by name (the theme has them)" : "drawn");
}

// Replaces the plugin, its window and the watched item together. Pointers to the old tray or
// window are dangling afterwards, so callers fetch them again.
void SniBench::freshTray()
{
    // A plugin is initialised once: a new tray comes with a new instance.
    if (m_plugin) {
        // The old plugin is told that its window is gone while that window still exists; the
        // window itself is only destroyed further down, when m_trayWindow is reassigned.
        m_host.sendWindowDeleted();
        m_plugin->plugin()->release();
        m_plugin.reset();
    }
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(&m_host));
    QVERIFY(m_plugin->tray());
    QVERIFY2(m_plugin->tray()->contextMenu()->platformMenu(), "Qt took no D-Bus tray");

    // One window for the tray's life, grown from row to row: its item and
    // its connection stay the same.
    m_trayWindow = std::make_unique<ConferenceWindow>(ConferenceWindow::Layout::TabBarDirect,
                                                      ConferenceWindow::Page::Empty,
                                                      ConferenceWindow::TabChild::Marker);
    m_host.sendWindowCreated(m_trayWindow.get());
    // On a later call m_item still holds the previous tray's item, which is handed over along with
    // the question.
    m_item = BenchDesktop::itemRead(m_item);
    QVERIFY2(!m_item.isEmpty(), "the desktop side read no item");
    const QDBusMessage watched = callTrayHost(QStringLiteral("Watch"), { m_item });
    QVERIFY2(watched.type() == QDBusMessage::ReplyMessage, qPrintable(watched.errorMessage()));
    // Start-up messages are waited for and their counts read and dropped, so that they stay out of
    // the first row.
    settle();
    traffic();
}

// Taken down in reverse order of dependence: the plugin lets go of the window, then goes itself,
// then the window, and last the desktop its tray talks to.
void SniBench::cleanupTestCase()
{
    m_host.sendWindowDeleted();
    m_plugin.reset();
    m_trayWindow.reset();
    m_desktop.reset();
}

void SniBench::operation_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("conferences");

    // The first alert of a session, on a tray built for it: its icons drawn
    // for nothing yet.
    QTest::newRow("first-alert/C=10") << Operation::FirstAlert << 10;
    const std::pair<Operation, const char *> operations[] = {
        { Operation::Idle, "idle" },
        { Operation::Add, "add" },
        { Operation::AlertOn, "alert-on" },
        { Operation::AlertOnAlerting, "alert-on-alerting" },
        { Operation::AlertRepeat, "alert-repeat" },
        { Operation::Activation, "activation" },
        { Operation::ActivationAlerting, "activation-alerting" },
        { Operation::Close, "close" },
        { Operation::BurstOne, "burst-one" },
        { Operation::BurstRoundRobin, "burst-round-robin" },
    };
    // Growing C: the tray is built up once.
    for (const int conferences : { 10, 100, 1000 }) {
        for (const auto &[operation, name] : operations) {
            // For example "alert-on/C=100". The same tag is written to the traffic file by record,
            // which is what ties a row's traffic to its benchmark result.
            const QByteArray tag = QByteArray(name) + "/C=" + QByteArray::number(conferences);
            QTest::newRow(tag.constData()) << operation << conferences;
        }
    }
}

// Each row measures one operation and the desktop side's reactions to it
// (the instructions include one Sync round trip, the "idle" row), then puts
// the tray back as it was, outside the measurement.
void SniBench::operation()
{
    QFETCH(Operation, operation);
    QFETCH(int, conferences);

    // Has to come before the window and tray are fetched below, because it replaces both.
    if (operation == Operation::FirstAlert)
        freshTray();
    ConferenceWindow *window = trayWindow(conferences);
    QSystemTrayIcon *tray = m_plugin->tray();
    QCOMPARE(int(tray->contextMenu()->actions().size()), conferences);
    QCOMPARE(m_plugin->probe().alertCount(), 0);
    QTabBar *tabBar = window->tabBar();
    const QString lastName = tabBar->tabText(tabBar->count() - 1);
    // Marked in the "-alerting" rows, so that the tray icon shows the alert
    // icon throughout and only the entry changes.
    const QString firstName = tabBar->tabText(0);

    // The order matters: messages still on their way when the counts are read would be charged to
    // this row.
    settle();
    traffic();
    QVariantMap sent;
    switch (operation) {
    case Operation::Idle:
        QBENCHMARK_ONCE
        {
            settle();
        }
        sent = traffic();
        break;
    case Operation::Add: {
        const QString extra = QStringLiteral("extra@rooms.example.org");
        // The tab is added inside the measurement, so the tab bar's own work is included along
        // with the plugin's and the desktop side's.
        QBENCHMARK_ONCE
        {
            window->addConference(extra);
            settle();
        }
        // Read before the clean-up below, whose messages must not count.
        sent = traffic();
        QVERIFY(entryFor(tray, extra));
        // The event only closes the tray entry; the tab is still in the bar and is removed
        // separately.
        m_host.sendTabClosed(extra);
        window->removeLastConference();
        break;
    }
    // A mark set or cleared on the last conference, with the marks set
    // before it outside the measurement.
    case Operation::FirstAlert:
    case Operation::AlertOn:
        measureMark({}, true, lastName, &sent);
        break;
    case Operation::AlertOnAlerting:
        measureMark({ firstName }, true, lastName, &sent);
        break;
    // Two marks go down to one, so the tray keeps alerting while the last entry is cleared.
    case Operation::ActivationAlerting:
        measureMark({ firstName, lastName }, false, lastName, &sent);
        break;
    case Operation::AlertRepeat:
        measureMark({ lastName }, true, lastName, &sent);
        break;
    case Operation::Activation:
        measureMark({ lastName }, false, lastName, &sent);
        break;
    case Operation::Close: {
        // Prepared outside the measurement. The tab never leaves the bar here, only its entry
        // does, so replaying this event is enough to restore the tray.
        QChildEvent childAdded(QEvent::ChildAdded, window->lastTabChild());
        QBENCHMARK_ONCE
        {
            m_host.sendTabClosed(lastName);
            settle();
        }
        sent = traffic();
        QVERIFY(!entryFor(tray, lastName));
        // The watcher enters the last tab again, at the end where it was.
        QCoreApplication::sendEvent(tabBar, &childAdded);
        QVERIFY(entryFor(tray, lastName));
        break;
    }
    case Operation::BurstOne:
        QBENCHMARK_ONCE
        {
            for (int i = 0; i < burstAlerts; ++i)
                m_host.sendTabAlert(lastName);
            settle();
        }
        sent = traffic();
        QCOMPARE(m_plugin->probe().alertCount(), 1);
        m_host.sendTabActivated(lastName);
        break;
    case Operation::BurstRoundRobin:
        // Alerts go round the tabs in turn: with 10 conferences, alert 10 lands on tab 0 again.
        QBENCHMARK_ONCE
        {
            for (int i = 0; i < burstAlerts; ++i)
                m_host.sendTabAlert(tabBar->tabText(i % conferences));
            settle();
        }
        sent = traffic();
        // Each conference counts once however often it was alerted; with fewer alerts than
        // conferences only the first tabs are marked.
        QCOMPARE(m_plugin->probe().alertCount(), qMin(conferences, int(burstAlerts)));
        for (int index = 0; index < conferences; ++index)
            m_host.sendTabActivated(tabBar->tabText(index));
        break;
    }
    // The checks made directly in this function return on failure, so such a row leaves no traffic
    // line.
    record(QTest::currentDataTag(), sent);
    QCOMPARE(int(tray->contextMenu()->actions().size()), conferences);
    QCOMPARE(m_plugin->probe().alertCount(), 0);
}

// Sets up the earlier marks, measures one alert or activation of name, then clears whatever is
// still marked. The counts go to sent before the check, so clearing up does not affect them.
void SniBench::measureMark(const QStringList &markedBefore, bool alert, const QString &name,
                           QVariantMap *sent)
{
    for (const QString &marked : markedBefore)
        m_host.sendTabAlert(marked);
    settle();
    traffic();
    QBENCHMARK_ONCE
    {
        if (alert)
            m_host.sendTabAlert(name);
        else
            m_host.sendTabActivated(name);
        settle();
    }
    *sent = traffic();
    // Works out the expected marks as a set, so a repeated alert adds nothing. With first and last
    // marked and last activated, one mark is left, and only first needs clearing.
    QSet<QString> marked(markedBefore.begin(), markedBefore.end());
    if (alert)
        marked.insert(name);
    else
        marked.remove(name);
    QCOMPARE(m_plugin->probe().alertCount(), int(marked.size()));
    for (const QString &still : qAsConst(marked))
        m_host.sendTabActivated(still);
}

// Brings the one window to the wanted size instead of building another. From 10 to 100 it adds 90
// tabs; from 100 to 10 it closes 90 and adds none.
ConferenceWindow *SniBench::trayWindow(int conferences)
{
    ConferenceWindow *window = m_trayWindow.get();
    if (window->conferenceCount() == conferences)
        return window;
    // Building a large tray with a host that fetches the whole menu after
    // each entry is quadratic: the desktop side catches up once at the end.
    callTrayHost(QStringLiteral("SetReacting"), { false });
    while (window->conferenceCount() > conferences) {
        // The name has to be read from the last tab before that tab is removed.
        m_host.sendTabClosed(window->tabBar()->tabText(window->conferenceCount() - 1));
        window->removeLastConference();
    }
    window->addConferences(conferences - window->conferenceCount());
    callTrayHost(QStringLiteral("SetReacting"), { true });
    settle();
    traffic();
    return window;
}

// Returns once the desktop side has answered Sync. Inside a measured block this round trip is part
// of the result. A failure ends the process, since a QVERIFY here would return only from this
// helper and let the row go on.
void SniBench::settle()
{
    const QDBusMessage reply = callTrayHost(QStringLiteral("Sync"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        qFatal("B4: Sync failed: %s", qPrintable(reply.errorMessage()));
}

// Callers drop the result to discard earlier traffic and keep it after a measurement, so they rely
// on each read starting the counts afresh.
QVariantMap SniBench::traffic()
{
    const QDBusMessage reply = callTrayHost(QStringLiteral("Counts"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        qFatal("B4: Counts failed: %s", qPrintable(reply.errorMessage()));
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

QDBusMessage SniBench::callTrayHost(const QString &method, const QVariantList &arguments)
{
    return BenchDesktop::call(method, arguments);
}

// Appends one tab-separated line: tag, messages, bytes, and the kinds as a comma-separated list.
// Does nothing when the variable is unset or the file cannot be opened. A tag appears once for
// each time its row gets this far.
void SniBench::record(const QByteArray &tag, const QVariantMap &traffic)
{
    const QString path = qEnvironmentVariable("RAVLEN_BENCH_SNI_TRAFFIC");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    QStringList kinds;
    for (auto entry = traffic.cbegin(); entry != traffic.cend(); ++entry) {
        // Drops the five characters of the prefix: "kind:X" with value 3 becomes "X=3". The map
        // iterates in key order, so the kinds come out sorted.
        if (entry.key().startsWith(QLatin1String("kind:")))
            kinds.append(entry.key().mid(5) + QLatin1Char('=') + entry.value().toString());
    }
    // All four values go into a single arg call, so a percent sign in one of them is not taken for
    // a placeholder. A missing count leaves its field empty.
    const QString line =
        QStringLiteral("%1\t%2\t%3\t%4\n")
            .arg(QString::fromUtf8(tag), traffic.value(QStringLiteral("messages")).toString(),
                 traffic.value(QStringLiteral("bytes")).toString(), kinds.join(QLatin1Char(',')));
    file.write(line.toUtf8());
}
