// The plugin object through the host's interfaces: what it reports, its
// settings page, its subscriptions, and how it dispatches host events.

#include "ravlenplugin.h"
#include "rvtray.h"
#include "testhost.h"

#include <QtTest>

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace {

// The order of these five names matters: subscriptions() expects the plugin to register them in
// exactly this sequence.
const QString windowCreated = QStringLiteral("Core/ChatWindow/TabbedConfsWindowCreated");
const QString windowDeleted = QStringLiteral("Core/ChatWindow/TabbedConfsWindowDeleted");
const QString tabAlert = QStringLiteral("Core/ChatWindow/TabAlert");
const QString tabActivated = QStringLiteral("Core/ChatWindow/TabActivatedByUser");
const QString tabClosed = QStringLiteral("Core/ChatWindow/TabClosed");

} // namespace

// Tests run against a plugin that init() has already loaded and initialised. Those that need an
// uninitialised plugin or a specially prepared host empty m_fixture first and work with their own
// LoadedPlugin.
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
    void destruction();
    void destructionBeforeInit();

    void windowLifecycle();
    void windowDestroyedByHost();
    void duplicateIds_data();
    void duplicateIds();
    void nonConferenceItems_data();
    void nonConferenceItems();
    void malformedEvents_data();
    void malformedEvents();
    void eventsBeforeInit();
    void eventsAfterRelease();

private:
    // Filled before and emptied after each test function or data row. Some tests empty it earlier;
    // the reset() in cleanup() then has nothing left to do.
    std::unique_ptr<PluginFixture> m_fixture;
};

void tst_plugin::init()
{
    // When a check in init() fails, Qt Test does not run the test function that follows, so the
    // tests dereference m_fixture without checking it.
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->initialised(), qPrintable(m_fixture->error()));
}

void tst_plugin::cleanup()
{
    m_fixture.reset();
}

void tst_plugin::reportedTexts()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_fixture->loaded().plugin();
    QCOMPARE(plugin->name(), QStringLiteral("Ravlen"));
    QCOMPARE(plugin->description(), QStringLiteral("Conferences in the systray"));
    QCOMPARE(plugin->type(), QStringLiteral("other"));

    // The texts belong to the host once returned: they outlive the library.
    const QString name = plugin->name();
    QVERIFY(m_fixture->loaded().unload());
    // A string that still pointed at literal data inside the library would be read from unmapped
    // memory here. The plugin pointer itself must not be used after the unload.
    QCOMPARE(name, QStringLiteral("Ravlen"));
}

void tst_plugin::pluginIcon()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_fixture->loaded().plugin();
    QIcon *icon = plugin->icon();
    QVERIFY(icon);
    // Pointer equality, not merely an equal picture: repeated calls hand out one icon object
    // instead of allocating a new one each time.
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
    // This has to come before the loop: a failed QCOMPARE returns from the function, so at(i)
    // below stays in range.
    QCOMPARE(subscriptions.size(), expected.size());
    // The handler interface can sit at a different address than the QObject it belongs to.
    // qt_metacast() returns the adjusted address, which is the one the host must have received.
    void *handler = m_fixture->loaded().instance()->qt_metacast("EventHandler");
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(subscriptions.at(i).eventName, expected.at(i));
        QCOMPARE(subscriptions.at(i).priority, 4096);
        QCOMPARE(static_cast<void *>(subscriptions.at(i).handler), handler);
    }
    // One version query for the whole of init(); a query per subscription would give 5 here.
    QCOMPARE(m_fixture->host.hostVersionCalls(), 1);
}

void tst_plugin::secondInit()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_fixture->loaded().plugin();
    QIcon *icon = plugin->icon();
    rvtray *tray = m_fixture->tray();

    // An initialised plugin answers further init() calls with success but does no work. The first
    // host keeps 5 subscriptions rather than 10, the other host gets none, and icon and tray
    // remain the same objects.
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
    // The fixture has already run a successful init(), so its plugin is dropped to start from an
    // uninitialised one.
    m_fixture.reset();
    LoadedPlugin loaded;
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    QVERIFY(!loaded.plugin()->init(nullptr));
    QVERIFY(!loaded.plugin()->icon());
    QVERIFY(!loaded.tray());
    // The warning comes from the destruction of the plugin object during unload(), when there is
    // no plugin system to unsubscribe from. The expectation must be set beforehand, and the test
    // fails if the message does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    QVERIFY(loaded.unload());
}

