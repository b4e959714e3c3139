// The tray on the StatusNotifierItem path, end to end: the plugin, loaded as
// the host loads it, against a StatusNotifierWatcher of our own on a private
// session bus, driven and read over D-Bus the way a desktop's tray host does.
//
// Qt offers its D-Bus tray only on a desktop platform, not on offscreen: the
// test runs through tests/desktop/desktop.sh on its bare desktop (an X server
// and a private session bus, no tray host: the test is the tray host).

#include "ravlenplugin.h"
#include "rvtray.h"
#include "snihost.h"
#include "testhost.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <qpa/qplatformmenu.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Short, so that the tests that wait it out stay quick.
const int doubleClickIntervalMs = 250;

// The icon as a StatusNotifierItem carries it: square, the image centred.
QImage squared(const QImage &image)
{
    const int side = qMax(image.width(), image.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
    return square;
}

// Whether one of the item's images is the PNG at its own size, pixel for
// pixel, as it is or centred in a square (Qt's own tray squares its icons).
// Compared premultiplied: the item's data went through a pixmap.
bool showsPng(const QList<QImage> &pixmaps, const char *fileName)
{
    const QImage png = QImage(QStringLiteral(RAVLEN_ICONS_DIR "/") + QLatin1String(fileName))
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (png.isNull())
        return false;
    const QImage square = squared(png);
    return std::any_of(pixmaps.begin(), pixmaps.end(), [&](const QImage &pixmap) {
        const QImage image = pixmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return image == png || image == square;
    });
}

// Whether the tray's menu goes out through Qt's own dbusmenu export rather
// than a desktop theme's (KDE's and LXQt's use libdbusmenu-qt).
bool exportedByQt(QMenu *menu)
{
    const QPlatformMenu *platformMenu = menu->platformMenu();
    return platformMenu && platformMenu->inherits("QDBusPlatformMenu");
}

} // namespace

class tst_sni : public QObject
{
    Q_OBJECT

public:
    explicit tst_sni(QString busAddress)
        : m_busAddress(std::move(busAddress))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trayTakesTheDBusPath();
    void itemFollowsTheWindow();
    void iconShowsAlerts();
    void menuListsConferences();
    void clickedEntrySelectsItsTab_data();
    void clickedEntrySelectsItsTab();
    void menuLabels_data();
    void menuLabels();
    void activateTwiceToggles();

private:
    // Announces the conference window and waits for the tray's item.
    QString announceWindow();
    void addTabs(const QStringList &names);
    // Whether the item has left the watcher or reports itself hidden.
    bool itemGone(const QString &item);
    int menuId(const QString &item, const QString &label);

    QString m_busAddress;
    QProcess m_watcher;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LoadedPlugin> m_plugin;
    std::unique_ptr<QTabWidget> m_window;
};

void tst_sni::initTestCase()
{
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);

    m_sni = std::make_unique<SniHost>(m_busAddress);
    QVERIFY(m_sni->isConnected());
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_watcher.start(QStringLiteral(RAVLEN_SNWATCHER_PATH), QStringList());
    QVERIFY2(m_watcher.waitForStarted(), qPrintable(m_watcher.errorString()));
    QTRY_VERIFY(m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));

    // Qt asks once per process whether a tray host is there, when the first
    // tray icon is built: the host registers before any plugin is loaded.
    QCOMPARE(m_sni->watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(),
             false);
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
    QCOMPARE(m_sni->watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(),
             true);
}

void tst_sni::cleanupTestCase()
{
    m_sni.reset();
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.terminate();
        QVERIFY(m_watcher.waitForFinished());
    }
}

void tst_sni::init()
{
    m_host = std::make_unique<TestHost>();
    m_plugin = std::make_unique<LoadedPlugin>();
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(m_host.get()));
    QVERIFY(m_plugin->tray());

    m_window = std::make_unique<QTabWidget>();
    m_window->setTabsClosable(true);
    m_window->resize(320, 200);
}

void tst_sni::cleanup()
{
    if (m_plugin && m_plugin->plugin())
        m_plugin->plugin()->release();
    m_window.reset();
    m_plugin.reset();
    m_host.reset();
    // Let the bus and the watcher settle before the next tray comes.
    QTRY_VERIFY(m_sni->registeredItems().isEmpty());
}

void tst_sni::trayTakesTheDBusPath()
{
    QCOMPARE(m_sni->watcherProperty(QStringLiteral("ProtocolVersion")).toInt(), 0);
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    // Qt gives the context menu a platform menu only on its D-Bus path.
    QVERIFY(m_plugin->tray()->contextMenu()->platformMenu());
}

