// The tray as the user meets it: the conference menu's entries and marks,
// the tray icon and the menu choice. Driven the way the host drives it: a
// real conference window and host events. What each desktop's clicks do is
// tests/sni/tst_sni's gestures table.

#include "ravlenplugin.h"
#include "rvtray.h"
#include "testhost.h"

#include <QtTest>

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

// Each test begins with an initialised plugin and an empty conference window that has been
// announced to it, so the tray is already visible. Table rows are played through run(), with
// verifyInvariants() after each step.
class tst_tray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsHiddenAndEmpty();
    void bookkeeping_data();
    void bookkeeping();
    void activationWithoutWindow();
    void contextMenuIsTheTraysMenu();
    void menuChoice_data();
    void menuChoice();
    void menuChoiceWithoutTabBar();
    void destructionHidesIcon();

private:
    void run(const QString &step);
    void verifyInvariants();

    std::unique_ptr<PluginFixture> m_fixture;
    // Owned by the test; the plugin merely learns of it through the created event.
    std::unique_ptr<QTabWidget> m_window;
};

void tst_tray::init()
{
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->initialised(), qPrintable(m_fixture->error()));
    m_window.reset(newConferenceWindow());
    m_fixture->host.sendWindowCreated(m_window.get());
}

void tst_tray::cleanup()
{
    // The plugin goes first, so that its teardown runs while the window it knows is still alive.
    m_fixture.reset();
    m_window.reset();
}