void tst_plugin::settingsPage()
{
    QWidget *page = m_fixture->loaded().simplePlugin()->settingsWidget();
    QVERIFY(page);
    QCOMPARE(page->metaObject()->className(), "ravlenSettings");
    // Without a parent no other widget deletes the page, so it falls to the plugin or the host;
    // settingsPageLifetime() checks which of them owns it when.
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
    ondrix_sdk_0_2::SimplePluginInterface *plugin = m_fixture->loaded().simplePlugin();
    // Each call builds a new page, and the plugin holds on to the latest only. The QPointers turn
    // null when their widget dies, which shows that removeSettingsWidget() deletes second and
    // spares first.
    QPointer<QWidget> first = plugin->settingsWidget();
    QPointer<QWidget> second = plugin->settingsWidget();
    QVERIFY(first && second);
    QVERIFY(first != second);

    plugin->saveSettings();
    plugin->removeSettingsWidget();
    QVERIFY(first);
    QVERIFY(!second);
    // No page is held any more, so both calls must do nothing; above all they must not fall back
    // to the first page.
    plugin->removeSettingsWidget();
    plugin->saveSettings();
    QVERIFY(first);

    // The first page was the host's since the second call; the plugin object
    // leaves it alone even when it goes.
    delete m_fixture->loaded().instance();
    QVERIFY(first);
    delete first.data(); // while its code is still loaded
}

void tst_plugin::settingsPageDeletedByHost()
{
    ondrix_sdk_0_2::SimplePluginInterface *plugin = m_fixture->loaded().simplePlugin();
    // A host whose settings dialog took the page with it.
    delete plugin->settingsWidget();
    // The page is already gone. If the plugin kept a plain pointer to it, saveSettings() could
    // touch freed memory and removeSettingsWidget() would delete it twice.
    plugin->saveSettings();
    plugin->removeSettingsWidget();
    // After the host deleted the previous page a new one is still available, and this one is left
    // for the plugin to delete.
    QPointer<QWidget> page = plugin->settingsWidget();
    m_fixture.reset();
    QVERIFY2(!page, "the plugin object deletes the page it holds");
}

void tst_plugin::removeSettingsWidgetSlot()
{
    QObject *instance = m_fixture->loaded().instance();
    QPointer<QWidget> page = m_fixture->loaded().simplePlugin()->settingsWidget();
    // Calling by name works only while the method is known to the meta-object; otherwise
    // invokeMethod() returns false. Within one thread the call is direct, so the page is gone when
    // it returns.
    QVERIFY(QMetaObject::invokeMethod(instance, "removeSettingsWidget"));
    QVERIFY(!page);
}

void tst_plugin::saveSettingsWithoutPage()
{
    // No page was ever requested, so both calls meet an empty page pointer. The surviving tray
    // shows that nothing else was torn down.
    m_fixture->loaded().simplePlugin()->saveSettings();
    m_fixture->loaded().simplePlugin()->removeSettingsWidget();
    QVERIFY(m_fixture->tray());
}

void tst_plugin::destruction()
{
    QPointer<rvtray> tray = m_fixture->tray();
    QPointer<QWidget> page = m_fixture->loaded().simplePlugin()->settingsWidget();
    // Taken before the delete, since the object cannot be asked afterwards; from then on the
    // address is only compared, not followed.
    void *handler = m_fixture->loaded().instance()->qt_metacast("EventHandler");
    TestHost &host = m_fixture->host;

    delete m_fixture->loaded().instance();
    QVERIFY(!tray);
    QVERIFY(!page);
    // One removal call, not five: the handler is removed as a whole and its 5 subscriptions go
    // with it.
    QCOMPARE(host.removedHandlers().size(), 1);
    QCOMPARE(static_cast<void *>(host.removedHandlers().first()), handler);
    QVERIFY(host.subscriptions().isEmpty());
}

void tst_plugin::destructionBeforeInit()
{
    m_fixture.reset();
    LoadedPlugin loaded;
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    QVERIFY(!loaded.plugin()->icon());
    // The same warning as after a failed init(), here for an object that never saw init() and is
    // deleted directly instead of through unload().
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    delete loaded.instance();
}