void tst_sni::itemFollowsTheWindow()
{
    QVERIFY(m_sni->registeredItems().isEmpty());
    const int registeredBefore = int(m_sni->itemsRegistered().size());

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    QTRY_COMPARE(m_sni->itemsRegistered().mid(registeredBefore), QStringList { item });
    QCOMPARE(m_sni->itemProperty(item, QStringLiteral("Status")).toString(),
             QStringLiteral("Active"));

    // The host reports the window deleted, then deletes it.
    m_host->sendWindowDeleted();
    m_window.reset();
    QTRY_VERIFY(itemGone(item));
    if (!m_sni->registeredItems().contains(item))
        QTRY_VERIFY(m_sni->itemsUnregistered().contains(item));

    // A new window brings the item back, with the conferences kept.
    m_window = std::make_unique<QTabWidget>();
    m_window->setTabsClosable(true);
    const QString again = announceWindow();
    QVERIFY(!again.isEmpty());
    QCOMPARE(m_sni->registeredItems(), QStringList { again });

    // release() takes the tray away with its item.
    m_plugin->plugin()->release();
    QTRY_VERIFY(itemGone(again));
}

void tst_sni::iconShowsAlerts()
{
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta") });

    QList<QImage> pixmaps = m_sni->iconPixmaps(item);
    QVERIFY2(!pixmaps.isEmpty(), qPrintable(m_sni->error()));
    QVERIFY(showsPng(pixmaps, "icon1.png"));
    QVERIFY(!showsPng(pixmaps, "icon2.png"));

    const int newIcons = m_sni->newIconCount();
    m_host->sendTabAlert(QStringLiteral("beta"));
    QTRY_VERIFY(m_sni->newIconCount() > newIcons);
    pixmaps = m_sni->iconPixmaps(item);
    QVERIFY(showsPng(pixmaps, "icon2.png"));
    QVERIFY(!showsPng(pixmaps, "icon1.png"));

    m_host->sendTabActivated(QStringLiteral("beta"));
    QTRY_VERIFY(showsPng(m_sni->iconPixmaps(item), "icon1.png"));
    QVERIFY(!showsPng(m_sni->iconPixmaps(item), "icon2.png"));
}

void tst_sni::menuListsConferences()
{
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    QVERIFY(m_sni->menu(item).isEmpty());

    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") });
    QTRY_COMPARE(
        SniHost::shownLabels(m_sni->menu(item)),
        QStringList({ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") }));

    m_host->sendTabAlert(QStringLiteral("beta"));
    QTRY_COMPARE(
        SniHost::shownLabels(m_sni->menu(item)),
        QStringList({ QStringLiteral("alpha"), QStringLiteral("*beta"), QStringLiteral("gamma") }));

    // Closing a tab drops its entry; reopened, it goes to the end.
    m_host->sendTabClosed(QStringLiteral("alpha"));
    delete m_window->widget(0);
    QTRY_COMPARE(SniHost::shownLabels(m_sni->menu(item)),
                 QStringList({ QStringLiteral("*beta"), QStringLiteral("gamma") }));
    addTabs({ QStringLiteral("alpha") });
    QTRY_COMPARE(
        SniHost::shownLabels(m_sni->menu(item)),
        QStringList({ QStringLiteral("*beta"), QStringLiteral("gamma"), QStringLiteral("alpha") }));

    m_host->sendTabActivated(QStringLiteral("beta"));
    QTRY_COMPARE(
        SniHost::shownLabels(m_sni->menu(item)),
        QStringList({ QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("alpha") }));
}

void tst_sni::clickedEntrySelectsItsTab_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<int>("tab");

    QTest::newRow("last entry") << QStringLiteral("gamma") << false << 2;
    QTest::newRow("middle entry") << QStringLiteral("beta") << false << 1;
    QTest::newRow("marked entry") << QStringLiteral("beta") << true << 1;
}

void tst_sni::clickedEntrySelectsItsTab()
{
    QFETCH(QString, chosen);
    QFETCH(bool, marked);
    QFETCH(int, tab);

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") });
    m_window->setCurrentIndex(0);
    QVERIFY(!m_window->isVisible());
    if (marked)
        m_host->sendTabAlert(chosen);

    const QString label = marked ? QLatin1Char('*') + chosen : chosen;
    const int id = menuId(item, label);
    QVERIFY2(id > 0, qPrintable(label));
    QVERIFY2(m_sni->clickMenuEntry(item, id), qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), tab);
    QVERIFY(m_window->isVisible());
}

void tst_sni::menuLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("marked");
    // What a dbusmenu host shows, and the label that goes over D-Bus: from
    // Qt's own export, which makes the first "&" the access key ("R&&D" goes
    // out as "R_&D", shown "R&D"), and from libdbusmenu-qt, which escapes.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("qtExport");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("plain") << QStringLiteral("alpha") << false << QStringLiteral("alpha")
                           << QStringLiteral("alpha") << QStringLiteral("alpha");
    QTest::newRow("ampersand") << QStringLiteral("R&D") << false << QStringLiteral("R&D")
                               << QStringLiteral("R_&D") << QStringLiteral("R&D");
    QTest::newRow("marked ampersand") << QStringLiteral("R&D") << true << QStringLiteral("*R&D")
                                      << QStringLiteral("*R_&D") << QStringLiteral("*R&D");
    QTest::newRow("trailing ampersand") << QStringLiteral("Q&") << false << QStringLiteral("Q&")
                                        << QStringLiteral("Q_&") << QStringLiteral("Q&");
    QTest::newRow("underscore") << QStringLiteral("dev_team") << false << QStringLiteral("dev_team")
                                << QStringLiteral("dev__team") << QStringLiteral("dev__team");
    QTest::newRow("marked underscore")
        << QStringLiteral("dev_team") << true << QStringLiteral("*dev_team")
        << QStringLiteral("*dev__team") << QStringLiteral("*dev__team");
    QTest::newRow("double underscore") << QStringLiteral("a__b") << false << QStringLiteral("a__b")
                                       << QStringLiteral("a____b") << QStringLiteral("a____b");
    QTest::newRow("underscore and ampersand")
        << QStringLiteral("_a&b_") << false << QStringLiteral("_a&b_") << QStringLiteral("__a_&b__")
        << QStringLiteral("__a&b__");
}

