// SPDX-License-Identifier: MIT
// The activation token a tray host hands the tray's item for the user's
// gesture (ProvideXdgActivationToken), on a Wayland desktop (sway, through
// desktop.sh), the test playing the tray host over D-Bus against our own
// watcher, once with Qt's item and once with KDE's (Plasma's platform
// theme): the item takes the token and answers (Qt 5.15's own item would
// answer UnknownMethod, after which GNOME Shell's extension offers it no
// token again), serves its interface as before, and no token is left in the
// environment once a gesture used it or the window hid. Whether the
// compositor then brings the window forward is the real desktops' to say:
// the matrix's Wayland sessions.

#include "snihost.h"
#include "testhost.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <qpa/qplatformmenu.h>

#include <memory>

namespace {

const int doubleClickIntervalMs = 1500;
const char *const tokenVariable = "XDG_ACTIVATION_TOKEN";

} // namespace

class tst_activationtoken final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tokenTaken();
    void itemServedAsBefore();
    void tokenNotLeft_data();
    void tokenNotLeft();

private:
    QString announceWindow();
    // A call to the item (at `interface`'s `method`), sent as the host
    // sends it, and its answer; the event loop runs meanwhile, for the item
    // lives in this process.
    QDBusMessage callItem(const QString &item, const QString &interface, const QString &method,
                          const QVariantList &arguments = {});
    QDBusMessage provideToken(const QString &item);

    QString m_busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    QProcess m_watcher;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<PluginFixture> m_plugin;
    std::unique_ptr<QTabWidget> m_window;
};

void tst_activationtoken::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
             "run me on a Wayland desktop (desktop.sh sway)");
    if (QT_VERSION_MAJOR == 6 &&
        qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == QLatin1String("kde"))
        QSKIP("Debian 12 has Plasma's platform theme for Qt 5 alone");
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
    m_sni = std::make_unique<SniHost>(m_busAddress);
    QVERIFY(m_sni->isConnected());
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_watcher.start(QStringLiteral(RAVLEN_SNWATCHER_PATH), QStringList());
    QVERIFY2(m_watcher.waitForStarted(), qPrintable(m_watcher.errorString()));
    QTRY_VERIFY(m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
}

void tst_activationtoken::init()
{
    qunsetenv(tokenVariable);
    // A plugin left by a test whose init() failed goes before the host it
    // was given, which it unsubscribes from as it goes.
    m_plugin.reset();
    m_host = std::make_unique<TestHost>();
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(m_host.get()));
    QVERIFY(m_plugin->tray());
    // The item the run asked for: Qt's own, or KDE's under Plasma's theme.
    const QPlatformMenu *menu = m_plugin->tray()->contextMenu()->platformMenu();
    QVERIFY(menu);
    const bool kde = qEnvironmentVariable("QT_QPA_PLATFORMTHEME") == QLatin1String("kde");
    QCOMPARE(menu->inherits("QDBusPlatformMenu"), !kde);
    m_window = std::make_unique<QTabWidget>();
    m_window->setTabsClosable(true);
    m_window->resize(320, 200);
}

void tst_activationtoken::cleanup()
{
    if (m_plugin && m_plugin->plugin())
        m_plugin->plugin()->release();
    m_window.reset();
    m_plugin.reset();
    m_host.reset();
    QTRY_VERIFY(m_sni->registeredItems().isEmpty());
}

QString tst_activationtoken::announceWindow()
{
    m_window->addTab(new QWidget, QStringLiteral("alpha"));
    m_host->sendWindowCreated(m_window.get());
    QElapsedTimer clock;
    clock.start();
    while (m_sni->registeredItems().size() != 1 && clock.elapsed() < 5000)
        QTest::qWait(10);
    return m_sni->registeredItems().value(0);
}

