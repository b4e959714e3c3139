// SPDX-License-Identifier: MIT
// The demo messenger's host side, without a display: the events it sends and
// in which order, its windows' lifetime, plain-text tabs, and the settings
// page that goes back to its plugin.

#include "conferencewindow.h"
#include "demohost.h"
#include "hostedplugin.h"
#include "messenger.h"
#include "settingsdialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <memory>

using ondrix_sdk_0_2::EventHandler;
using ondrix_sdk_0_2::HostEvent;
using ondrix_sdk_0_2::HostItem;

namespace {

// Drives the demo host, its messenger, conference window and settings dialog, and checks what a
// plugin would notice of them. Recorder subscribes to these events and turns each one it receives
// into a line of text, so a test can compare a whole sequence at once. It does not unsubscribe
// itself: a test must call removeEventHandler before its Recorder goes. KeepingSettings stands in
// for a plugin that holds on to its settings page. Tests pick events from this list by index, so
// its order matters.
const QStringList chatWindowEvents = { QStringLiteral("Core/ChatWindow/TabbedConfsWindowCreated"),
                                       QStringLiteral("Core/ChatWindow/TabbedConfsWindowDeleted"),
                                       QStringLiteral("Core/ChatWindow/TabAlert"),
                                       QStringLiteral("Core/ChatWindow/TabActivatedByUser"),
                                       QStringLiteral("Core/ChatWindow/TabClosed") };

// Writes down what it hears as "event" or "event name" (for conference items).
class Recorder final : public EventHandler
{
public:
    // Recorders given the same `log` write into one list, which shows the order between them. The
    // id from each registration is kept with its event name, since a delivered event is identified
    // by id alone.
    explicit Recorder(DemoHost *host, int priority = 0, QStringList *log = nullptr)
        : m_log(log ? log : &m_ownLog)
    {
        for (const QString &event : chatWindowEvents)
            m_names.insert(host->registerEventHandler(event, this, priority), event);
    }

    void processEvent(HostEvent &event) override
    {
        // With the tag "high:", "Core/ChatWindow/TabAlert" becomes "high:TabAlert".
        QString line = QStringLiteral("%1%2").arg(m_tag, m_names.value(event.id).section('/', -1));
        // Window events carry a window, not an item, as their first argument, so they must be
        // sorted out before the cast below, which cannot check the type. Without arguments,
        // value(0) is null and only the name is logged.
        if (line.endsWith(QLatin1String("Created")) || line.endsWith(QLatin1String("Deleted"))) {
            firstArgument = event.args.value(0);
        } else if (const auto *item = static_cast<const HostItem *>(event.args.value(0))) {
            line += QStringLiteral(" %1/%2").arg(item->name).arg(item->type);
        }
        m_log->append(line);
        // Called last, so the event is already in the log when the callback adds or removes
        // handlers.
        if (onEvent)
            onEvent();
    }

    QStringList log() const { return *m_log; }
    void setTag(const QString &tag) { m_tag = tag; }

    // Kept as an address to compare, not to use: the window may be gone by then. Each later window
    // event overwrites it.
    void *firstArgument = nullptr;
    std::function<void()> onEvent;

private:
    QHash<quint16, QString> m_names;
    QStringList m_ownLog;
    // Points into this object when no shared log is given, so a Recorder must not be copied.
    QStringList *m_log;
    QString m_tag;
};

// A plugin's settings side that keeps its page after removeSettingsWidget.
class KeepingSettings final : public ondrix_sdk_0_2::SimplePluginInterface
{
public:
    KeepingSettings() = default;
    // Once the dialog has handed the page back it has no parent, so it is deleted here. If
    // something else deleted it first, the QPointer is null and this does nothing.
    ~KeepingSettings() override { delete page.data(); }
    Q_DISABLE_COPY(KeepingSettings)
    void release() override { }
    QString name() override { return QStringLiteral("keeper"); }
    QString description() override { return {}; }
    QString type() override { return QStringLiteral("other"); }
    QIcon *icon() override { return nullptr; }
    void setHostString(const QString & /*hostString*/) override { }
    QWidget *settingsWidget() override
    {
        page = new QLabel(QStringLiteral("kept"));
        return page;
    }
    // Only counts, leaving the page alive, so that a page deleted by the dialog shows up as a null
    // `page`.
    void removeSettingsWidget() override { ++removals; }
    void saveSettings() override { ++saves; }

    QPointer<QWidget> page;
    int removals = 0;
    int saves = 0;
};

} // namespace

// QTest runs the private slots one by one, and settingsPageGoesBack once for each row of its _data
// slot.
class tst_demo_host final : public QObject
{
    Q_OBJECT

private slots:
    void hostDeliversByPriority();
    void handlerRemovedWhileDelivering();
    void conferenceEvents();
    void closingWithTabsClosesThem();
    void tabTextsArePlainText();
    void settingsPageGoesBack_data();
    void settingsPageGoesBack();
};

