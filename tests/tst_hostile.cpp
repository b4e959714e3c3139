// Hostile host input: names no one would choose, events with missing or
// wrong arguments, ids never handed out, windows announced and deleted out of
// order, and events after release and after the plugin object is gone. Each
// row states what the user must see afterwards; none may crash (the
// sanitizer build runs this too).

#include "plugininterface.h"
#include "ravlenplugin.h"
#include "rvtray.h"
#include "testhost.h"
#include "visible.h"

#include <QtTest>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

namespace {

using ondrix_sdk_0_2::EventHandler;
using ondrix_sdk_0_2::HostEvent;
using ondrix_sdk_0_2::HostItem;

// Replays short scripts against a freshly loaded plugin and compares the tray's menu, alert count
// and icon and the state of the window with what each row expects. Every test builds a Scene,
// which owns the host, the plugin and one window; its run() turns each word into a host event, a
// window operation or a direct call of the handler. Scripts can change a window without reporting
// it, or report what did not happen, so that host and window disagree. The later tests repeat
// events once the plugin has been released or deleted.
const char *const windowCreated = "Core/ChatWindow/TabbedConfsWindowCreated";
const char *const windowDeleted = "Core/ChatWindow/TabbedConfsWindowDeleted";
const char *const tabAlert = "Core/ChatWindow/TabAlert";
const char *const tabActivated = "Core/ChatWindow/TabActivatedByUser";
const char *const tabClosed = "Core/ChatWindow/TabClosed";

QStringList shownEntries(const rvtray *tray)
{
    return tray ? menuTexts(tray) : QStringList();
}

EventHandler *handlerOf(QObject *instance)
{
    // The name selects the EventHandler base inside the plugin object, whose address may differ
    // from that of the QObject. The instance must not be null.
    return static_cast<EventHandler *>(instance->qt_metacast("EventHandler"));
}

// The plugin loaded and initialised, with one host window at a time, driven
// by a small script: each operation is "verb" or "verb:argument".
class Scene final
{
public:
    Scene()
    {
        // ready() is false both when loading failed and when init() returned false; error() has a
        // text only in the first case.
        if (m_loaded.error().isEmpty())
            m_initialised = m_loaded.plugin()->init(&host);
    }
    ~Scene()
    {
        // The plugin goes first, while the window it may still be watching exists. A test may have
        // unloaded it already, so the result is not looked at.
        m_loaded.unload();
        // A script may have destroyed the window; the guarded pointer is null then and the delete
        // does nothing.
        delete m_window.data();
    }
    Q_DISABLE_COPY(Scene)

    bool ready() const { return m_initialised; }
    QString error() const { return m_loaded.error(); }
    ravlenPlugin *object() const { return m_loaded.object(); }
    rvtray *tray() const { return m_loaded.tray(); }
    QWidget *window() const { return m_window; }
    LoadedPlugin &loaded() { return m_loaded; }