// One user-visible step: "add NAME" opens a tab at the end, "close NAME"
// closes its tab, "alert NAME" and "clear NAME" are the host's alert and the
// user's activation.
void tst_tray::run(const QString &step)
{
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    // Everything after the first space, further spaces included: "alert a " yields the name "a "
    // with its trailing space.
    const QString name = step.section(QLatin1Char(' '), 1);
    TestHost &host = m_fixture->host;
    if (verb == QLatin1String("add")) {
        // No host event is sent: the plugin notices the new tab from the window itself.
        m_window->addTab(new QWidget, name);
    } else if (verb == QLatin1String("close")) {
        // Removes the first tab with this text, and stops there because the delete shifts the
        // indexes. A name without a tab deletes nothing and only sends the event.
        for (int i = 0; i < m_window->count(); ++i) {
            if (m_window->tabText(i) == name) {
                delete m_window->widget(i);
                break;
            }
        }
        host.sendTabClosed(name);
    } else if (verb == QLatin1String("alert")) {
        host.sendTabAlert(name);
    } else if (verb == QLatin1String("clear")) {
        host.sendTabActivated(name);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

void tst_tray::verifyInvariants()
{
    const rvtray *tray = m_fixture->tray();
    const QHash<QString, QAction *> &actions = tray->actions();
    const QHash<QString, bool> &alerts = tray->alerts();
    // Equal sizes, together with the lookup of every alerts key in actions below, prove that both
    // hashes hold the same names.
    QCOMPARE(actions.size(), alerts.size());
    int marked = 0;
    for (auto it = alerts.cbegin(); it != alerts.cend(); ++it) {
        QAction *action = actions.value(it.key());
        QVERIFY2(action, qPrintable(it.key()));
        QVERIFY(tray->contextMenu()->actions().contains(action));
        QVERIFY(hasIcon(action->icon(), it.value() ? ":/icons/icon2.png" : ":/icons/icon1.png"));
        // Counted afresh from the hash. If marking "a" twice raised the tray's own count to 2, it
        // would differ from the 1 found here.
        marked += it.value() ? 1 : 0;
    }
    // Each known action was found in the menu above, so an equal size rules out leftover entries
    // that the hashes do not know.
    QCOMPARE(tray->contextMenu()->actions().size(), actions.size());
    QCOMPARE(tray->alertCount(), marked);
    QVERIFY(hasIcon(tray->icon(), marked ? ":/icons/icon2.png" : ":/icons/icon1.png"));
}

void tst_tray::startsHiddenAndEmpty()
{
    // init() has already announced a window, so a new plugin is needed to see the initial state.
    // The explicit reset() removes the old one first; with the assignment alone, the new fixture
    // would be built while the old one still existed.
    m_fixture.reset();
    m_fixture = std::make_unique<PluginFixture>();
    rvtray *tray = m_fixture->tray();
    // Through QObject: the class is final, so a direct call would bind to
    // the library's hidden symbol.
    QCOMPARE(static_cast<QObject *>(tray)->metaObject()->className(), "rvtray");
    QVERIFY(!tray->parent());
    QVERIFY(!tray->isVisible());
    QVERIFY(tray->contextMenu()->actions().isEmpty());
    QVERIFY(tray->toolTip().isEmpty());
    verifyInvariants();
}

void tst_tray::bookkeeping_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("menu");

    // Both texts are split at commas, so names cannot contain one. "add a,add b,alert b" becomes
    // three steps, and the expected "a,*b" two entries, the star standing for a mark.
    auto row = [](const char *tag, const QString &steps, const QString &menu) {
        QTest::newRow(tag) << steps.split(QLatin1Char(','), Qt::SkipEmptyParts)
                           << menu.split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    row("added tabs in order", "add a,add b,add c", "a,b,c");
    row("alert marks", "add a,add b,alert b", "a,*b");
    row("mark twice counts once", "add a,alert a,alert a", "*a");
    row("one clear after a double mark", "add a,alert a,alert a,clear a", "a");
    row("clear unmarked", "add a,clear a", "a");
    row("two marked, one cleared", "add a,add b,alert a,alert b,clear a", "a,*b");
    row("two marked, both cleared", "add a,add b,alert a,alert b,clear a,clear b", "a,b");
    row("close marked", "add a,add b,alert a,close a", "b");
    row("close one of two marked", "add a,add b,alert a,alert b,close a", "*b");
    row("close unmarked", "add a,add b,close a", "b");
    row("re-adding keeps mark and place", "add a,add b,alert a,add a", "*a,b");
    // Closing forgets the entry completely, so "a" comes back behind "b", whereas the row above
    // keeps its place because "a" was never closed.
    row("closed and re-added goes to the end", "add a,add b,close a,add a", "b,a");
    row("alert on an unknown name adds it marked", "add a,alert x", "a,*x");
    row("activation of an unknown name", "add a,clear x", "a");
    row("close of an unknown name", "add a,alert a,close x", "*a");
    // The last step ends in a space that belongs to the name, so "a", "A" and "a " are three
    // separate entries.
    row("names compare exactly", "add a,alert A,alert a ", "a,*A,*a ");
    // A single & in an action's text would be taken as a mnemonic marker and vanish from the menu.
    row("mnemonic character shown as is", "add R&D,add &x,alert R&D", "*R&D,&x");
    // In a menu a tab character starts the shortcut column, so the entry displays a space. The
    // name keeps its tab, otherwise the alert would not find the entry.
    row("tab shown as a space", "add a\tb,alert a\tb", "*a b");
}

void tst_tray::bookkeeping()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, menu);

    for (const QString &step : steps) {
        run(step);
        // Checked after every step, so that a wrong state in between is caught even if a later
        // step would repair it.
        verifyInvariants();
    }
    QCOMPARE(menuTexts(m_fixture->tray()), menu);
}

void tst_tray::activationWithoutWindow()
{
    m_fixture->host.sendWindowDeleted();
    // The widget still exists but the plugin was told it is gone. Hidden, it would reveal a double
    // click that acts on it anyway.
    m_window->hide();
    activateTray(m_fixture->tray(), QSystemTrayIcon::DoubleClick);
    QVERIFY(!m_window->isVisible());
}