QDBusMessage tst_activationtoken::callItem(const QString &item, const QString &interface,
                                           const QString &method, const QVariantList &arguments)
{
    const int slash = item.indexOf(QLatin1Char('/'));
    QDBusMessage call =
        QDBusMessage::createMethodCall(item.left(slash), item.mid(slash), interface, method);
    call.setArguments(arguments);
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("host"));
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    if (!watcher.isFinished())
        QSignalSpy(&watcher, &QDBusPendingCallWatcher::finished).wait(10000);
    return watcher.reply();
}

QDBusMessage tst_activationtoken::provideToken(const QString &item)
{
    return callItem(item, QStringLiteral("org.kde.StatusNotifierItem"),
                    QStringLiteral("ProvideXdgActivationToken"),
                    { QStringLiteral("ravlen-test-token") });
}

// The host's token is taken, with a reply that tells the host so.
void tst_activationtoken::tokenTaken()
{
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    QCOMPARE(provideToken(item).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage introspection = callItem(
        item, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QVERIFY(introspection.arguments().value(0).toString().contains(
        QStringLiteral("ProvideXdgActivationToken")));
}

// Standing in front of the item's own adaptor changes nothing else a host
// reads: every property (GetAll, as Plasma and waybar read them), the
// signals, the clicks.
void tst_activationtoken::itemServedAsBefore()
{
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    QCOMPARE(provideToken(item).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage reply =
        callItem(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                 { QStringLiteral("org.kde.StatusNotifierItem") });
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const auto properties =
        qdbus_cast<QVariantMap>(reply.arguments().value(0).value<QDBusArgument>());
    for (const char *name :
         { "Id", "Title", "Status", "Category", "Menu", "IconName", "IconPixmap", "ToolTip" }) {
        QVERIFY2(properties.contains(QLatin1String(name)), name);
    }
    QCOMPARE(properties.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    QCOMPARE(qdbus_cast<QDBusObjectPath>(properties.value(QStringLiteral("Menu"))).path(),
             QStringLiteral("/MenuBar"));
    QVERIFY(!m_sni->iconPixmaps(item).isEmpty());
    QCOMPARE(m_sni->toolTipTitle(item), QStringLiteral("No new messages"));
    // A change still reaches the host.
    const int toolTips = m_sni->newToolTipCount();
    m_host->sendTabAlert(QStringLiteral("alpha"));
    QTRY_VERIFY(m_sni->newToolTipCount() > toolTips);
    QTRY_VERIFY(m_sni->toolTipTitle(item).contains(QStringLiteral("alpha")));
    // And a click still reaches the tray: a double click hides the window.
    m_window->show();
    QTRY_VERIFY(m_window->isActiveWindow());
    QVERIFY2(m_sni->activate(item, 2), qPrintable(m_sni->error()));
    QTRY_VERIFY(!m_window->isVisible());
}

void tst_activationtoken::tokenNotLeft_data()
{
    QTest::addColumn<QStringList>("gesture");
    QTest::addColumn<bool>("shown");
    // The window in front: the double click hides it.
    QTest::newRow("double click hides")
        << QStringList { QStringLiteral("Activate"), QStringLiteral("Activate") } << true;
    // Hidden: the double click brings it up, with the token.
    QTest::newRow("double click shows")
        << QStringList { QStringLiteral("Activate"), QStringLiteral("Activate") } << false;
}

// Once a gesture is over, no token is in the environment, where a child
// process would inherit it (Qt 6 keeps the host's token there).
void tst_activationtoken::tokenNotLeft()
{
    QFETCH(QStringList, gesture);
    QFETCH(bool, shown);
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    if (shown) {
        m_window->show();
        QTRY_VERIFY(m_window->isActiveWindow());
    }
    QCOMPARE(provideToken(item).type(), QDBusMessage::ReplyMessage);
    QVERIFY2(m_sni->callInTurn(item, gesture), qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->isVisible(), !shown);
    QVERIFY2(!qEnvironmentVariableIsSet(tokenVariable),
             qPrintable(qEnvironmentVariable(tokenVariable)));
}

QTEST_MAIN(tst_activationtoken)
#include "tst_activationtoken.moc"