    void run(const QString &operation)
    {
        // Only the first colon splits, so "type:33:ghost" gives the verb "type" and the argument
        // "33:ghost". Without a colon the index is -1, for which left() returns the whole string.
        const auto colon = operation.indexOf(QLatin1Char(':'));
        const QString verb = operation.left(colon);
        const QString argument = colon < 0 ? QString() : operation.mid(colon + 1);
        // Type 32 is the one the conference events carry; the rows for other item types use the
        // values around it.
        const auto item = [](const QString &name, quint8 type = 32) {
            return HostItem { QString(), QString(), name, QString(), type };
        };

        if (verb == QLatin1String("window")) {
            // "window" a closable tab widget, "window:plain" a widget with no
            // tab bar, "window:noclose" tabs without close buttons.
            delete m_window.data();
            // The previous window was deleted without a report to the plugin, so a second "window"
            // in a script also tests a replacement the host never mentioned.
            QWidget *window = nullptr;
            if (argument == QLatin1String("plain")) {
                window = new QWidget;
            } else {
                auto *tabs = new QTabWidget;
                tabs->setTabsClosable(argument != QLatin1String("noclose"));
                window = tabs;
            }
            // Stored before the wait below, so that the destructor still deletes the window if it
            // never becomes active.
            m_window = window;
            window->show();
            // In front, so that a double click hides it.
            if (!QTest::qWaitForWindowActive(window))
                QFAIL("the window did not become active");
            host.sendWindowCreated(window);
        } else if (verb == QLatin1String("announce")) {
            // Sends the current window again without touching it, as a host would that announces
            // the same window twice.
            host.sendWindowCreated(m_window);
        } else if (verb == QLatin1String("created")) {
            sendRaw(windowCreated, argument);
        } else if (verb == QLatin1String("deleted")) {
            // Only reports the deletion; the window itself stays. "destroy" is the opposite,
            // deleting the window without a report, so scripts can use either alone or both in any
            // order.
            host.sendWindowDeleted();
        } else if (verb == QLatin1String("destroy")) {
            delete m_window.data();
        } else if (verb == QLatin1String("tab")) {
            // Does nothing when there is no window or it has no tabs, which lets a script add a
            // tab after a null announcement.
            if (auto *tabs = qobject_cast<QTabWidget *>(m_window))
                tabs->addTab(new QWidget, argument);
        } else if (verb == QLatin1String("alert")) {
            host.sendTabAlert(argument);
        } else if (verb == QLatin1String("activate")) {
            host.sendTabActivated(argument);
        } else if (verb == QLatin1String("closed")) {
            host.sendTabClosed(argument);
        } else if (verb == QLatin1String("raw")) {
            // "raw:<event>/<noarg|null>"
            const QStringList parts = argument.split(QLatin1Char('/'));
            // The argument needs its slash: "raw:TabAlert/null" sends "Core/ChatWindow/TabAlert"
            // with one null pointer.
            sendRaw(qPrintable(QStringLiteral("Core/ChatWindow/") + parts.at(0)), parts.at(1));
        } else if (verb == QLatin1String("type")) {
            // "type:<item type>:<name>": an alert for an item of that type.
            const auto colon2 = argument.indexOf(QLatin1Char(':'));
            // With "33:ghost" the second colon is at index 2, so the type is 33 and the name
            // "ghost". The type must fit in 8 bits.
            host.sendTabAlert(argument.mid(colon2 + 1), quint8(argument.left(colon2).toUInt()));
        } else if (verb == QLatin1String("id")) {
            // "id:<id>:<name>": an event the host never registered for us,
            // carrying a conference item.
            const auto colon2 = argument.indexOf(QLatin1Char(':'));
            HostItem conference = item(argument.mid(colon2 + 1));
            // Calls the handler directly, because the host would find no subscription under such
            // an id and deliver nothing. The plugin object must still exist.
            HostEvent event { quint16(argument.left(colon2).toUInt()), { &conference } };
            handlerOf(m_loaded.instance())->processEvent(event);
        } else if (verb == QLatin1String("doubleclick")) {
            // There is no tray after release, and then the verb does nothing.
            if (rvtray *tray = m_loaded.tray()) {
                QSystemTrayIcon *icon = tray;
                emit icon->activated(QSystemTrayIcon::DoubleClick);
            }
        } else if (verb == QLatin1String("choose")) {
            // The argument is an index into the menu and must be in range: "choose:0" needs at
            // least one entry.
            if (rvtray *tray = m_loaded.tray())
                tray->contextMenu()->actions().at(argument.toInt())->trigger();
        } else if (verb == QLatin1String("close")) {
            if (m_window)
                m_window->close();
        } else if (verb == QLatin1String("release")) {
            m_loaded.plugin()->release();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + operation));
        }
    }

    // Declared before the plugin, so it is destroyed after it: the plugin unsubscribes from this
    // host in its destructor.
    TestHost host;

private:
    void sendRaw(const char *event, const QString &argument)
    {
        // An empty argument list and a list holding one null pointer are different cases: a
        // handler has to check the size before it can check the pointer.
        if (argument == QLatin1String("noarg"))
            host.send(QString::fromLatin1(event), {});
        else
            host.send(QString::fromLatin1(event), { nullptr });
    }

    LoadedPlugin m_loaded;
    // Becomes null by itself when the window is deleted, whoever deletes it, so later operations
    // and the final checks see that it is gone.
    QPointer<QWidget> m_window;
    bool m_initialised = false;
};

} // namespace

class tst_hostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void names_data();
    void names();
    void events_data();
    void events();
    void afterRelease_data();
    void afterRelease();
    void afterDeletion_data();
    void afterDeletion();
};