void tst_tray::contextMenuIsTheTraysMenu()
{
    rvtray *tray = m_fixture->tray();
    QMenu *menu = tray->contextMenu();
    QVERIFY(menu);
    QVERIFY(!menu->parent());
    m_window->addTab(new QWidget, QStringLiteral("a"));
    QCOMPARE(menu->actions().first()->parent(), menu);
    // The menu goes with the tray, taking its entries along.
    QPointer<QMenu> guard = menu;
    QPointer<QAction> entry = menu->actions().first();
    // The menu has no parent to delete it, so that is up to the tray; the entry goes as a child of
    // the menu.
    m_fixture->loaded().plugin()->release();
    QVERIFY(!guard);
    QVERIFY(!entry);
}

void tst_tray::menuChoice_data()
{
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("expected"); // -1: nothing happens

    const QString a = QStringLiteral("a");
    QTest::newRow("its tab") << QStringList { "x", "a", "y" } << a << false << 1;
    QTest::newRow("first of two equal tabs") << QStringList { "x", "a", "a" } << a << false << 1;
    QTest::newRow("exact text only") << QStringList { "A", "a " } << a << false << -1;
    // A marked entry looks for "*a" first and for "a" only if that fails. Here it picks index 1
    // although "a" is at 0; in the next row it falls back to "a".
    QTest::newRow("marked: the *name tab") << QStringList { "a", "*a" } << a << true << 1;
    QTest::newRow("marked: else its own tab") << QStringList { "x", "a" } << a << true << 1;
    QTest::newRow("marked: no tab at all") << QStringList { "x" } << a << true << -1;
    QTest::newRow("mnemonic in name") << QStringList { "RD", "R&D" } << "R&D" << false << 1;
    QTest::newRow("empty name") << QStringList { "x", "" } << "" << false << 1;
}

void tst_tray::menuChoice()
{
    QFETCH(QStringList, tabs);
    QFETCH(QString, entry);
    QFETCH(bool, marked);
    QFETCH(int, expected);

    for (const QString &tab : tabs)
        m_window->addTab(new QWidget, tab);
    // The entry comes from the host's alert, so a name without a tab gets one.
    m_fixture->host.sendTabAlert(entry);
    if (!marked)
        m_fixture->host.sendTabActivated(entry);
    // The tabs to be found are at index 1, so starting hidden at index 0 makes both the switch and
    // the showing observable.
    m_window->setCurrentIndex(0);
    m_window->hide();

    QAction *action = entryFor(m_fixture->tray(), entry);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(m_window->currentIndex(), expected < 0 ? 0 : expected);
    QCOMPARE(m_window->isVisible(), expected >= 0);
    // Choosing an entry does not clear its mark; that is left to the host's activation event.
    QCOMPARE(m_fixture->tray()->alerts().value(entry), marked);
}

void tst_tray::menuChoiceWithoutTabBar()
{
    // A window without a tab bar offers nothing to select and must stay hidden. Being a local, it
    // is destroyed while the plugin still runs, as in tst_plugin's windowDestroyedByHost().
    QWidget plain;
    m_fixture->host.sendWindowCreated(&plain);
    m_fixture->host.sendTabAlert(QStringLiteral("a"));
    entryFor(m_fixture->tray(), QStringLiteral("a"))->trigger();
    QVERIFY(!plain.isVisible());
}

void tst_tray::destructionHidesIcon()
{
    QPointer<rvtray> tray = m_fixture->tray();
    QVERIFY(tray->isVisible());
    // Hiding clears nothing: a later window finds the entries in place.
    m_window->addTab(new QWidget, QStringLiteral("a"));
    m_fixture->host.sendTabAlert(QStringLiteral("a"));
    m_fixture->host.sendWindowDeleted();
    QVERIFY(!tray->isVisible());
    QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*a") });
    m_fixture->host.sendWindowCreated(m_window.get());
    QVERIFY(tray->isVisible());
    QCOMPARE(menuTexts(tray), QStringList { QStringLiteral("*a") });
    QVERIFY(hasIcon(tray->icon(), ":/icons/icon2.png"));

    // Released while the icon is visible and a window is known, so the tray is destroyed in full
    // use.
    m_fixture->loaded().plugin()->release();
    QVERIFY(!tray);
}

QTEST_MAIN(tst_tray)
#include "tst_tray.moc"