void tst_demo_host::hostDeliversByPriority()
{
    DemoHost host;
    QStringList log;
    // The low priority registers first, so the expected order can come only from the priorities,
    // not from the order of registration.
    Recorder low(&host, 1, &log);
    Recorder high(&host, 5, &log);
    low.setTag(QStringLiteral("low:"));
    high.setTag(QStringLiteral("high:"));
    // An id belongs to the event name: registering the same name again gives the same id, even
    // with a null handler.
    QCOMPARE(host.registerEventHandler(chatWindowEvents.at(0), nullptr, 0),
             host.registerEventHandler(chatWindowEvents.at(0), nullptr, 0));
    QVERIFY(host.registerEventHandler(chatWindowEvents.at(0), nullptr, 0) !=
            host.registerEventHandler(chatWindowEvents.at(1), nullptr, 0));

    // send returns how many handlers received the event. The null handler registered for this
    // event above is not counted.
    QCOMPARE(host.send(chatWindowEvents.at(1), {}), 2);
    QCOMPARE(log,
             (QStringList { QStringLiteral("high:TabbedConfsWindowDeleted"),
                            QStringLiteral("low:TabbedConfsWindowDeleted") }));

    host.removeEventHandler(&high);
    QCOMPARE(host.send(chatWindowEvents.at(1), {}), 1);
    QCOMPARE(host.send(QStringLiteral("Core/Nobody/Listens"), {}), 0);
    host.removeEventHandler(&low);
}

void tst_demo_host::handlerRemovedWhileDelivering()
{
    DemoHost host;
    QStringList log;
    // The higher priority makes this one hear the event first, while the second is still waiting
    // for its turn.
    Recorder first(&host, 2, &log);
    auto second = std::make_unique<Recorder>(&host, 1, &log);
    // The first handler's event deletes the second, which must then hear
    // nothing more.
    first.onEvent = [&]() {
        if (second) {
            // Off the host first, then deleted, so the host is not left with a pointer to a dead
            // handler.
            host.removeEventHandler(second.get());
            second.reset();
        }
    };
    // Two handlers were registered when the send began, but the count covers only the one that was
    // reached.
    QCOMPARE(host.send(chatWindowEvents.at(1), {}), 1);
    QCOMPARE(log.size(), 1);
    host.removeEventHandler(&first);
}

void tst_demo_host::conferenceEvents()
{
    DemoHost host;
    Recorder recorder(&host);
    {
        Messenger messenger(&host);
        QVERIFY(!messenger.joinConference(QString()));
        QVERIFY(messenger.joinConference(QStringLiteral("a")));
        QVERIFY(messenger.joinConference(QStringLiteral("b")));
        // Joining again succeeds without adding a tab, as the list of two conferences below shows.
        QVERIFY(messenger.joinConference(QStringLiteral("a")));
        QPointer<ConferenceWindow> window = messenger.window();
        QVERIFY(window);
        QCOMPARE(recorder.firstArgument, static_cast<void *>(window.data()));
        QCOMPARE(window->conferences(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
        QCOMPARE(window->tabText(1), QStringLiteral("b"));

        // The only one of these three messages that ends up in the log: "zzz" was never joined,
        // and the user's own message in "a" raises no alert.
        QVERIFY(messenger.receiveMessage(QStringLiteral("b"), QStringLiteral("x"),
                                         QStringLiteral("hi")));
        QVERIFY(!messenger.receiveMessage(QStringLiteral("zzz"), QStringLiteral("x"),
                                          QStringLiteral("hi")));
        QVERIFY(messenger.sendMessage(QStringLiteral("a"), QStringLiteral("mine")));
        // The user's click on a tab.
        QTabBar *tabBar = window->tabBar();
        // A real click through the tab bar, expected in the log as TabActivatedByUser for "b".
        QTest::mouseClick(tabBar, Qt::LeftButton, {}, tabBar->tabRect(1).center());

        QVERIFY(messenger.leaveConference(QStringLiteral("a")));
        QVERIFY(!messenger.leaveConference(QStringLiteral("a")));
        QVERIFY(window);
        QVERIFY(messenger.leaveConference(QStringLiteral("b")));
        // The window with no tab left closes, and goes.
        QTRY_VERIFY(!window);
        // The messenger must forget the window as well, not keep a pointer to a deleted one.
        QVERIFY(!messenger.window());
    }
    // Three joins give a single window-created line and no line of their own. The number after the
    // slash is the item's type.
    QCOMPARE(recorder.log(),
             (QStringList {
                 QStringLiteral("TabbedConfsWindowCreated"), QStringLiteral("TabAlert b/32"),
                 QStringLiteral("TabActivatedByUser b/32"), QStringLiteral("TabClosed a/32"),
                 QStringLiteral("TabClosed b/32"), QStringLiteral("TabbedConfsWindowDeleted") }));
    host.removeEventHandler(&recorder);
}

void tst_demo_host::closingWithTabsClosesThem()
{
    DemoHost host;
    Recorder recorder(&host);
    Messenger messenger(&host);
    messenger.joinConference(QStringLiteral("a"));
    messenger.joinConference(QStringLiteral("b"));
    QPointer<ConferenceWindow> window = messenger.window();
    // Nothing keeps the window open here (no plugin): its conferences end.
    QVERIFY(window->close());
    QTRY_VERIFY(!window);
    // The tabs are reported closed in tab order, and the window's deletion comes after the last of
    // them.
    QCOMPARE(recorder.log(),
             (QStringList { QStringLiteral("TabbedConfsWindowCreated"),
                            QStringLiteral("TabClosed a/32"), QStringLiteral("TabClosed b/32"),
                            QStringLiteral("TabbedConfsWindowDeleted") }));

    // A new conference makes a new window.
    QVERIFY(messenger.joinConference(QStringLiteral("c")));
    QVERIFY(messenger.window());
    QCOMPARE(recorder.log().count(QStringLiteral("TabbedConfsWindowCreated")), 2);
    host.removeEventHandler(&recorder);
}

void tst_demo_host::tabTextsArePlainText()
{
    ConferenceWindow window;
    // Has both an "&", which a tab bar takes for a mnemonic, and markup, which must stay visible
    // as text.
    const QString name = QStringLiteral("R&D <b>team</b>");
    const int index = window.addConference(name);
    QCOMPARE(window.tabText(index), name);
    QCOMPARE(window.conferences(), QStringList { name });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Room for every character, the "&" included: wider than a stock tab bar
    // makes the same tab by the width of the "&" it would swallow (to within
    // a pixel: text widths are fractional, and each tab rounds its own).
    QTabWidget stock;
    // Gives the comparison tab a close button too, so that its width does not enter the
    // difference.
    stock.setTabsClosable(true);
    stock.addTab(new QWidget, name);
    stock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stock));
    const qreal ampersand =
        QFontMetricsF(window.tabBar()->font()).horizontalAdvance(QLatin1Char('&'));
    const int wider = window.tabBar()->tabRect(index).width() - stock.tabBar()->tabRect(0).width();
    // If the "&" is 9.4 px wide, a difference of 9 or 10 passes and 8 fails; a tab that swallowed
    // the "&" would come out near 0.
    QVERIFY2(
        qAbs(wider - ampersand) < 1,
        qPrintable(QStringLiteral("%1 px wider; the \"&\" is %2 px").arg(wider).arg(ampersand)));
    window.addConference(QStringLiteral("other"));
    // The second tab has to be current, or a switch to the first one would go unnoticed.
    window.setCurrentIndex(1);
    // Shortcuts act in the active window, and the stock tab widget was shown after this one.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Alt+D would switch to the first tab if its "&" made a mnemonic.
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(window.currentIndex(), 1);
}