void tst_hostile::initTestCase()
{
    // Scripts close and delete the only visible window. Qt would otherwise quit on that, and event
    // loops started by later waits could end early.
    qApp->setQuitOnLastWindowClosed(false);
}

void tst_hostile::names_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("empty") << QString();
    QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('x'));
    // The label has to escape the ampersand for the name to survive: a plain "R&D" would read "RD"
    // in the menu.
    QTest::newRow("ampersand") << QStringLiteral("R&D");
    QTest::newRow("lone ampersand") << QStringLiteral("&");
    QTest::newRow("doubled ampersand") << QStringLiteral("a&&b");
    QTest::newRow("trailing ampersand") << QStringLiteral("end&");
    QTest::newRow("tab character") << QStringLiteral("a\tb");
    // The name is three characters long with the NUL in the middle; code that treated it as a C
    // string would stop after "a".
    QTest::newRow("NUL character") << QStringLiteral("a") + QChar(ushort(0)) + QStringLiteral("b");
    QTest::newRow("line feed") << QStringLiteral("two\nlines");
    QTest::newRow("right to left")
        << QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"); // Hebrew
    // NOLINTNEXTLINE(misc-misleading-bidirectional): the override is the input under test.
    QTest::newRow("right-to-left override") << QString::fromUtf8("\xe2\x80\xae"
                                                                 "gnp.exe"); // U+202E, then Latin
    QTest::newRow("emoji") << QString::fromUtf8("\xf0\x9f\x98\x80 party");
    QTest::newRow("emoji sequence") // family: man, ZWJ, woman, ZWJ, girl
        << QString::fromUtf8(
               "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
    // Half of a surrogate pair, which is no valid character and has no UTF-8 form, so a detour
    // through UTF-8 would change the name.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800));
    QTest::newRow("bold markup") << QStringLiteral("<b>x</b>");
    QTest::newRow("image markup") << QStringLiteral("<img src=x>");
    QTest::newRow("link markup") << QStringLiteral("<a href=\"http://x\">y</a>");
    QTest::newRow("html entity") << QStringLiteral("&amp;&lt;");
    // The name starts with the alert mark itself, so the marked entry must read "**starred" and
    // the unmarked one "*starred".
    QTest::newRow("leading mark") << QStringLiteral("*starred");
}

// A conference of that name from its tab's arrival to its closing: the entry
// reads exactly the name, plain text, in every state.
void tst_hostile::names()
{
    QFETCH(QString, name);
    Scene scene;
    QVERIFY2(scene.ready(), qPrintable(scene.error()));
    scene.run(QStringLiteral("window"));
    auto *window = qobject_cast<QTabWidget *>(scene.window());
    window->addTab(new QWidget, QStringLiteral("other"));
    // The second tab, so its index is 1 and "other" stays current at 0. No host event announces
    // it: the entry must be there once addTab() returns.
    window->addTab(new QWidget, name);
    rvtray *tray = scene.tray();
    QMenu *menu = tray->contextMenu();

    // Looked up by the raw name, with no mark or escaping, just as the entry's data holds it.
    QAction *entry = tray->actions().value(name);
    QVERIFY(entry);
    // The entry reads the name; a tab in it reads as a space (in a menu label
    // it would start the shortcut column).
    const QString shown = QString(name).replace(QLatin1Char('\t'), QLatin1Char(' '));
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().last(), entry);
    QCOMPARE(shownText(entry->text()), shown);
    QCOMPARE(entry->data().toString(), name);
    QCOMPARE(iconKind(entry->icon()), IconKind::Normal);

    // Plain text wherever the name could surface: nothing but the entry's
    // own label carries it, and the menu never shows tooltips (which Qt would
    // render as rich text).
    QVERIFY(!menu->toolTipsVisible());
    QVERIFY(entry->statusTip().isEmpty());
    QVERIFY(entry->whatsThis().isEmpty());
    // Every string contains the empty one, so the row with the empty name has to be let through.
    QVERIFY(!tray->toolTip().contains(name) || name.isEmpty());
    QVERIFY(menu->title().isEmpty());
    // Laying the menu out and drawing it must cope with any text.
    QVERIFY(menu->sizeHint().isValid());
    // Leaves only the 100,000 character name undrawn; its layout is still computed above.
    if (name.size() < 1000)
        QVERIFY(!menu->grab().isNull());

    // Another tab is current and the window hidden, so that choosing the entry has both to switch
    // the tab and to bring the window back.
    window->setCurrentIndex(0);
    window->hide();
    scene.host.sendTabAlert(name);
    // The alert marks the existing entry and must not add a second one for the same name.
    QCOMPARE(tray->actions().size(), 2);
    QCOMPARE(shownText(entry->text()), QLatin1Char('*') + shown);
    QCOMPARE(iconKind(entry->icon()), IconKind::Alert);
    QCOMPARE(tray->alertCount(), 1);
    QCOMPARE(iconKind(tray->icon()), IconKind::Alert);

    // The marked entry finds the conference's own tab.
    entry->trigger();
    QCOMPARE(window->currentIndex(), 1);
    QVERIFY(window->isVisible());

    scene.host.sendTabActivated(name);
    QCOMPARE(shownText(entry->text()), shown);
    QCOMPARE(tray->alertCount(), 0);
    QCOMPARE(iconKind(tray->icon()), IconKind::Normal);

    // Only the report is sent and the tab stays in the widget, so it is the event that must remove
    // both the entry and its flag.
    scene.host.sendTabClosed(name);
    QCOMPARE(shownEntries(tray), QStringList { QStringLiteral("other") });
    QVERIFY(!tray->alerts().contains(name));
}

