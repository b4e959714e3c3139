// SPDX-License-Identifier: MIT
#include "ravlenbench.h"

#include "searchingfilter.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

Q_DECLARE_METATYPE(ConferenceWindow::Layout)

namespace {

enum class Filter { None, Watcher, Searching };
enum class Operation { Add, AlertOn, AlertOff, Remove, MenuChoice, TabSwitch, AlertBurst };

} // namespace

Q_DECLARE_METATYPE(Filter)
Q_DECLARE_METATYPE(Operation)

void RavlenBench::initTestCase()
{
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(&m_host));
    QVERIFY(m_plugin->tray());
}

void RavlenBench::cleanupTestCase()
{
    m_host.sendWindowDeleted();
    m_plugin.reset();
    m_chatWindows.clear();
    m_trayWindow.reset();
}

ConferenceWindow *RavlenBench::chatWindow(ConferenceWindow::Layout layout, int tabs)
{
    std::unique_ptr<ConferenceWindow> &window = m_chatWindows[{ layout, tabs }];
    if (!window) {
        // Built unwatched: its tabs must not enter the tray's menu.
        window = std::make_unique<ConferenceWindow>(layout, ConferenceWindow::Page::ChatView);
        window->addConferences(tabs);
        window->show();
    }
    return window.get();
}

// One window of `conferences` tabs, each with its entry in the tray. The
// entries of the previous one are closed first, so the tray holds exactly
// this window's conferences.
ConferenceWindow *RavlenBench::trayWindow(int conferences)
{
    if (m_trayWindow && m_trayWindow->conferenceCount() == conferences)
        return m_trayWindow.get();
    if (m_trayWindow) {
        for (int index = m_trayWindow->conferenceCount() - 1; index >= 0; --index)
            m_host.sendTabClosed(m_trayWindow->tabBar()->tabText(index));
    }
    m_host.sendWindowDeleted();
    m_trayWindow = std::make_unique<ConferenceWindow>(ConferenceWindow::Layout::TabBarDirect,
                                                      ConferenceWindow::Page::Empty,
                                                      ConferenceWindow::TabChild::Marker);
    m_host.sendWindowCreated(m_trayWindow.get());
    // Shown after the tabs are in: a visible tab bar lays out all its tabs
    // again for each tab added.
    m_trayWindow->addConferences(conferences);
    m_trayWindow->show();
    return m_trayWindow.get();
}

void RavlenBench::watcherEvent_data()
{
    QTest::addColumn<ConferenceWindow::Layout>("layout");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("mouseMove");
    QTest::addColumn<bool>("toTabBar");
    QTest::addColumn<Filter>("filter");

    const std::pair<ConferenceWindow::Layout, const char *> layouts[] = {
        { ConferenceWindow::Layout::TabBarDirect, "direct" },
        { ConferenceWindow::Layout::TabBarNested, "nested" },
    };
    const std::pair<Filter, const char *> filters[] = {
        { Filter::None, "none" },
        { Filter::Watcher, "watcher" },
        { Filter::Searching, "search" },
    };
    for (const auto &[layout, layoutName] : layouts) {
        for (const int tabs : { 1, 10, 100 }) {
            for (const bool mouseMove : { false, true }) {
                for (const bool toTabBar : { true, false }) {
                    for (const auto &[filter, filterName] : filters) {
                        const QByteArray tag = QByteArray(layoutName) +
                            "/T=" + QByteArray::number(tabs) +
                            (mouseMove ? "/mousemove" : "/user") +
                            (toTabBar ? "/tabbar/" : "/window/") + filterName;
                        QTest::newRow(tag.constData())
                            << layout << tabs << mouseMove << toTabBar << filter;
                    }
                }
            }
        }
    }
}

void RavlenBench::watcherEvent()
{
    QFETCH(ConferenceWindow::Layout, layout);
    QFETCH(int, tabs);
    QFETCH(bool, mouseMove);
    QFETCH(bool, toTabBar);
    QFETCH(Filter, filter);

    ConferenceWindow *window = chatWindow(layout, tabs);
    // Only the row's filter may sit on the window: the plugin watches this
    // window for the watcher rows and no window otherwise.
    m_host.sendWindowDeleted();
    std::unique_ptr<SearchingFilter> searching;
    if (filter == Filter::Watcher)
        m_host.sendWindowCreated(window);
    else if (filter == Filter::Searching)
        searching = std::make_unique<SearchingFilter>(window);
    QCOMPARE(m_plugin->heldWindow(), filter == Filter::Watcher ? window : nullptr);

    QObject *target = toTabBar ? static_cast<QObject *>(window->tabBar()) : window;
    QEvent user(QEvent::User);
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), QPointF(4, 4), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QEvent *event = mouseMove ? static_cast<QEvent *>(&move) : &user;
    QBENCHMARK
    {
        for (int i = 0; i < eventsPerIteration; ++i)
            QCoreApplication::sendEvent(target, event);
    }
    if (searching)
        QCOMPARE(searching->rulesMatched(), 0);
    m_host.sendWindowDeleted();
}