void tst_demo_host::settingsPageGoesBack_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void tst_demo_host::settingsPageGoesBack()
{
    QFETCH(bool, accept);

    // The plugin itself deletes its page in removeSettingsWidget.
    {
        DemoHost host;
        HostedPlugin plugin;
        QVERIFY2(plugin.load(QStringLiteral(RAVLEN_PLUGIN_PATH)), qPrintable(plugin.errorString()));
        QVERIFY(plugin.start(&host, QStringLiteral("test")));
        QVERIFY(plugin.settingsPlugin());
        auto dialog =
            std::make_unique<SettingsDialog>(plugin.settingsPlugin(), plugin.plugin()->name());
        // A QPointer, so that the deletion of the page can be seen without touching it.
        QPointer<QWidget> page = dialog->page();
        QVERIFY(page);
        QCOMPARE(page->parentWidget(), dialog.get());
        const QList<QLabel *> labels = page->findChildren<QLabel *>();
        QVERIFY(!labels.isEmpty());
        accept ? dialog->accept() : dialog->reject();
        // Checked without running the event loop: the page must be gone by the time accept() or
        // reject() returns.
        QVERIFY(!page);
        // The dialog works with the plugin's settings object, so it goes before the plugin is
        // stopped.
        dialog.reset();
        plugin.stop();
    }

    // This one keeps it: the dialog must hand it back, not delete it.
    KeepingSettings keeper;
    auto dialog = std::make_unique<SettingsDialog>(&keeper, keeper.name());
    QCOMPARE(keeper.page->parentWidget(), dialog.get());
    accept ? dialog->accept() : dialog->reject();
    // Only OK saves, whereas the page goes back after either answer.
    QCOMPARE(keeper.saves, accept ? 1 : 0);
    QCOMPARE(keeper.removals, 1);
    dialog.reset();
    // A widget deletes its children, so the page outlives the dialog only because it was taken out
    // of it first.
    QVERIFY(keeper.page);
    QVERIFY(!keeper.page->parentWidget());
    // Still 1: destroying a dialog that was already answered does not hand the page back a second
    // time.
    QCOMPARE(keeper.removals, 1);

    // Dropped without an answer (its owner went): still handed back.
    auto *dropped = new SettingsDialog(&keeper, keeper.name());
    // Here the destructor alone has to hand the page back: removals goes from 1 to 2, and saves
    // stays as it was because nothing was accepted.
    delete dropped;
    QCOMPARE(keeper.removals, 2);
    QCOMPARE(keeper.saves, accept ? 1 : 0);
}

// Creates the QApplication that the widgets need. The .moc include has to follow because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_demo_host)
#include "tst_demo_host.moc"