void tst_hostile::events_data()
{
    // "menu" lists the labels as read, marks included, and "marked" is the alert count. "held"
    // says whether the plugin still points to a window, and "windowShown" whether the scene's
    // window exists and is visible.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<int>("marked");
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("windowShown");

    const QStringList none;
    const QString alpha = QStringLiteral("alpha");
    const QStringList onlyAlpha { alpha };
    const QStringList markedAlpha { QStringLiteral("*alpha") };
    // Operations are separated by spaces, so no name in a script can contain one.
    const auto script = [](const char *text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };

    // Tab events that carry nothing usable.
    for (const char *event : { "TabAlert", "TabActivatedByUser", "TabClosed" }) {
        // Alpha is marked beforehand, so an event wrongly applied would show: an activation would
        // clear the mark and a closing would remove the entry.
        for (const char *argument : { "noarg", "null" }) {
            const QString row =
                QStringLiteral("%1, %2")
                    .arg(QLatin1String(event))
                    .arg(QLatin1String(qstrcmp(argument, "null") == 0 ? "null argument"
                                                                      : "no argument"));
            QTest::newRow(qPrintable(row))
                << (script("window tab:alpha alert:alpha") << QStringLiteral("raw:%1/%2")
                                                                  .arg(QLatin1String(event))
                                                                  .arg(QLatin1String(argument)))
                << markedAlpha << 1 << true << true << true;
        }
    }
    // 31 and 33 lie on either side of the conference type 32, and 255 is the largest value the
    // field holds. Such an alert must neither mark the known name nor add the unknown one.
    for (int type : { 0, 1, 31, 33, 255 }) {
        QTest::newRow(qPrintable(QStringLiteral("alert on item type %1").arg(type)))
            << (script("window tab:alpha") << QStringLiteral("type:%1:alpha").arg(type)
                                           << QStringLiteral("type:%1:ghost").arg(type))
            << onlyAlpha << 0 << true << true << true;
    }
    // The host counts up from 1; 6 is the first number past the 1 to 5 that afterDeletion() sends,
    // and 65535 is the largest id.
    for (int id : { 0, 6, 999, 65535 }) {
        QTest::newRow(qPrintable(QStringLiteral("never registered id %1").arg(id)))
            << (script("window tab:alpha")
                << QStringLiteral("id:%1:alpha").arg(id) << QStringLiteral("id:%1:ghost").arg(id))
            << onlyAlpha << 0 << true << true << true;
    }
    QTest::newRow("alert for a name with no tab")
        << script("window alert:ghost") << QStringList { QStringLiteral("*ghost") } << 1 << true
        << true << true;
    QTest::newRow("activation and closing of a name with no entry")
        << script("window tab:alpha activate:ghost closed:ghost") << onlyAlpha << 0 << true << true
        << true;
    // Two tabs with one name share one entry, and the second alert finds it already marked, so the
    // count stays at 1.
    QTest::newRow("duplicate tab names")
        << script("window tab:alpha tab:alpha alert:alpha alert:alpha") << markedAlpha << 1 << true
        << true << true;
    // The shared entry goes with its mark at the first closing, which leaves the menu empty.
    QTest::newRow("duplicate tab, one closed")
        << script("window tab:alpha tab:alpha alert:alpha closed:alpha") << none << 0 << true
        << true << true;
    QTest::newRow("names differing in case and space")
        << script("window tab:alpha tab:Alpha tab:alpha_ alert:Alpha")
        << QStringList { alpha, QStringLiteral("*Alpha"), QStringLiteral("alpha_") } << 1 << true
        << true << true;

    // The window's life out of order.
    QTest::newRow("window created, no argument")
        << script("created:noarg") << none << 0 << false << false << false;
    QTest::newRow("window created with a null window")
        << script("created:null tab:alpha") << none << 0 << false << false << false;
    // The null announcement must not replace the held window: the tab added afterwards still gets
    // its entry.
    QTest::newRow("null window while one is held")
        << script("window created:null tab:alpha") << onlyAlpha << 0 << true << true << true;
    QTest::newRow("window announced twice")
        << script("window announce tab:alpha close") << onlyAlpha << 0 << true << true << false;
    QTest::newRow("window deleted twice") << script("window tab:alpha destroy deleted deleted")
                                          << onlyAlpha << 0 << false << false << false;
    QTest::newRow("window deleted before it was announced")
        << script("deleted window tab:alpha") << onlyAlpha << 0 << true << true << true;
    // The held pointer clears by itself, but the tray stays because nothing was reported. The
    // double click and the chosen entry then have no window to act on.
    QTest::newRow("window deleted, not reported")
        << script("window tab:alpha destroy doubleclick choose:0") << onlyAlpha << 0 << true
        << false << false;
    // The entry of the first window's tab outlives that window, and the new window's tab is added
    // after it.
    QTest::newRow("window deleted, not reported, then a new one")
        << script("window tab:alpha destroy window tab:beta close")
        << QStringList { alpha, QStringLiteral("beta") } << 0 << true << true << false;
    // After the report the plugin lets go of a window that still exists: beta gets no entry, and
    // closing the window works as usual.
    QTest::newRow("deletion reported, window kept")
        << script("window tab:alpha deleted tab:beta doubleclick close") << onlyAlpha << 0 << false
        << false << false;
    // With no tabs to find, the alert alone creates the entry. Choosing it keeps the mark, and the
    // double click hides the window that was in front.
    QTest::newRow("window with no tab bar")
        << script("window:plain alert:alpha choose:0 doubleclick") << markedAlpha << 1 << true
        << true << false;
    QTest::newRow("window with no tab bar, closed")
        << script("window:plain close") << none << 0 << true << true << false;
    // Tabs without a close button are not noticed when they are added, so alpha never appears and
    // beta appears only through its alert.
    QTest::newRow("tabs without close buttons")
        << script("window:noclose tab:alpha tab:beta alert:beta")
        << QStringList { QStringLiteral("*beta") } << 1 << true << true << true;
}

