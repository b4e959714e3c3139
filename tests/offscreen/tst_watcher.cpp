// SPDX-License-Identifier: MIT
// The conference window watcher, with a real closable-tab window: entries for
// added tabs, closes, and other events pass untouched. Offscreen Qt has no
// tray, so a close with tabs goes through as the host's; where a tray can show
// the icon it only hides the window (tests/desktop: tst_sni's closeRule,
// tst_xembedtray, the matrix).
// What the window meets after the deletion is reported, after release, and
// once the plugin object or the library is gone: tst_hostile's events table.

#include "scene.h"
#include "testhost.h"

#include <QTest>

#include <QAction>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace {

// Installed on a window before the watcher, so it sees each event after the
// watcher has passed it on (filters run last-installed first).
class CloseSpy final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        if (event->type() == QEvent::Close) {
            ++closes;
            acceptedOnArrival = event->isAccepted();
        }
        return false;
    }
    int closes = 0;
    bool acceptedOnArrival = false;
};

} // namespace

class tst_watcher : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entries_data();
    void entries();
    void closeWithTabsWithoutTray();
    void closeWithoutTabs_data();
    void closeWithoutTabs();
    void otherEvents_data();
    void otherEvents();
    void formerWindowIsLeftAlone();
    void windowWithoutTabBar();
    void wholeFlow();

private:
    QTabBar *tabBar() const { return m_window->findChild<QTabBar *>(); }
    QStringList menu() const { return menuTexts(m_fixture->tray()); }

    std::unique_ptr<PluginFixture> m_fixture;
    std::unique_ptr<QTabWidget> m_window;
};

void tst_watcher::init()
{
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
    m_window.reset(newConferenceWindow());
}

void tst_watcher::cleanup()
{
    m_fixture.reset();
    m_window.reset();
}

void tst_watcher::entries_data()
{
    // A script (scene.h) on a hidden window, and the menu it leaves: the tab
    // bar gains a child (its close button) for each tab added, and the tab
    // then last gets its entry.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("menu");

    QTest::newRow("added tabs, in order")
        << "window:hidden,tab:a,tab:b" << QStringList { "a", "b" };
    QTest::newRow("other children add no second entry")
        << "window:hidden,tab:a,child:object,child:widget" << QStringList { "a" };
    QTest::newRow("an inserted tab passes the last tab's name")
        << "window:hidden,tab:a,insert:b" << QStringList { "a" };
    QTest::newRow("a child on an empty tab bar")
        << "window:hidden,child:object" << QStringList { "" };
    // A later child finds "b" last.
    QTest::newRow("tabs from before the announcement")
        << "window:hidden/unannounced,tab:a,tab:b,announce" << QStringList {};
    QTest::newRow("tabs from before the announcement, then a child")
        << "window:hidden/unannounced,tab:a,tab:b,announce,child:object" << QStringList { "b" };
}

void tst_watcher::entries()
{
    QFETCH(QString, script);
    QFETCH(QStringList, menu);

    // The scene loads the plugin itself: a process has one plugin instance.
    m_fixture.reset();
    Scene scene;
    QVERIFY2(scene.run(script), qPrintable(scene.error()));
    QCOMPARE(menuTexts(scene.tray()), menu);
}

void tst_watcher::closeWithTabsWithoutTray()
{
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    m_fixture->host.sendWindowCreated(m_window.get());
    m_window->addTab(new QWidget, QStringLiteral("a"));
    CloseSpy spy;
    m_window->installEventFilter(&spy);
    m_fixture->host.sendWindowCreated(m_window.get()); // the watcher goes on top of the spy
    m_window->show();

    // Passed on untouched: nothing could bring a hidden window back.
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(spy.closes, 1);
    QVERIFY(spy.acceptedOnArrival);
    QCOMPARE(m_window->count(), 1);
    QVERIFY(m_fixture->tray()->isVisible());
    QCOMPARE(m_fixture->heldWindow(), m_window.get());

    // The plugin still holds the window: a menu choice brings it back.
    entryFor(m_fixture->tray(), QStringLiteral("a"))->trigger();
    QVERIFY(m_window->isVisible());
}

void tst_watcher::closeWithoutTabs_data()
{
    QTest::addColumn<bool>("acceptedBefore");
    QTest::newRow("accepted") << true;
    QTest::newRow("ignored") << false;
}

void tst_watcher::closeWithoutTabs()
{
    QFETCH(bool, acceptedBefore);
    CloseSpy spy;
    m_window->installEventFilter(&spy);
    m_fixture->host.sendWindowCreated(m_window.get());
    m_window->show();

    QCloseEvent event;
    event.setAccepted(acceptedBefore);
    QCoreApplication::sendEvent(m_window.get(), &event);
    QCOMPARE(spy.closes, 1);
    QCOMPARE(spy.acceptedOnArrival, acceptedBefore);

    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
}

void tst_watcher::otherEvents_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("kind");
    for (const char *target : { "window", "tab bar" }) {
        for (const char *kind :
             { "user", "mouse move", "paint", "timer", "show", "close", "child" }) {
            if (qstrcmp(target, "window") == 0 && qstrcmp(kind, "close") == 0)
                continue; // the close rule's own case
            if (qstrcmp(target, "tab bar") == 0 && qstrcmp(kind, "child") == 0)
                continue; // the child rule's own case
            QTest::newRow(QByteArray(target).append(", ").append(kind).constData())
                << target << kind;
        }
    }
}