void RavlenBench::trayOperation_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("conferences");

    const std::pair<Operation, const char *> operations[] = {
        { Operation::Add, "add" },
        { Operation::AlertOn, "alert-on" },
        { Operation::AlertOff, "alert-off" },
        { Operation::Remove, "remove" },
        { Operation::MenuChoice, "menu-choice" },
        { Operation::TabSwitch, "tab-switch" },
        { Operation::AlertBurst, "alert-burst" },
    };
    for (const int conferences : { 10, 100, 1000 }) {
        for (const auto &[operation, name] : operations) {
            const QByteArray tag = QByteArray(name) + "/C=" + QByteArray::number(conferences);
            QTest::newRow(tag.constData()) << operation << conferences;
        }
    }
}

// Each row measures one operation (QBENCHMARK_ONCE) on a tray of C
// conferences and puts the tray back as it found it, outside the measurement.
// Under -callgrind QtTest runs the whole function once as a warm-up first.
void RavlenBench::trayOperation()
{
    QFETCH(Operation, operation);
    QFETCH(int, conferences);

    ConferenceWindow *window = trayWindow(conferences);
    QSystemTrayIcon *tray = m_plugin->tray();
    const auto entries = [tray] { return int(tray->contextMenu()->actions().size()); };
    const auto alertCount = [this] { return m_plugin->probe().alertCount(); };
    QCOMPARE(entries(), conferences);
    QCOMPARE(alertCount(), 0);
    QTabBar *tabBar = window->tabBar();
    const int last = tabBar->count() - 1;
    const QString lastName = tabBar->tabText(last);

    const quint16 alertId = m_host.idOf(QStringLiteral("Core/ChatWindow/TabAlert"));
    const quint16 activatedId = m_host.idOf(QStringLiteral("Core/ChatWindow/TabActivatedByUser"));
    const quint16 closedId = m_host.idOf(QStringLiteral("Core/ChatWindow/TabClosed"));
    ondrix_sdk_0_2::HostItem item { QStringLiteral("jabber"), QStringLiteral("me@example.org"),
                                    lastName, QString(), 32 };
    const QVector<void *> itemArgs { &item };
    const auto sendItem = [this, &itemArgs](quint16 id) { m_host.sendId(id, itemArgs); };

    switch (operation) {
    case Operation::Add: {
        // The tab comes unseen; then the tab bar's child-added event, the one
        // the watcher turns into addConference, is measured alone.
        const QString extra = QStringLiteral("extra@rooms.example.org");
        m_host.sendWindowDeleted();
        window->addConference(extra);
        m_host.sendWindowCreated(window);
        QChildEvent childAdded(QEvent::ChildAdded, window->lastTabChild());
        QBENCHMARK_ONCE
        {
            QCoreApplication::sendEvent(tabBar, &childAdded);
        }
        QVERIFY(entryFor(tray, extra));
        m_host.sendTabClosed(extra);
        window->removeLastConference();
        break;
    }
    case Operation::AlertOn:
        QBENCHMARK_ONCE
        {
            sendItem(alertId);
        }
        QCOMPARE(alertCount(), 1);
        sendItem(activatedId);
        break;
    case Operation::AlertOff:
        sendItem(alertId);
        QBENCHMARK_ONCE
        {
            sendItem(activatedId);
        }
        QCOMPARE(alertCount(), 0);
        break;
    case Operation::Remove: {
        QChildEvent childAdded(QEvent::ChildAdded, window->lastTabChild());
        QBENCHMARK_ONCE
        {
            sendItem(closedId);
        }
        QVERIFY(!entryFor(tray, lastName));
        // The watcher enters the last tab again, at the end where it was.
        QCoreApplication::sendEvent(tabBar, &childAdded);
        QVERIFY(entryFor(tray, lastName));
        break;
    }
    case Operation::MenuChoice: {
        // The last entry: the choice scans every tab before it.
        QAction *action = entryFor(tray, lastName);
        QVERIFY(action);
        tabBar->setCurrentIndex(0);
        QBENCHMARK_ONCE
        {
            action->trigger();
        }
        QCOMPARE(tabBar->currentIndex(), last);
        tabBar->setCurrentIndex(0);
        break;
    }
    case Operation::TabSwitch:
        // The host's share of a menu choice: what the choice does to the
        // window, without the plugin.
        tabBar->setCurrentIndex(0);
        QBENCHMARK_ONCE
        {
            tabBar->setCurrentIndex(last);
            window->show();
        }
        tabBar->setCurrentIndex(0);
        break;
    case Operation::AlertBurst:
        QBENCHMARK_ONCE
        {
            for (int i = 0; i < burstAlerts; ++i)
                sendItem(alertId);
        }
        QCOMPARE(alertCount(), 1);
        sendItem(activatedId);
        break;
    }
    QCOMPARE(entries(), conferences);
    QCOMPARE(alertCount(), 0);
}