void tst_hostile::events()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, menu);
    QFETCH(int, marked);
    QFETCH(bool, trayShown);
    QFETCH(bool, held);
    QFETCH(bool, windowShown);

    Scene scene;
    QVERIFY2(scene.ready(), qPrintable(scene.error()));
    for (const QString &operation : qAsConst(script))
        scene.run(operation);

    rvtray *tray = scene.tray();
    QCOMPARE(shownEntries(tray), menu);
    QCOMPARE(tray->alertCount(), marked);
    QCOMPARE(iconKind(tray->icon()), marked ? IconKind::Alert : IconKind::Normal);
    // Entries and flags must agree in number whatever the script did.
    QCOMPARE(tray->actions().size(), tray->alerts().size());
    QCOMPARE(tray->isVisible(), trayShown);
    QCOMPARE(scene.object()->confsWindow() != nullptr, held);
    // A destroyed window counts as not shown, so one column covers both.
    QCOMPARE(scene.window() && scene.window()->isVisible(), windowShown);
}

void tst_hostile::afterRelease_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("windowShown");

    const auto script = [](const char *text) {
        return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    // After release the tray is gone for good; window bookkeeping goes on,
    // and the watcher leaves the window alone (a hidden window could not be
    // brought back).
    QTest::newRow("tab events") << script("window tab:alpha release alert:alpha activate:alpha "
                                          "closed:alpha type:1:alpha id:999:alpha")
                                << true << true;
    QTest::newRow("events with no or null arguments")
        << script("window release raw:TabAlert/noarg raw:TabClosed/null created:null created:noarg")
        << true << true;
    QTest::newRow("tab added") << script("window release tab:alpha tab:beta") << true << true;
    QTest::newRow("close with tabs goes through")
        << script("window tab:alpha release close") << true << false;
    // Only the report is sent, so the plugin lets go of the window while it stays on screen.
    QTest::newRow("window deleted") << script("window release deleted") << false << true;
    // The plugin still takes up a new window after release, although it has no tray to show for
    // it.
    QTest::newRow("window deleted, then a new one")
        << script("window release destroy deleted window") << true << true;
    QTest::newRow("release twice") << script("window release release alert:alpha") << true << true;
}