void tst_plugin::windowLifecycle()
{
    TestHost &host = m_fixture->host;
    rvtray *tray = m_fixture->tray();
    QVERIFY(!tray->isVisible());

    // There is no window to forget yet, so this changes nothing. The end of the test repeats it
    // after a real deletion.
    host.sendWindowDeleted();
    QVERIFY(!m_fixture->object()->confsWindow());
    QVERIFY(!tray->isVisible());

    std::unique_ptr<QTabWidget> first(newConferenceWindow());
    host.sendWindowCreated(first.get());
    QCOMPARE(m_fixture->object()->confsWindow(), first.get());
    QVERIFY(tray->isVisible());

    // The second window replaces the first without a deleted event in between. Windows are not
    // counted: a single deleted event afterwards leaves none and hides the tray, although two were
    // created.
    std::unique_ptr<QTabWidget> second(newConferenceWindow());
    host.sendWindowCreated(second.get());
    QCOMPARE(m_fixture->object()->confsWindow(), second.get());
    QVERIFY(tray->isVisible());

    host.sendWindowDeleted();
    QVERIFY(!m_fixture->object()->confsWindow());
    QVERIFY(!tray->isVisible());
    host.sendWindowDeleted();
    QVERIFY(!tray->isVisible());
}

void tst_plugin::windowDestroyedByHost()
{
    auto *window = newConferenceWindow({ QStringLiteral("a") });
    m_fixture->host.sendWindowCreated(window);
    delete window; // before (or without) the deleted event
    QVERIFY(!m_fixture->object()->confsWindow());
    // The double click acts on the conference window. With a stale pointer it would reach the
    // freed widget, so the plugin's pointer has to clear itself when the window is destroyed.
    activateTray(m_fixture->tray(), QSystemTrayIcon::DoubleClick);
    m_fixture->host.sendWindowDeleted();
    QVERIFY(!m_fixture->tray()->isVisible());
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

void tst_plugin::duplicateIds()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    // The plugin learns its event ids during init(), so the shared id 77 has to be set up on a new
    // host before that. The fixture's plugin already has its ids and is of no use here.
    m_fixture.reset();
    TestHost host;
    host.forceId(first, 77);
    host.forceId(second, 77);
    LoadedPlugin loaded;
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    QVERIFY(loaded.plugin()->init(&host));
    rvtray *tray = loaded.tray();

    std::unique_ptr<QTabWidget> window(newConferenceWindow());
    // Type 32 is the one the tab events act on; nonConferenceItems_data() tries its neighbours 31
    // and 33.
    ondrix_sdk_0_2::HostItem item { QString(), QString(), QStringLiteral("a"), QString(), 32 };
    if (first == windowCreated) {
        host.sendId(77, { window.get() });
        // A deleted event handled after the created one would have hidden the tray again.
        QVERIFY(tray->isVisible());
    } else if (first == windowDeleted) {
        host.sendWindowCreated(window.get());
        host.sendId(77, { &item });
        QVERIFY(!tray->isVisible());
        // An alert for "a" would have added an entry, so the empty menu shows that the alert
        // branch did not run.
        QVERIFY(tray->actions().isEmpty());
    } else if (first == tabAlert) {
        host.sendId(77, { &item });
        // The alert adds the unknown "a" with a mark. A following activation would leave "a" and a
        // following close nothing, so "*a" rules out both.
        QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*a") });
    } else {
        host.sendTabAlert(QStringLiteral("a"));
        host.sendId(77, { &item });
        // Activation removes the mark and keeps the entry; had the close run too, the menu would
        // be empty.
        QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("a") });
    }
    // The plugin's destructor calls the host to unsubscribe, so it runs here while host and window
    // still exist.
    delete loaded.instance();
}

void tst_plugin::nonConferenceItems_data()
{
    // Stored as int and narrowed to quint8 in the test; the values from 0 to 255 survive that
    // unchanged.
    QTest::addColumn<int>("type");
    QTest::newRow("contact (0)") << 0;
    QTest::newRow("31") << 31;
    QTest::newRow("33") << 33;
    QTest::newRow("255") << 255;
}

void tst_plugin::nonConferenceItems()
{
    QFETCH(int, type);
    TestHost &host = m_fixture->host;
    rvtray *tray = m_fixture->tray();
    // Starting with a marked "b" makes each ignored event detectable: the alert would add "a", the
    // activation would unmark "b" and the close would remove it.
    host.sendTabAlert(QStringLiteral("b"));

    const auto itemType = static_cast<quint8>(type);
    host.sendTabAlert(QStringLiteral("a"), itemType);
    host.sendTabActivated(QStringLiteral("b"), itemType);
    host.sendTabClosed(QStringLiteral("b"), itemType);
    QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*b") });
    QCOMPARE(tray->alertCount(), 1);
    QVERIFY(hasIcon(tray->icon(), ":/icons/icon2.png"));
}

