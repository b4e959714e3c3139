// SPDX-License-Identifier: MIT
// The tray as the user meets it: the conference menu's entries and marks,
// the tray icon and the menu choice. Driven the way the host drives it: a
// real conference window and host events. What each desktop's clicks do is
// tests/desktop/tst_sni's gestures table.

#include "scene.h"
#include "testhost.h"

#include <QTest>

#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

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
    void longMenuScrolls();
    void destructionHidesIcon();

private:
    std::unique_ptr<PluginFixture> m_fixture;
    std::unique_ptr<QTabWidget> m_window;
};

void tst_tray::init()
{
    // The plugin is loaded before the window is announced, as only a loaded plugin can take the
    // host's event. The host gets a bare pointer; m_window keeps ownership.
    m_fixture = std::make_unique<PluginFixture>();
    QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
    m_window.reset(newConferenceWindow());
    m_fixture->host.sendWindowCreated(m_window.get());
}

void tst_tray::cleanup()
{
    // The plugin goes first, while the window it was told about still exists.
    m_fixture.reset();
    m_window.reset();
}

void tst_tray::startsHiddenAndEmpty()
{
    // init has already announced a window, which makes the tray visible, so the untouched state
    // needs a new plugin. The explicit reset matters: plain assignment would build the second
    // fixture while the first was still alive.
    m_fixture.reset();
    m_fixture = std::make_unique<PluginFixture>();
    QSystemTrayIcon *tray = m_fixture->tray();
    QCOMPARE(tray->metaObject()->className(), "rvtray");
    QVERIFY(!tray->parent());
    QVERIFY(!tray->isVisible());
    QVERIFY(tray->contextMenu()->actions().isEmpty());
    QCOMPARE(tray->toolTip(), QStringLiteral("No new messages"));
    QCOMPARE(bookkeepingFaults(m_fixture->probe()), QStringList());
}

void tst_tray::bookkeeping_data()
{
    // A script (scene.h) on a hidden window, and the menu it leaves.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("menu");

    auto row = [](const char *tag, const QString &script, const QString &menu) {
        // The expected menu is split at commas, so a name in these rows can't contain one. Spaces
        // are kept, which the row with "*a " relies on.
        QTest::newRow(tag) << script << menu.split(QLatin1Char(','), Qt::SkipEmptyParts);
    };
    row("added tabs in order", "tab:a,tab:b,tab:c", "a,b,c");
    row("alert marks", "tab:a,tab:b,alert:b", "a,*b");
    row("mark twice counts once", "tab:a,alert:a,alert:a", "*a");
    // The mark is a state, not a tally: two alerts followed by one activation must give "a", not
    // "*a".
    row("one clear after a double mark", "tab:a,alert:a,alert:a,activate:a", "a");
    row("clear unmarked", "tab:a,activate:a", "a");
    row("two marked, one cleared", "tab:a,tab:b,alert:a,alert:b,activate:a", "a,*b");
    row("two marked, both cleared", "tab:a,tab:b,alert:a,alert:b,activate:a,activate:b", "a,b");
    row("close marked", "tab:a,tab:b,alert:a,closetab:a", "b");
    row("close one of two marked", "tab:a,tab:b,alert:a,alert:b,closetab:a", "*b");
    row("close unmarked", "tab:a,tab:b,closetab:a", "b");
    row("re-adding keeps mark and place", "tab:a,tab:b,alert:a,tab:a", "*a,b");
    row("closed and re-added goes to the end", "tab:a,tab:b,closetab:a,tab:a", "b,a");
    // An alert alone is enough to create an entry, while the activation in the next row creates
    // none.
    row("alert on an unknown name adds it marked", "tab:a,alert:x", "a,*x");
    row("activation of an unknown name", "tab:a,activate:x", "a");
    row("close of an unknown name", "tab:a,alert:a,closetab:x", "*a");
    // Case and a trailing space each make a different conference, so the three names give three
    // entries and the plain "a" stays unmarked.
    row("names compare exactly", "tab:a,alert:A,alert:a ", "a,*A,*a ");
    // How a name reads, marked and not, is tst_hostile's names table.
}