void tst_watcher::otherEvents()
{
    QFETCH(QString, target);
    QFETCH(QString, kind);

    m_fixture->host.sendWindowCreated(m_window.get());
    m_window->addTab(new QWidget, QStringLiteral("a"));
    m_window->show();
    QWidget *receiver =
        target == QLatin1String("window") ? static_cast<QWidget *>(m_window.get()) : tabBar();

    if (kind == QLatin1String("child")) {
        new QObject(receiver);
    } else {
        std::unique_ptr<QEvent> event;
        if (kind == QLatin1String("user"))
            event = std::make_unique<QEvent>(QEvent::User);
        else if (kind == QLatin1String("mouse move"))
            event = std::make_unique<QMouseEvent>(QEvent::MouseMove, QPointF(3, 3), Qt::NoButton,
                                                  Qt::NoButton, Qt::NoModifier);
        else if (kind == QLatin1String("paint"))
            event = std::make_unique<QPaintEvent>(QRect(0, 0, 5, 5));
        else if (kind == QLatin1String("timer"))
            event = std::make_unique<QTimerEvent>(12345);
        else if (kind == QLatin1String("show"))
            event = std::make_unique<QShowEvent>();
        else
            event = std::make_unique<QCloseEvent>();
        QCoreApplication::sendEvent(receiver, event.get());
    }
    QCOMPARE(menu(), QStringList { QStringLiteral("a") });
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->count(), 1);
}

void tst_watcher::formerWindowIsLeftAlone()
{
    m_fixture->host.sendWindowCreated(m_window.get());
    m_window->addTab(new QWidget, QStringLiteral("a"));
    std::unique_ptr<QTabWidget> next(newConferenceWindow());
    m_fixture->host.sendWindowCreated(next.get());

    m_window->addTab(new QWidget, QStringLiteral("old"));
    QCOMPARE(menu(), QStringList { QStringLiteral("a") });
    m_window->show();
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());

    next->addTab(new QWidget, QStringLiteral("new"));
    QCOMPARE(menu(), (QStringList { QStringLiteral("a"), QStringLiteral("new") }));
}

void tst_watcher::windowWithoutTabBar()
{
    QWidget plain;
    m_fixture->host.sendWindowCreated(&plain);
    QVERIFY(m_fixture->tray()->isVisible());
    new QObject(&plain);
    QVERIFY(menu().isEmpty());
    plain.show();
    QVERIFY(plain.close());
    QVERIFY(!plain.isVisible());
}

void tst_watcher::wholeFlow()
{
    TestHost &host = m_fixture->host;
    QSystemTrayIcon *tray = m_fixture->tray();
    QVERIFY(!tray->isVisible());

    host.sendWindowCreated(m_window.get());
    QVERIFY(tray->isVisible());
    m_window->addTab(new QWidget, QStringLiteral("rust"));
    m_window->addTab(new QWidget, QStringLiteral("qt"));
    m_window->addTab(new QWidget, QStringLiteral("kde"));
    m_window->show();
    QCOMPARE(menu(), (QStringList { "rust", "qt", "kde" }));
    QVERIFY(hasIcon(tray->icon(), ":/icons/icon1.png"));

    host.sendTabAlert(QStringLiteral("qt"));
    QCOMPARE(menu(), (QStringList { "rust", "*qt", "kde" }));
    QVERIFY(hasIcon(tray->icon(), ":/icons/icon2.png"));
    QVERIFY(hasIcon(entryFor(tray, QStringLiteral("qt"))->icon(), ":/icons/icon2.png"));

    m_window->setCurrentIndex(1);
    host.sendTabActivated(QStringLiteral("qt"));
    QCOMPARE(menu(), (QStringList { "rust", "qt", "kde" }));
    QVERIFY(hasIcon(tray->icon(), ":/icons/icon1.png"));

    QVERIFY(m_window->close()); // no tray offscreen: the close is the host's
    QVERIFY(!m_window->isVisible());
    entryFor(tray, QStringLiteral("kde"))->trigger();
    QCOMPARE(m_window->currentIndex(), 2);
    QVERIFY(m_window->isVisible());
    // Brought to the front, where a double click hides it.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    activateTray(tray, QSystemTrayIcon::DoubleClick);
    QVERIFY(!m_window->isVisible());
    activateTray(tray, QSystemTrayIcon::DoubleClick);
    QVERIFY(m_window->isVisible());

    delete m_window->widget(0);
    host.sendTabClosed(QStringLiteral("rust"));
    QCOMPARE(menu(), (QStringList { "qt", "kde" }));

    while (m_window->count() > 0) {
        const QString name = m_window->tabText(0);
        delete m_window->widget(0);
        host.sendTabClosed(name);
    }
    QVERIFY(menu().isEmpty());
    QVERIFY(m_window->close()); // no tabs left: it really closes
    host.sendWindowDeleted();
    QVERIFY(!tray->isVisible());
}

QTEST_MAIN(tst_watcher)
#include "tst_watcher.moc"
