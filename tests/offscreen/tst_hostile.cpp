// SPDX-License-Identifier: MIT
// Hostile host input: names no one would choose (names), and host events
// out of order or out of contract (events): missing, null and extra
// arguments, items of other types, ids never handed out, windows announced
// and deleted out of order, events after release and after the plugin object
// is gone. Each row states what the user must see afterwards; none may crash
// (the sanitizer build runs this too, and valgrind in scripts/memcheck.sh).
//
// Offscreen Qt has no tray, so the plugin lets every close through here: the
// rows that close a window show what the user sees then, and that a window
// the plugin no longer watches (after release, deletion, a new window) is
// never kept hidden where a tray would keep it is tst_sni's closeRule, on the
// desktop tier.

#include "names.h"
#include "pluginprobe.h"
#include "scene.h"
#include "testhost.h"
#include "visible.h"

#include <QTest>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>

class tst_hostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void names_data();
    void names();
    void events_data();
    void events();
};

void tst_hostile::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
}

void tst_hostile::names_data()
{
    addNameRows();
}

// A conference of that name from its tab's arrival to its closing: the entry
// reads exactly the name, plain text, in every state.
void tst_hostile::names()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    Scene scene;
    QVERIFY2(scene.run(QStringLiteral("window,tab:other")), qPrintable(scene.error()));
    QTabWidget *window = scene.tabs();
    window->addTab(new QWidget, name);
    QSystemTrayIcon *tray = scene.tray();
    QMenu *menu = tray->contextMenu();

    QAction *entry = entryFor(tray, name);
    QVERIFY(entry);
    // The entry reads the name, shortened when long; a tab in it reads as a
    // space (in a menu label it would start the shortcut column).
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
    QVERIFY(!tray->toolTip().contains(name) || name.isEmpty());
    QVERIFY(menu->title().isEmpty());
    // Laying the menu out and drawing it must cope with any text.
    QVERIFY(menu->sizeHint().isValid());
    if (name.size() < 1000)
        QVERIFY(!menu->grab().isNull());

    window->setCurrentIndex(0);
    window->hide();
    scene.host().sendTabAlert(name);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(shownText(entry->text()), QLatin1Char('*') + shown);
    QCOMPARE(iconKind(entry->icon()), IconKind::Alert);
    QCOMPARE(bookkeepingFaults(scene.fixture.probe()), QStringList());
    QCOMPARE(iconKind(tray->icon()), IconKind::Alert);

    // The marked entry finds the conference's own tab.
    entry->trigger();
    QCOMPARE(window->currentIndex(), 1);
    QVERIFY(window->isVisible());

    scene.host().sendTabActivated(name);
    QCOMPARE(shownText(entry->text()), shown);
    QCOMPARE(bookkeepingFaults(scene.fixture.probe()), QStringList());
    QCOMPARE(iconKind(tray->icon()), IconKind::Normal);

    scene.host().sendTabClosed(name);
    QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("other") });
    QCOMPARE(bookkeepingFaults(scene.fixture.probe()), QStringList());
}