void tst_sni::menuLabels()
{
    QFETCH(QString, name);
    QFETCH(bool, marked);
    QFETCH(QString, shown);
    QFETCH(QString, qtExport);
    QFETCH(QString, escaped);

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("first"), name });
    if (marked)
        m_host->sendTabAlert(name);

    const QList<SniHost::MenuEntry> entries = m_sni->menu(item);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(SniHost::shownLabel(entries.at(1).label), shown);
    QCOMPARE(entries.at(1).label,
             exportedByQt(m_plugin->tray()->contextMenu()) ? qtExport : escaped);
    // The tray still knows the conference by its name.
    QCOMPARE(m_plugin->tray()->actions().value(name)->data().toString(), name);

    QVERIFY2(m_sni->clickMenuEntry(item, entries.at(1).id), qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), 1);
    QVERIFY(m_window->isVisible());
}

void tst_sni::activateTwiceToggles()
{
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha") });
    QVERIFY(!m_window->isVisible());
    const int waitOut = doubleClickIntervalMs + 150;

    // One click is no double click.
    QVERIFY2(m_sni->activate(item, 1), qPrintable(m_sni->error()));
    QTest::qWait(waitOut);
    QVERIFY(!m_window->isVisible());

    // Two within the interval show the window, two more hide it.
    QVERIFY2(m_sni->activate(item, 2), qPrintable(m_sni->error()));
    QTRY_VERIFY(m_window->isVisible());
    QTest::qWait(waitOut);
    QVERIFY(m_window->isVisible());
    QVERIFY2(m_sni->activate(item, 2), qPrintable(m_sni->error()));
    QTRY_VERIFY(!m_window->isVisible());

    // Two clicks further apart than the interval are two single clicks.
    QTest::qWait(waitOut);
    QVERIFY(m_sni->activate(item, 1));
    QTest::qWait(waitOut);
    QVERIFY(m_sni->activate(item, 1));
    QTest::qWait(waitOut);
    QVERIFY(!m_window->isVisible());
}

QString tst_sni::announceWindow()
{
    m_host->sendWindowCreated(m_window.get());
    QStringList items;
    QElapsedTimer clock;
    clock.start();
    while (items.isEmpty() && clock.elapsed() < 5000) {
        QTest::qWait(10);
        items = m_sni->registeredItems();
    }
    return items.size() == 1 ? items.constFirst() : QString();
}

void tst_sni::addTabs(const QStringList &names)
{
    // Each closable tab adds a close button to the tab bar, which is how the
    // plugin's watcher learns of it.
    for (const QString &name : names)
        m_window->addTab(new QWidget, name);
}

bool tst_sni::itemGone(const QString &item)
{
    if (!m_sni->registeredItems().contains(item))
        return true;
    return m_sni->itemProperty(item, QStringLiteral("Status")).toString() ==
        QLatin1String("Passive");
}

int tst_sni::menuId(const QString &item, const QString &label)
{
    const QList<SniHost::MenuEntry> entries = m_sni->menu(item);
    for (const SniHost::MenuEntry &entry : entries) {
        if (SniHost::shownLabel(entry.label) == label)
            return entry.id;
    }
    return 0;
}

int main(int argc, char *argv[])
{
    // Qt offers its D-Bus tray on a desktop platform only: desktop.sh brings an
    // X server and the private session bus.
    const QString busAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (busAddress.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "tst_sni: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    QApplication app(argc, argv);
    tst_sni test(busAddress);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sni.moc"
