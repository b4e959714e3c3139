// SPDX-License-Identifier: MIT
// The plugin object through the host's interfaces: what it reports, its
// settings page, its subscriptions, and how it dispatches host events. Events
// out of contract (missing, null or extra arguments, other item types, after
// release, after deletion) are rows of tst_hostile's events table.

#include "testhost.h"

#include <QTest>

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace {

// subscriptions() expects the plugin to subscribe to these five names in this order, and
// duplicateIds() uses them to give two events the same id.
const QString windowCreated = QStringLiteral("Core/ChatWindow/TabbedConfsWindowCreated");
const QString windowDeleted = QStringLiteral("Core/ChatWindow/TabbedConfsWindowDeleted");
const QString tabAlert = QStringLiteral("Core/ChatWindow/TabAlert");
const QString tabActivated = QStringLiteral("Core/ChatWindow/TabActivatedByUser");
const QString tabClosed = QStringLiteral("Core/ChatWindow/TabClosed");

} // namespace

// The fixture from init() holds a plugin that is already initialised. Tests that need one before
// init, or with ids of their own, drop that fixture first and load another with
// PluginFixture::Loaded.
class tst_plugin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportedTexts();
    void pluginIcon();
    void subscriptions();
    void secondInit();
    void initWithoutPluginSystem();
    void settingsPage();
    void settingsPageLifetime();
    void settingsPageDeletedByHost();
    void removeSettingsWidgetSlot();
    void saveSettingsWithoutPage();
    void destructionBeforeInit();

    void windowLifecycle();
    void duplicateIds_data();
    void duplicateIds();
    void eventsBeforeInit();

private:
    std::unique_ptr<PluginFixture> m_fixture;
};

// QtTest runs this before each test function and each data row; when the check fails, the test
// itself is not run.
void tst_plugin::init()
{
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
}

// Runs even when a test returned early on a failed check. Without the reset, the assignment in
// init() would build the next fixture while the old one still existed. A test that has already
// reset the fixture loses nothing here.
void tst_plugin::cleanup()
{
    m_fixture.reset();
}

void tst_plugin::reportedTexts()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_fixture->plugin();
    QCOMPARE(plugin->name(), QStringLiteral("Ravlen"));
    QCOMPARE(plugin->description(), QStringLiteral("Conferences in the systray"));
    QCOMPARE(plugin->type(), QStringLiteral("other"));

    // The texts belong to the host once returned: they outlive the library.
    const QString name = plugin->name();
    // A string that still pointed at literal data inside the library would be read from unmapped
    // memory by the compare below.
    QVERIFY(m_fixture->unload());
    QCOMPARE(name, QStringLiteral("Ravlen"));
}

void tst_plugin::pluginIcon()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_fixture->plugin();
    QIcon *icon = plugin->icon();
    QVERIFY(icon);
    // Two calls must give the same object, not a new QIcon each time.
    QCOMPARE(plugin->icon(), icon);
    QVERIFY(hasIcon(*icon, ":/icons/icon1.png"));

    // It shares the tray's normal icon and outlives the tray.
    plugin->release();
    QCOMPARE(plugin->icon(), icon);
    QVERIFY(hasIcon(*icon, ":/icons/icon1.png"));
}

void tst_plugin::subscriptions()
{
    const QList<TestHost::Subscription> subscriptions = m_fixture->host.subscriptions();
    const QStringList expected { windowCreated, windowDeleted, tabAlert, tabActivated, tabClosed };
    QCOMPARE(subscriptions.size(), expected.size());
    // Compared as bare addresses: all five subscriptions must name the one handler object.
    void *handler = m_fixture->handler();
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(subscriptions.at(i).eventName, expected.at(i));
        QCOMPARE(subscriptions.at(i).priority, 4096);
        QCOMPARE(static_cast<void *>(subscriptions.at(i).handler), handler);
    }
    QCOMPARE(m_fixture->host.hostVersionCalls(), 1);
}

// A repeated init reports success but changes nothing: the first host keeps its five
// subscriptions, not ten, and another host gets none. otherHost ends with this function while the
// plugin lives on until cleanup(), so the plugin must not have taken it up.
void tst_plugin::secondInit()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_fixture->plugin();
    QIcon *icon = plugin->icon();
    QSystemTrayIcon *tray = m_fixture->tray();

    TestHost otherHost;
    QVERIFY(plugin->init(&m_fixture->host));
    QVERIFY(plugin->init(&otherHost));
    QCOMPARE(m_fixture->host.subscriptions().size(), 5);
    QVERIFY(otherHost.subscriptions().isEmpty());
    QCOMPARE(plugin->icon(), icon);
    QCOMPARE(m_fixture->tray(), tray);
}