void tst_hostile::events_data()
{
    // After the script (scene.h): the menu as the user reads it, how many
    // entries are marked, the tray ("shown", "hidden", or "none" after
    // release or deletion), whether the plugin holds a window, and whether
    // the host's current window is shown.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<int>("marked");
    QTest::addColumn<QString>("tray");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("windowShown");

    const QStringList none;
    const QStringList alpha { QStringLiteral("alpha") };
    const QStringList markedAlpha { QStringLiteral("*alpha") };
    const QString shown = QStringLiteral("shown");
    const QString hidden = QStringLiteral("hidden");
    const QString gone = QStringLiteral("none");
    const auto row = [](const QString &name, const char *script) -> QTestData & {
        return QTest::newRow(qPrintable(name)) << QString::fromLatin1(script);
    };

    // Events that carry nothing usable. The deletion event reads no
    // argument: it acts all the same.
    for (const char *event : { "TabbedConfsWindowCreated", "TabbedConfsWindowDeleted", "TabAlert",
                               "TabActivatedByUser", "TabClosed" }) {
        const bool deletion = qstrcmp(event, "TabbedConfsWindowDeleted") == 0;
        for (const char *argument : { "", "/null" }) {
            const QString name = QStringLiteral("%1, %2").arg(
                QLatin1String(event), QLatin1String(*argument ? "null argument" : "no argument"));
            const QString script = QStringLiteral("window,tab:alpha,alert:alpha,send:%1%2")
                                       .arg(QLatin1String(event), QLatin1String(argument));
            QTest::newRow(qPrintable(name))
                << script << markedAlpha << 1 << (deletion ? hidden : shown) << !deletion << true;
        }
    }
    // Only the first argument names the window or the item; further ones are
    // something else: another window, another conference.
    row("first argument: window created, another window second",
        "window,send:TabbedConfsWindowCreated/spare/window,tab:alpha,close")
        << none << 0 << shown << true << false;
    row("first argument: window deleted, another window second",
        "window,tab:alpha,send:TabbedConfsWindowDeleted/window/spare")
        << alpha << 0 << hidden << false << true;
    row("first argument: alert, another conference second",
        "window,tab:alpha,tab:beta,send:TabAlert/alpha/beta")
        << QStringList { "*alpha", "beta" } << 1 << shown << true << true;
    row("first argument: activation, another conference second",
        "window,tab:alpha,tab:beta,alert:alpha,alert:beta,send:TabActivatedByUser/alpha/beta")
        << QStringList { "alpha", "*beta" } << 1 << shown << true << true;
    row("first argument: tab closed, another conference second",
        "window,tab:alpha,tab:beta,send:TabClosed/alpha/beta")
        << QStringList { "beta" } << 0 << shown << true << true;

    for (int type : { 0, 1, 31, 33, 255 }) {
        const QString script =
            QStringLiteral(
                "window,tab:alpha,alert:beta,send:TabAlert/alpha@%1,send:TabAlert/ghost@%1,"
                "send:TabActivatedByUser/beta@%1,send:TabClosed/beta@%1")
                .arg(type);
        QTest::newRow(qPrintable(QStringLiteral("tab events on item type %1").arg(type)))
            << script << QStringList { "alpha", "*beta" } << 1 << shown << true << true;
    }
    for (int id : { 0, 6, 999, 65535 }) {
        const QString script =
            QStringLiteral("window,tab:alpha,send:#%1/alpha,send:#%1/ghost,send:#%1/window")
                .arg(id);
        QTest::newRow(qPrintable(QStringLiteral("never registered id %1").arg(id)))
            << script << alpha << 0 << shown << true << true;
    }
    row("alert for a name with no tab", "window,alert:ghost")
        << QStringList { "*ghost" } << 1 << shown << true << true;
    row("activation and closing of a name with no entry",
        "window,tab:alpha,activate:ghost,closed:ghost")
        << alpha << 0 << shown << true << true;
    row("duplicate tab names", "window,tab:alpha,tab:alpha,alert:alpha,alert:alpha")
        << markedAlpha << 1 << shown << true << true;
    row("duplicate tab, one closed", "window,tab:alpha,tab:alpha,alert:alpha,closed:alpha")
        << none << 0 << shown << true << true;
    row("names differing in case and space",
        "window,tab:alpha,tab:Alpha,tab:alpha_,tab:alpha ,alert:Alpha")
        << QStringList { "alpha", "*Alpha", "alpha_", "alpha " } << 1 << shown << true << true;

    // The window's life out of order.
    row("window created, no argument, no window", "send:TabbedConfsWindowCreated")
        << none << 0 << hidden << false << false;
    row("window created with a null window", "send:TabbedConfsWindowCreated/null,tab:alpha")
        << none << 0 << hidden << false << false;
    row("null window while one is held", "window,send:TabbedConfsWindowCreated/null,tab:alpha")
        << alpha << 0 << shown << true << true;
    row("window announced twice", "window,announce,tab:alpha,close")
        << alpha << 0 << shown << true << false;
    row("window deleted twice", "window,tab:alpha,destroy,deleted,deleted")
        << alpha << 0 << hidden << false << false;
    row("window deleted before it was announced", "deleted,window,tab:alpha")
        << alpha << 0 << shown << true << true;
    row("window deleted, not reported", "window,tab:alpha,destroy,doubleclick,choose:alpha")
        << alpha << 0 << shown << false << false;
    row("window deleted, reported after a double click",
        "window,tab:alpha,destroy,doubleclick,deleted")
        << alpha << 0 << hidden << false << false;
    row("window deleted, not reported, then a new one",
        "window,tab:alpha,destroy,window,tab:beta,close")
        << QStringList { "alpha", "beta" } << 0 << shown << true << false;
    row("deletion reported, window kept", "window,tab:alpha,deleted,tab:beta,doubleclick,close")
        << alpha << 0 << hidden << false << false;
    row("window with no tab bar: a menu choice does nothing",
        "window:plain/hidden,alert:alpha,choose:alpha")
        << markedAlpha << 1 << shown << true << false;
    row("window with no tab bar: a double click shows it",
        "window:plain/hidden,alert:alpha,doubleclick")
        << markedAlpha << 1 << shown << true << true;
    row("window with no tab bar, closed", "window:plain,close")
        << none << 0 << shown << true << false;
    row("tabs without close buttons", "window:noclose,tab:alpha,tab:beta,alert:beta")
        << QStringList { "*beta" } << 1 << shown << true << true;

    // After release the tray is gone for good; window bookkeeping goes on,
    // and the watcher leaves the window alone (a hidden window could not be
    // brought back).
    row("after release: tab events",
        "window,tab:alpha,release,alert:alpha,activate:alpha,"
        "closed:alpha,send:TabAlert/alpha@1,send:#999/alpha")
        << none << 0 << gone << true << true;
    row("after release: events with no or null arguments",
        "window,release,send:TabAlert,"
        "send:TabClosed/null,send:TabbedConfsWindowCreated/null,send:TabbedConfsWindowCreated")
        << none << 0 << gone << true << true;
    row("after release: tab added", "window,release,tab:alpha,tab:beta")
        << none << 0 << gone << true << true;
    row("after release: close with tabs goes through", "window,tab:alpha,release,close")
        << none << 0 << gone << true << false;
    row("after release: window deleted", "window,release,deleted")
        << none << 0 << gone << false << true;
    row("after release: window deleted, then a new one", "window,release,destroy,deleted,window")
        << none << 0 << gone << true << true;
    row("after release: deletion reported, then announced again",
        "window,release,alert:alpha,activate:alpha,closed:alpha,deleted,announce")
        << none << 0 << gone << true << true;
    row("release twice", "window,release,release,alert:alpha") << none << 0 << gone << true << true;
    row("after release: a new window closes normally",
        "window,tab:alpha,release,tab:beta,close,window,tab:gamma,tab:delta,close")
        << none << 0 << gone << true << false;

    // Once the plugin object is gone the host must not reach it: the SDK
    // base unsubscribes it. The host's window, which the plugin watched,
    // lives on and closes normally.
    for (const char *ending :
         { "delete", "release,delete", "delete,unload", "release,delete,unload" }) {
        const QString name = QStringLiteral("after deletion: ") + QLatin1String(ending);
        const QString script = QStringLiteral("window,tab:alpha,alert:alpha,%1,alert:alpha,"
                                              "activate:alpha,closed:alpha,"
                                              "send:TabbedConfsWindowCreated/window,deleted,"
                                              "tab:beta,close")
                                   .arg(QLatin1String(ending));
        QTest::newRow(qPrintable(name)) << script << none << 0 << gone << false << false;
    }
    row("deleted, holding a settings page", "window,page,delete")
        << none << 0 << gone << false << true;
    // Unmapped with the library, a filter left on the window or its tab bar
    // would jump into freed code at the next event.
    row("after unload", "window,tab:alpha,unload,tab:beta,mousemove,closetab:alpha,close")
        << none << 0 << gone << false << false;
}