void tst_plugin::malformedEvents_data()
{
    QTest::addColumn<QString>("eventName");
    QTest::addColumn<bool>("withNull");

    for (const QString &name :
         { windowCreated, windowDeleted, tabAlert, tabActivated, tabClosed }) {
        // Keeps the part after the last slash, so the rows for tabAlert are called "TabAlert, no
        // argument" and "TabAlert, null argument".
        const QByteArray tag = name.section(QLatin1Char('/'), -1).toLatin1();
        QTest::newRow((tag + ", no argument").constData()) << name << false;
        QTest::newRow((tag + ", null argument").constData()) << name << true;
    }
}

void tst_plugin::malformedEvents()
{
    QFETCH(QString, eventName);
    QFETCH(bool, withNull);

    TestHost &host = m_fixture->host;
    rvtray *tray = m_fixture->tray();
    std::unique_ptr<QTabWidget> window(newConferenceWindow());
    // A known window and a marked tab give every event something to damage if it were acted upon.
    host.sendWindowCreated(window.get());
    host.sendTabAlert(QStringLiteral("a"));

    host.send(eventName, withNull ? QVector<void *> { nullptr } : QVector<void *> {});
    // The deleted event never reads its argument; everything else ignores a
    // missing one.
    const bool deleted = eventName == windowDeleted;
    // Only the deleted event has an effect: the window is forgotten and the tray hidden, while the
    // entry and its mark stay.
    QCOMPARE(m_fixture->object()->confsWindow(), deleted ? nullptr : window.get());
    QCOMPARE(tray->isVisible(), !deleted);
    QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*a") });
    QCOMPARE(tray->alertCount(), 1);

    // Ids nobody subscribed to change nothing either.
    host.sendId(0, { window.get() });
    host.sendId(999, { window.get() });
    QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*a") });
}

void tst_plugin::eventsBeforeInit()
{
    m_fixture.reset();
    LoadedPlugin loaded;
    QVERIFY2(loaded.error().isEmpty(), qPrintable(loaded.error()));
    // Handed around by a confused host before init: no ids are assigned yet.
    auto *handler =
        static_cast<ondrix_sdk_0_2::EventHandler *>(loaded.instance()->qt_metacast("EventHandler"));
    std::unique_ptr<QTabWidget> window(newConferenceWindow());
    // Id 0 would match event ids that are still zero. The plugin must not take this for a created
    // event and store the window.
    ondrix_sdk_0_2::HostEvent event { 0, { window.get() } };
    handler->processEvent(event);
    QVERIFY(!loaded.object()->confsWindow());
    QTest::ignoreMessage(QtWarningMsg,
                         "EventHandler: SystemsCity has no pointer to PluginSystemInterface");
    QVERIFY(loaded.unload());
}

void tst_plugin::eventsAfterRelease()
{
    TestHost &host = m_fixture->host;
    QPointer<rvtray> tray = m_fixture->tray();
    std::unique_ptr<QTabWidget> window(newConferenceWindow());
    host.sendWindowCreated(window.get());
    QVERIFY(tray->isVisible());

    m_fixture->loaded().plugin()->release();
    QVERIFY(!tray);
    // The guard above shows that the tray object is gone, this that the plugin no longer hands out
    // a pointer to it. The second release() below relies on that.
    QVERIFY(!m_fixture->tray());
    m_fixture->loaded().plugin()->release();

    // Still subscribed; the window bookkeeping goes on without a tray.
    QCOMPARE(host.subscriptions().size(), 5);
    // The three tab events work on the tray alone, so without one they have to be dropped instead
    // of reaching the deleted object.
    host.sendTabAlert(QStringLiteral("a"));
    host.sendTabActivated(QStringLiteral("a"));
    host.sendTabClosed(QStringLiteral("a"));
    host.sendWindowDeleted();
    QVERIFY(!m_fixture->object()->confsWindow());
    host.sendWindowCreated(window.get());
    QCOMPARE(m_fixture->object()->confsWindow(), window.get());
}

// With Qt Widgets in the build this main() creates a QApplication, which the pages, windows and
// tray icon need.
QTEST_MAIN(tst_plugin)
#include "tst_plugin.moc"