void tst_plugin::initWithoutPluginSystem()
{
    m_fixture.reset();
    PluginFixture loaded(PluginFixture::Loaded);
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    // A null host makes init return false and leaves neither an icon nor a tray.
    QVERIFY(!loaded.plugin()->init(nullptr));
    QVERIFY(!loaded.plugin()->icon());
    QVERIFY(!loaded.tray());
    // Has to be set before the unload that triggers the warning. It also makes the warning a
    // requirement, as QtTest fails a test whose expected message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    QVERIFY(loaded.unload());
}

void tst_plugin::settingsPage()
{
    QWidget *page = m_fixture->simplePlugin()->settingsWidget();
    QVERIFY(page);
    QCOMPARE(page->metaObject()->className(), "ravlenSettings");
    // Without a parent, nothing in Qt's object tree deletes the page; settingsPageLifetime()
    // checks who does.
    QVERIFY(!page->parent());
    QCOMPARE(page->objectName(), QStringLiteral("ravlenSettingsClass"));
    QCOMPARE(page->size(), QSize(379, 275));
    QCOMPARE(page->windowTitle(), QStringLiteral("Settings"));

    auto *layout = qobject_cast<QGridLayout *>(page->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("gridLayout_3"));
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 1);
    QLabel *label = labels.first();
    QCOMPARE(label->objectName(), QStringLiteral("label"));
    QCOMPARE(label->text(), QStringLiteral("Empty ^^"));
    QCOMPARE(label->parent(), page);
    QCOMPARE(layout->itemAtPosition(0, 0)->widget(), label);
}

void tst_plugin::settingsPageLifetime()
{
    ondrix_sdk_0_2::SimplePluginInterface *plugin = m_fixture->simplePlugin();
    // A QPointer turns null when its widget is deleted, so the checks below never touch a dead
    // page.
    QPointer<QWidget> first = plugin->settingsWidget();
    QPointer<QWidget> second = plugin->settingsWidget();
    QVERIFY(first && second);
    QVERIFY(first != second);

    plugin->saveSettings();
    // Only the page handed out last is removed, and at once: no event loop runs before the checks,
    // so a deleteLater() would not pass.
    plugin->removeSettingsWidget();
    QVERIFY(first);
    QVERIFY(!second);
    // With no page held any more, a second removal and a save must both leave the first page
    // alone.
    plugin->removeSettingsWidget();
    plugin->saveSettings();
    QVERIFY(first);

    // The first page was the host's since the second call; the plugin object
    // leaves it alone even when it goes.
    m_fixture->deleteInstance();
    QVERIFY(first);
    delete first.data(); // while its code is still loaded
}

void tst_plugin::settingsPageDeletedByHost()
{
    ondrix_sdk_0_2::SimplePluginInterface *plugin = m_fixture->simplePlugin();
    // A host whose settings dialog took the page with it.
    delete plugin->settingsWidget();
    // The page these two calls would act on is already gone, so the plugin has to notice the
    // deletion rather than use or delete the old pointer again.
    plugin->saveSettings();
    plugin->removeSettingsWidget();
    QPointer<QWidget> page = plugin->settingsWidget();
    m_fixture.reset();
    QVERIFY2(!page, "the plugin object deletes the page it holds");
}

void tst_plugin::removeSettingsWidgetSlot()
{
    QObject *instance = m_fixture->instance();
    QPointer<QWidget> page = m_fixture->simplePlugin()->settingsWidget();
    // Called by name through the meta-object, which fails unless the method is a slot or marked
    // invokable; a direct call would not show that.
    QVERIFY(QMetaObject::invokeMethod(instance, "removeSettingsWidget"));
    QVERIFY(!page);
}

void tst_plugin::saveSettingsWithoutPage()
{
    m_fixture->simplePlugin()->saveSettings();
    m_fixture->simplePlugin()->removeSettingsWidget();
    QVERIFY(m_fixture->tray());
}