void tst_hostile::events()
{
    QFETCH(QString, script);
    QFETCH(QStringList, menu);
    QFETCH(int, marked);
    QFETCH(QString, tray);
    QFETCH(bool, held);
    QFETCH(bool, windowShown);

    Scene scene;
    QVERIFY2(scene.error().isEmpty(), qPrintable(scene.error()));
    const QPointer<QSystemTrayIcon> firstTray = scene.tray();
    QVERIFY2(scene.run(script), qPrintable(scene.error()));

    QSystemTrayIcon *icon = scene.tray();
    QCOMPARE(QString(!icon ? "none" : icon->isVisible() ? "shown" : "hidden"), tray);
    QCOMPARE(menuTexts(icon), menu);
    if (icon) {
        QCOMPARE(iconKind(icon->icon()), marked ? IconKind::Alert : IconKind::Normal);
        QCOMPARE(bookkeepingFaults(scene.fixture.probe()), QStringList());
        QCOMPARE(scene.fixture.probe().alertCount(), marked);
    } else {
        // Release and deletion take the tray object along.
        QVERIFY(!firstTray);
    }

    if (scene.fixture.instance()) {
        QCOMPARE(scene.fixture.heldWindow() != nullptr, held);
        // Released or not, the plugin object stays subscribed.
        QCOMPARE(scene.host().subscriptions().size(), 5);
    } else {
        QCOMPARE(scene.host().removedHandlers(),
                 QList<ondrix_sdk_0_2::EventHandler *>() << scene.handler());
        QVERIFY(scene.host().subscriptions().isEmpty());
        // It took its settings page and its window watcher along.
        QVERIFY(!scene.page());
        QVERIFY(!held);
    }
    QCOMPARE(scene.window() && scene.window()->isVisible(), windowShown);
}

QTEST_MAIN(tst_hostile)
#include "tst_hostile.moc"