void tst_tray::bookkeeping()
{
    QFETCH(QString, script);
    QFETCH(QStringList, menu);

    // The scene loads the plugin itself: a process has one plugin instance.
    m_fixture.reset();
    Scene scene;
    QVERIFY2(scene.run(QStringLiteral("window:hidden")), qPrintable(scene.error()));
    const QStringList operations = Scene::operations(script);
    // The operations run one at a time so that the bookkeeping is checked after each of them. A
    // slip that a later operation would cancel out still fails, at the step that caused it.
    for (const QString &operation : operations) {
        QVERIFY2(scene.runOne(operation), qPrintable(scene.error()));
        QCOMPARE(bookkeepingFaults(scene.fixture.probe()), QStringList());
    }
    QCOMPARE(menuTexts(scene.tray()), menu);
}

void tst_tray::activationWithoutWindow()
{
    // The window object lives on in m_window; only the host's word says it is gone. A plugin that
    // kept the old pointer would show it again on the double click.
    m_fixture->host.sendWindowDeleted();
    m_window->hide();
    activateTray(m_fixture->tray(), QSystemTrayIcon::DoubleClick);
    QVERIFY(!m_window->isVisible());
}

void tst_tray::contextMenuIsTheTraysMenu()
{
    QSystemTrayIcon *tray = m_fixture->tray();
    QMenu *menu = tray->contextMenu();
    QVERIFY(menu);
    // The tray is no widget and so can't be the menu's parent, and QSystemTrayIcon takes no
    // ownership of its context menu. Nothing in Qt would delete this menu, which is why its end is
    // checked below.
    QVERIFY(!menu->parent());
    m_window->addTab(new QWidget, QStringLiteral("a"));
    QCOMPARE(menu->actions().first()->parent(), menu);
    // The menu goes with the tray, taking its entries along.
    QPointer<QMenu> guard = menu;
    QPointer<QAction> entry = menu->actions().first();
    m_fixture->plugin()->release();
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
    // Both tabs could match the marked entry "a". The one titled "*a" wins, at index 1, although
    // the plain "a" comes first.
    QTest::newRow("marked: the *name tab") << QStringList { "a", "*a" } << a << true << 1;
    QTest::newRow("marked: else its own tab") << QStringList { "x", "a" } << a << true << 1;
    QTest::newRow("marked: no tab at all") << QStringList { "x" } << a << true << -1;
    // If the ampersand were dropped as a mnemonic, the choice would land on "RD" at index 0
    // instead of 1.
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
    // The alert left the entry marked; the activation clears the mark and keeps the entry.
    if (!marked)
        m_fixture->host.sendTabActivated(entry);
    // Each successful row expects index 1, so starting at 0 on a hidden window makes both the tab
    // switch and the showing visible to the checks.
    m_window->setCurrentIndex(0);
    m_window->hide();

    QAction *action = entryFor(m_fixture->tray(), entry);
    QVERIFY(action);
    action->trigger();
    // With -1 the window must stay as it was. For the tab "x" and the marked entry "a", the index
    // stays 0, the window stays hidden and the entry still reads "*a".
    QCOMPARE(m_window->currentIndex(), expected < 0 ? 0 : expected);
    QCOMPARE(m_window->isVisible(), expected >= 0);
    // Its tab brought up, the chosen conference is no longer marked.
    const bool stillMarked = marked && expected < 0;
    QCOMPARE(shownText(action->text()), stillMarked ? QLatin1Char('*') + entry : entry);
    QCOMPARE(hasIcon(m_fixture->tray()->icon(), ":/icons/icon2.png"), stillMarked);
}

// Qt's own menu (the XEmbed tray's, as here, where Qt has no tray of its
// own) is one column that scrolls once it is taller than the screen, rather
// than columns side by side, which long names would widen past the screen.
void tst_tray::longMenuScrolls()
{
    QMenu *menu = m_fixture->tray()->contextMenu();
    // Names as wide as each other: the digits are.
    const auto name = [](int index) {
        return QString(37, QLatin1Char('x')) +
            QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
    };
    m_window->addTab(new QWidget, name(0));
    const QSize one = menu->sizeHint();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int count = 2 * screen.height() / one.height();
    for (int index = 1; index < count; ++index)
        m_window->addTab(new QWidget, name(index));
    QCOMPARE(menu->actions().size(), count);
    QVERIFY(menu->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, menu));
    QCOMPARE(menu->sizeHint().width(), one.width());
    QVERIFY(menu->sizeHint().height() > screen.height());
}

void tst_tray::destructionHidesIcon()
{
    // A QPointer turns null when its object is deleted, which is how the last check sees that
    // release destroyed the tray.
    QPointer<QSystemTrayIcon> tray = m_fixture->tray();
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

    m_fixture->plugin()->release();
    QVERIFY(!tray);
}

QTEST_MAIN(tst_tray)
#include "tst_tray.moc"