void tst_plugin::destructionBeforeInit()
{
    m_fixture.reset();
    PluginFixture loaded(PluginFixture::Loaded);
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    QVERIFY(!loaded.plugin()->icon());
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    loaded.deleteInstance();
}

void tst_plugin::windowLifecycle()
{
    TestHost &host = m_fixture->host;
    QSystemTrayIcon *tray = m_fixture->tray();
    QVERIFY(!tray->isVisible());

    // A deleted event with no window held must change nothing.
    host.sendWindowDeleted();
    QVERIFY(!m_fixture->heldWindow());
    QVERIFY(!tray->isVisible());

    std::unique_ptr<QTabWidget> first(newConferenceWindow());
    host.sendWindowCreated(first.get());
    QCOMPARE(m_fixture->heldWindow(), first.get());
    QVERIFY(tray->isVisible());

    std::unique_ptr<QTabWidget> second(newConferenceWindow());
    // The second window replaces the first with no deleted event between them.
    host.sendWindowCreated(second.get());
    QCOMPARE(m_fixture->heldWindow(), second.get());
    QVERIFY(tray->isVisible());

    // One deleted event empties the held window; the plugin does not fall back to the first,
    // though that still exists.
    host.sendWindowDeleted();
    QVERIFY(!m_fixture->heldWindow());
    QVERIFY(!tray->isVisible());
    host.sendWindowDeleted();
    QVERIFY(!tray->isVisible());
}

void tst_plugin::duplicateIds_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    // When two events share an id, the branch that comes first in the order
    // created, deleted, alert, activated, closed runs, and only that one.
    QTest::newRow("created = deleted") << windowCreated << windowDeleted;
    QTest::newRow("deleted = alert") << windowDeleted << tabAlert;
    QTest::newRow("alert = activated") << tabAlert << tabActivated;
    QTest::newRow("alert = closed") << tabAlert << tabClosed;
    QTest::newRow("activated = closed") << tabActivated << tabClosed;
}

// Each row sends the shared id once and checks for an effect that tells the first event's branch
// from the second's.
void tst_plugin::duplicateIds()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    m_fixture.reset();
    PluginFixture loaded(PluginFixture::Loaded);
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    TestHost &host = loaded.host;
    // Forced before init, because the plugin learns its ids when it subscribes there.
    host.forceId(first, 77);
    host.forceId(second, 77);
    QVERIFY(loaded.init());
    QSystemTrayIcon *tray = loaded.tray();

    std::unique_ptr<QTabWidget> window(newConferenceWindow());
    ondrix_sdk_0_2::HostItem item { QString(), QString(), QStringLiteral("a"), QString(), 32 };
    if (first == windowCreated) {
        host.sendId(77, { window.get() });
        QVERIFY(tray->isVisible());
    } else if (first == windowDeleted) {
        // The window is shown first so that its deletion can be seen: the tray hides, and an empty
        // menu proves that the alert branch did not add "*a" as well.
        host.sendWindowCreated(window.get());
        host.sendId(77, { &item });
        QVERIFY(!tray->isVisible());
        QVERIFY(menuTexts(tray).isEmpty());
    } else if (first == tabAlert) {
        host.sendId(77, { &item });
        QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*a") });
    } else {
        // The alert keeps an id of its own in this row, so it can mark the tab first. The shared
        // id then turns "*a" into "a": the entry stays and only its mark goes.
        host.sendTabAlert(QStringLiteral("a"));
        host.sendId(77, { &item });
        QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("a") });
    }
    // The plugin goes before the window, which is declared after the fixture and would otherwise
    // be destroyed while the plugin may still hold it.
    loaded.deleteInstance();
}

void tst_plugin::eventsBeforeInit()
{
    m_fixture.reset();
    PluginFixture loaded(PluginFixture::Loaded);
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    // Handed around by a confused host before init: no ids are assigned yet.
    ondrix_sdk_0_2::EventHandler *handler = loaded.handler();
    std::unique_ptr<QTabWidget> window(newConferenceWindow());
    // Id 0 would match id fields that merely start at zero, and the plugin would then take up the
    // window.
    ondrix_sdk_0_2::HostEvent event { 0, { window.get() } };
    handler->processEvent(event);
    QVERIFY(!loaded.heldWindow());
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    QVERIFY(loaded.unload());
}

QTEST_MAIN(tst_plugin)
#include "tst_plugin.moc"