void tst_hostile::afterRelease()
{
    QFETCH(QStringList, script);
    QFETCH(bool, held);
    QFETCH(bool, windowShown);

    Scene scene;
    QVERIFY2(scene.ready(), qPrintable(scene.error()));
    for (const QString &operation : qAsConst(script))
        scene.run(operation);

    // Checked after the whole script, so no later event may have brought the tray back.
    QVERIFY(!scene.tray());
    QCOMPARE(scene.object()->confsWindow() != nullptr, held);
    QCOMPARE(scene.window() && scene.window()->isVisible(), windowShown);
}

void tst_hostile::afterDeletion_data()
{
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("unloaded");

    QTest::newRow("deleted") << false << false;
    QTest::newRow("released, deleted") << true << false;
    QTest::newRow("deleted, unloaded") << false << true;
    QTest::newRow("released, deleted, unloaded") << true << true;
}

// Once the plugin object is gone the host must not reach it: the SDK base
// unsubscribes it. The host's window, which the plugin watched, lives on.
void tst_hostile::afterDeletion()
{
    QFETCH(bool, released);
    QFETCH(bool, unloaded);

    Scene scene;
    QVERIFY2(scene.ready(), qPrintable(scene.error()));
    scene.run(QStringLiteral("window"));
    scene.run(QStringLiteral("tab:alpha"));
    scene.run(QStringLiteral("alert:alpha"));
    if (released)
        scene.run(QStringLiteral("release"));

    QObject *instance = scene.loaded().instance();
    // Taken before the deletion; afterwards the pointer is only compared and never followed.
    EventHandler *handler = handlerOf(instance);
    QPointer<QObject> guard = instance;
    delete instance;
    QVERIFY(!guard);
    // Exactly one removal, for this very handler: a missing call or a second one fails here.
    QCOMPARE(scene.host.removedHandlers(), QList<EventHandler *>() << handler);
    QVERIFY(scene.host.subscriptions().isEmpty());
    // Unloading after the deletion can unmap the plugin's code, so a callback left behind on the
    // window would crash in the steps below.
    if (unloaded)
        QVERIFY(scene.loaded().unload());

    // Every event again: the host has nobody left to deliver to.
    for (const char *event : { windowCreated, windowDeleted, tabAlert, tabActivated, tabClosed }) {
        // Id 0 means no subscription is left under that name, so the send below returns without
        // calling anything.
        QCOMPARE(scene.host.idOf(QString::fromLatin1(event)), quint16(0));
        HostItem item { QString(), QString(), QStringLiteral("alpha"), QString(), 32 };
        scene.host.send(QString::fromLatin1(event), { &item });
    }
    // Goes by number and so past the lookup by name; a fresh host hands out its ids from 1
    // upwards.
    for (quint16 id = 1; id <= 5; ++id)
        scene.host.sendId(id, { scene.window() });

    auto *window = qobject_cast<QTabWidget *>(scene.window());
    // A new tab and a close are things the plugin reacted to while it lived. Now the window must
    // handle both alone, and the close must be accepted.
    window->addTab(new QWidget, QStringLiteral("beta"));
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(tst_hostile)
#include "tst_hostile.moc"
