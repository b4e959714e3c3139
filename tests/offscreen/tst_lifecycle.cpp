// SPDX-License-Identifier: MIT
// The plugin's whole life in one process, as a host lives it: load, init,
// events and user actions, release, deletion, unload, and the same again on
// a fresh load. Small on purpose: the memcheck preset runs it under valgrind,
// where every leak or invalid access of the plugin's own code fails it.

#include "plugininterface.h"
#include "testhost.h"

#include <QTest>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

namespace {

void closeTab(TestHost &host, QTabWidget *window, int index)
{
    const QString name = window->tabText(index);
    QWidget *page = window->widget(index);
    window->removeTab(index);
    delete page;
    host.sendTabClosed(name);
}

} // namespace

class tst_lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lifecycle_data();
    void lifecycle();
};

void tst_lifecycle::initTestCase()
{
    // Closing the last window must not end anything here.
    qApp->setQuitOnLastWindowClosed(false);
}

void tst_lifecycle::lifecycle_data()
{
    QTest::addColumn<bool>("releaseFirst");
    QTest::addColumn<bool>("windowOutlivesPlugin");

    QTest::newRow("release, delete, unload") << true << false;
    QTest::newRow("delete without release") << false << false;
    QTest::newRow("window outlives the plugin") << true << true;
    QTest::newRow("window outlives an unreleased plugin") << false << true;
}

void tst_lifecycle::lifecycle()
{
    QFETCH(bool, releaseFirst);
    QFETCH(bool, windowOutlivesPlugin);

    // Two rounds: whatever the first load leaves behind shows up in the second.
    for (int round = 0; round < 2; ++round) {
        // Loaded as the host loads it: interface id, library, instance.
        PluginFixture fixture(PluginFixture::Loaded);
        QVERIFY2(fixture.error().isEmpty(), qPrintable(fixture.error()));
        TestHost &host = fixture.host;
        QObject *instance = fixture.instance();
        ondrix_sdk_0_2::PluginInterface *plugin = fixture.plugin();
        ondrix_sdk_0_2::SimplePluginInterface *simple = fixture.simplePlugin();
        ondrix_sdk_0_2::EventHandler *handler = fixture.handler();
        QVERIFY(simple && handler);

        QVERIFY(fixture.init());
        QCOMPARE(host.subscriptions().size(), 5);
        QVERIFY(plugin->icon());
        QCOMPARE(plugin->name(), QStringLiteral("Ravlen"));

        // A window that already holds a tab when it is announced.
        QPointer<QTabWidget> window = newConferenceWindow();
        window->addTab(new QWidget, QStringLiteral("lobby"));
        window->show();
        host.sendWindowCreated(window);
        QSystemTrayIcon *tray = fixture.tray();
        QVERIFY(tray && tray->isVisible());

        for (const char *name : { "alpha", "beta", "R&D", "<b>x</b>" })
            window->addTab(new QWidget, QString::fromUtf8(name));
        window->insertTab(0, new QWidget, QStringLiteral("first"));
        QCOMPARE(menuTexts(tray), (QStringList { "alpha", "beta", "R&D", "<b>x</b>" }));

        host.sendTabAlert(QStringLiteral("beta"));
        host.sendTabAlert(QStringLiteral("no such tab"));
        host.sendTabAlert(QStringLiteral("alpha"), 1);
        QCOMPARE(menuTexts(tray),
                 (QStringList { "alpha", "*beta", "R&D", "<b>x</b>", "*no such tab" }));
        QCOMPARE(bookkeepingFaults(fixture.probe()), QStringList());

        QAction *beta = entryFor(tray, QStringLiteral("beta"));
        QVERIFY(beta);
        beta->trigger();
        QCOMPARE(window->tabText(window->currentIndex()), QStringLiteral("beta"));
        host.sendTabActivated(QStringLiteral("beta"));
        // The choice brought the window to the front, where a double click hides it.
        QVERIFY(QTest::qWaitForWindowActive(window));

        activateTray(tray, QSystemTrayIcon::DoubleClick);
        QVERIFY(!window->isVisible());
        activateTray(tray, QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        // Offscreen Qt has no tray to bring a hidden window back: the close
        // is the host's, tabs and all (with a tray it only hides:
        // tests/desktop).
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(fixture.heldWindow(), window.data());

        closeTab(host, window, window->count() - 1);
        host.sendTabClosed(QStringLiteral("no such tab"));
        QCOMPARE(menuTexts(tray), (QStringList { "alpha", "beta", "R&D" }));

        // Two settings pages: the host keeps the first, the plugin the second.
        QWidget *hostsPage = simple->settingsWidget();
        simple->settingsWidget();
        simple->saveSettings();
        delete hostsPage;
        if (round == 0)
            simple->removeSettingsWidget();

        // The host replaces the window, then tells of its deletion.
        QPointer<QTabWidget> former = window;
        window = newConferenceWindow();
        host.sendWindowCreated(window);
        window->addTab(new QWidget, QStringLiteral("gamma"));
        former->addTab(new QWidget, QStringLiteral("ignored"));
        QVERIFY(!entryFor(tray, QStringLiteral("ignored")));
        delete former;
        if (!windowOutlivesPlugin) {
            delete window;
            host.sendWindowDeleted();
            QVERIFY(!tray->isVisible());
        }

        if (releaseFirst) {
            plugin->release();
            QVERIFY(!fixture.tray());
            host.sendTabAlert(QStringLiteral("alpha"));
            host.sendTabActivated(QStringLiteral("alpha"));
            host.sendTabClosed(QStringLiteral("alpha"));
            host.sendWindowDeleted();
            if (window)
                host.sendWindowCreated(window);
        }

        // The host drops the plugin: the SDK base unsubscribes it.
        QPointer<QObject> guard = instance;
        fixture.deleteInstance();
        QVERIFY(!guard);
        QCOMPARE(host.removedHandlers(), QList<ondrix_sdk_0_2::EventHandler *>() << handler);
        QVERIFY(host.subscriptions().isEmpty());
        QVERIFY(fixture.unload());
        QVERIFY2(!libraryIsMapped(), "the library stays mapped after unload");
        // Nor anything of it in Qt's meta-type registry.
        QVERIFY(!useRegisteredTypes().contains(QByteArray()));

        if (window) {
            // The watcher is gone with the plugin; the host's window lives on.
            window->addTab(new QWidget, QStringLiteral("after"));
            window->show();
            QVERIFY(window->close());
            delete window;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QTEST_MAIN(tst_lifecycle)
#include "tst_lifecycle.moc"
