// SPDX-License-Identifier: MIT
// The tray on the StatusNotifierItem path, end to end: the plugin, loaded as
// the host loads it, against a StatusNotifierWatcher of our own on a private
// session bus, driven and read over D-Bus the way a desktop's tray host does.
//
// Qt offers its D-Bus tray only on a desktop platform, not on offscreen: the
// test runs through tests/desktop/desktop.sh on its bare desktop (an X server
// and a private session bus, no tray host: the test is the tray host).
//
// gestures() is the one table of what each tray host sends for the user's
// clicks and what the window does then: the StatusNotifierItem hosts' calls go
// over D-Bus, the XEmbed tray's clicks are emitted as Qt's XEmbed icon emits
// them (tst_xembedtray clicks that icon for real).

#include "names.h"
#include "qtcompat.h"
#include "rvicondrawing.h"
#include "snihost.h"
#include "standinwindowmanager.h"
#include "testhost.h"
#include "xdesktopprobe.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qplatformmenu.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Short, so that the tests that wait it out stay quick.
const int doubleClickIntervalMs = 250;
// For a click three quarters into the interval: long, so that the quarter
// left stays longer than any delay of a busy machine.
const int longDoubleClickIntervalMs = 2000;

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

using Design = rvicondrawing::Design;

// An icon as the plugin draws it at `size` device pixels: the PNG at its own
// size, the design drawn for the size anywhere else.
QImage reference(Design design, const QSize &size)
{
    const rvicondrawing drawing(design);
    if (size == drawing.nativeSize()) {
        const char *png = design == Design::Normal ? "icon1.png" : "icon2.png";
        return QImage(QStringLiteral(RAVLEN_ICONS_DIR "/") + QLatin1String(png))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return drawing.draw(size);
}

QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Whether the tray's menu goes out through Qt's own dbusmenu export rather
// than a desktop theme's (KDE's and LXQt's use libdbusmenu-qt).
bool exportedByQt(QMenu *menu)
{
    const QPlatformMenu *platformMenu = menu->platformMenu();
    return platformMenu && platformMenu->inherits("QDBusPlatformMenu");
}

// Whether the icon theme has both designs by name, as an installed plugin's
// hicolor icons give it (the *_named tests put the build's in XDG_DATA_DIRS).
bool themeHasNames()
{
    return QIcon::hasThemeIcon(rvicondrawing(Design::Normal).iconName()) &&
        QIcon::hasThemeIcon(rvicondrawing(Design::Alert).iconName());
}

// A text as it arrives over D-Bus, whose strings are UTF-8 and end at a NUL:
// QtDBus sends what comes before the first NUL, and a lone surrogate as "?".
QString overDBus(const QString &text)
{
    return QString::fromUtf8(text.toUtf8().constData());
}

// Where a menu (menuTree()) breaks the rules for many conferences: a level
// of more than `rows` rows (GNOME Shell's submenu scrolls), a submenu
// anywhere but in its level's last row (or in a submenu, on GNOME Shell), a
// submenu's entry that does not say how many it holds, or is not marked (the
// "*" and the alert icon) exactly while one of them is. `shape` as in
// manyConferences_data().
QStringList manyConferencesFaults(const QList<SniHost::MenuEntry> &tree, const QString &shape,
                                  int rows)
{
    QStringList faults;
    const auto isMarked = [](const SniHost::MenuEntry &entry) {
        return SniHost::shownLabel(entry.label).startsWith(QLatin1Char('*'));
    };
    for (int index = 0; index < tree.size(); ++index) {
        const int depth = tree.at(index).depth;
        const QString where = QStringLiteral("level %1: ").arg(depth);
        // A level begins at the top or right after its submenu's entry.
        if (index == 0 || tree.at(index - 1).depth < depth) {
            int rowsHere = 0;
            for (int next = index; next < tree.size() && tree.at(next).depth >= depth; ++next)
                rowsHere += tree.at(next).depth == depth ? 1 : 0;
            if (rowsHere > rows && !(shape == QLatin1String("submenu") && depth > 0))
                faults.append(where + QStringLiteral("%1 rows").arg(rowsHere));
        }
        const SniHost::MenuEntry &entry = tree.at(index);
        if (!entry.submenu)
            continue;
        // What it holds, and whether it is its level's last row.
        int end = index + 1;
        while (end < tree.size() && tree.at(end).depth > depth)
            ++end;
        if (shape == QLatin1String("flat") || (end < tree.size() && tree.at(end).depth == depth) ||
            (shape == QLatin1String("submenu") && depth > 0))
            faults.append(where + QStringLiteral("a submenu before the level's end"));
        const QList<SniHost::MenuEntry> held =
            SniHost::leaves(tree.mid(index + 1, end - index - 1));
        const bool marked = std::any_of(held.begin(), held.end(), isMarked);
        const QString label =
            QStringLiteral("%1%2 more").arg(QLatin1String(marked ? "*" : "")).arg(held.size());
        if (SniHost::shownLabel(entry.label) != label)
            faults.append(where +
                          QStringLiteral("the submenu reads \"%1\", not \"%2\"")
                              .arg(SniHost::shownLabel(entry.label), label));
        // Its icon is an entry's, marked or not as the submenu.
        const auto asMarked =
            std::find_if(held.begin(), held.end(),
                         [&](const SniHost::MenuEntry &e) { return isMarked(e) == marked; });
        if (asMarked != held.end() &&
            (entry.iconName != asMarked->iconName || entry.icon != asMarked->icon))
            faults.append(where +
                          QStringLiteral("the submenu's icon is not a%1 entry's")
                              .arg(QLatin1String(marked ? " marked" : "n unmarked")));
    }
    return faults;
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
    void iconPixmapSizes_data();
    void iconPixmapSizes();
    void menuEntryIcons();
    void menuListsConferences();
    void clickedEntrySelectsItsTab_data();
    void clickedEntrySelectsItsTab();
    void menuLabels_data();
    void menuLabels();
    void menuNames_data();
    void menuNames();
    void manyConferences_data();
    void manyConferences();
    void gestures_data();
    void gestures();
    void chosenEntryBringsWindowUp_data();
    void chosenEntryBringsWindowUp();
    void doubleClickFollowsTheHost_data();
    void doubleClickFollowsTheHost();
    void signalsPerChange_data();
    void signalsPerChange();
    void toolTipNamesMarkedConferences_data();
    void toolTipNamesMarkedConferences();
    void releaseTakesTheItemAtOnce();
    // Last: it plays a window manager on the display, which Qt takes note of.
    void inFrontAsTheWindowManagerSays();

private:
    // Serves the watcher from our own program under the name `program`, as
    // the desktop's tray does ("gnome-shell" for GNOME Shell's extension),
    // and loads the plugin again, since it reads the tray's host when it
    // builds its tray.
    void serveWatcherAs(const QString &program);
    void startWatcher(const QString &program);
    void stopWatcher();
    // The watcher changes hands with the item shown, to `program`, which a
    // host then joins, as when the tray host starts after the messenger.
    void replaceWatcher(const QString &program);
    void reloadPlugin();
    // Puts the announced window in one of the gestures' starting states.
    void prepareWindow(const QString &state);
    // Another window of ours takes the activation.
    void coverWindow();
    // Whether the X server stacks the window above the one that covered it.
    bool stackedAboveCover() const;

    // Announces the conference window and waits for the tray's item.
    QString announceWindow();
    void addTabs(const QStringList &names);
    // Whether the item has left the watcher or reports itself hidden.
    bool itemGone(const QString &item);
    int menuId(const QString &item, const QString &label);
    // "alert NAME", "activate NAME", "close NAME", "add NAME", "choose NAME"
    // (its menu entry), "alert NAME xCOUNT" for that many alerts back to back,
    // or "host PROGRAM" (replaceWatcher).
    void runStep(const QString &step);

    QString m_busAddress;
    // Whether the tray's icons go by name here (see themeHasNames()).
    bool m_byName = false;
    QTemporaryDir m_programs;
    QString m_watcherProgram;
    QProcess m_watcher;
    std::unique_ptr<QWidget> m_cover;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<PluginFixture> m_plugin;
    std::unique_ptr<QTabWidget> m_window;
};

void tst_sni::initTestCase()
{
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
    // The run says which it means to test; a theme that lost the icons must
    // not quietly test the other case.
    m_byName = themeHasNames();
    const QString names = qEnvironmentVariable("RAVLEN_ICON_NAMES");
    if (!names.isEmpty())
        QCOMPARE(m_byName ? QStringLiteral("installed") : QStringLiteral("absent"), names);

    m_sni = std::make_unique<SniHost>(m_busAddress);
    QVERIFY(m_sni->isConnected());
    QVERIFY(m_programs.isValid());
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startWatcher(QStringLiteral("ravlen_snwatcher"));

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
    stopWatcher();
    m_sni.reset();
}

void tst_sni::init()
{
    m_host = std::make_unique<TestHost>();
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(m_host.get()));
    QVERIFY(m_plugin->tray());
    QCOMPARE(m_plugin->probe().iconsByName(), m_byName);

    m_window = std::make_unique<QTabWidget>();
    m_window->setTabsClosable(true);
    m_window->resize(320, 200);
}

void tst_sni::cleanup()
{
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
    m_cover.reset();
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

// By name where the theme has the designs: IconName and no pixels at all
// (Qt sends IconPixmap for any icon that is not null); else the drawn icons
// and no name.
void tst_sni::iconShowsAlerts()
{
    // Shown without Qt's warning of a tray icon without pixels: the icon is
    // null only once the tray is shown.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &message) {
            if (type != QtDebugMsg && message.contains(QLatin1String("QSystemTrayIcon")))
                warnings.append(message);
        });
    const QString item = announceWindow();
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, QStringList());
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta") });
    const QString normalName = m_byName ? QStringLiteral("ravlen-tray") : QString();
    const QString alertName = m_byName ? QStringLiteral("ravlen-tray-alert") : QString();
    const auto shows = [this, &item](const QString &name, const char *png, const char *notPng) {
        const QList<QImage> pixmaps = m_sni->iconPixmaps(item);
        if (m_sni->itemProperty(item, QStringLiteral("IconName")).toString() != name)
            return false;
        if (m_byName)
            return pixmaps.isEmpty();
        return showsPng(pixmaps, png) && !showsPng(pixmaps, notPng);
    };

    QVERIFY(shows(normalName, "icon1.png", "icon2.png"));
    const int newIcons = m_sni->newIconCount();
    m_host->sendTabAlert(QStringLiteral("beta"));
    QTRY_VERIFY(m_sni->newIconCount() > newIcons);
    QVERIFY(shows(alertName, "icon2.png", "icon1.png"));

    m_host->sendTabActivated(QStringLiteral("beta"));
    QTRY_VERIFY(shows(normalName, "icon1.png", "icon2.png"));
}

void tst_sni::iconPixmapSizes_data()
{
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QList<int>>("sides");
    // What a host receives: the icon at each of these sizes, square, so that
    // it finds one for its slot that it need not scale up.
    const QList<int> sides { 16, 22, 24, 32, 48 };
    QTest::newRow("normal") << false << sides;
    QTest::newRow("alert") << true << sides;
}

// Every image in IconPixmap is drawn for its size, the bubble letterboxed
// into its square; at the native sizes the image is the PNG. The tray icon
// offers those squares itself, so Qt's export has none to letterbox.
void tst_sni::iconPixmapSizes()
{
    QFETCH(bool, alert);
    QFETCH(QList<int>, sides);
    if (m_byName)
        QSKIP("by name the item sends no pixels (iconShowsAlerts)");

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha") });
    if (alert) {
        const int newIcons = m_sni->newIconCount();
        m_host->sendTabAlert(QStringLiteral("alpha"));
        QTRY_VERIFY(m_sni->newIconCount() > newIcons);
    }

    const QList<QImage> pixmaps = m_sni->iconPixmaps(item);
    QList<int> received;
    for (const QImage &pixmap : pixmaps) {
        QCOMPARE(pixmap.width(), pixmap.height());
        received.append(pixmap.width());
    }
    QCOMPARE(received, sides);

    const Design design = alert ? Design::Alert : Design::Normal;
    const rvicondrawing drawing(design);
    QList<int> offered;
    for (const QSize &size : m_plugin->tray()->icon().availableSizes()) {
        QCOMPARE(size.width(), size.height());
        offered.append(size.width());
    }
    QCOMPARE(offered, sides);
    for (const QImage &pixmap : pixmaps) {
        const QImage expected = squared(reference(design, drawing.fittedSize(pixmap.size())));
        QVERIFY2(premultiplied(pixmap) == expected, qPrintable(QString::number(pixmap.width())));
    }
    QVERIFY(showsPng(pixmaps, alert ? "icon2.png" : "icon1.png"));
}

// The entries' icons travel by name where the theme has the designs, and
// else as one PNG each, which Qt makes at 16 pixels times the application's
// ratio: at 1 the bubble's own PNG and the envelope drawn for 16 (not its 24
// pixel PNG shrunk).
void tst_sni::menuEntryIcons()
{
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta") });
    m_host->sendTabAlert(QStringLiteral("beta"));
    QTRY_COMPARE(SniHost::shownLabels(m_sni->menu(item)),
                 QStringList({ QStringLiteral("alpha"), QStringLiteral("*beta") }));

    const QList<SniHost::MenuEntry> entries = m_sni->menu(item);
    if (m_byName) {
        QCOMPARE(entries.at(0).iconName, QStringLiteral("ravlen-tray"));
        QCOMPARE(entries.at(1).iconName, QStringLiteral("ravlen-tray-alert"));
        QVERIFY(entries.at(0).icon.isNull());
        QVERIFY(entries.at(1).icon.isNull());
        return;
    }
    const QSize box = QSize(16, 16) * qtcompat::applicationIconRatio();
    QVERIFY(entries.at(0).iconName.isEmpty());
    QCOMPARE(premultiplied(entries.at(0).icon),
             reference(Design::Normal, rvicondrawing(Design::Normal).fittedSize(box)));
    QCOMPARE(premultiplied(entries.at(1).icon),
             reference(Design::Alert, rvicondrawing(Design::Alert).fittedSize(box)));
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
    QVERIFY(entryFor(m_plugin->tray(), name));

    QVERIFY2(m_sni->clickMenuEntry(item, entries.at(1).id), qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), 1);
    QVERIFY(m_window->isVisible());
}

void tst_sni::menuNames_data()
{
    addNameRows();
}

// What a dbusmenu host shows of each name, unmarked and marked: the same as
// Qt's own menu (tst_hostile's names), long names shortened alike; the entry
// still finds its conference's tab.
void tst_sni::menuNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    shown = overDBus(shown);

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("first"), name });
    m_window->setCurrentIndex(0);
    QList<SniHost::MenuEntry> entries = m_sni->menu(item);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(SniHost::shownLabel(entries.at(1).label), shown);

    m_host->sendTabAlert(name);
    QVERIFY2(m_sni->roundTrip(item), qPrintable(m_sni->error()));
    entries = m_sni->menu(item);
    QCOMPARE(SniHost::shownLabel(entries.at(1).label), QLatin1Char('*') + shown);

    QVERIFY2(m_sni->clickMenuEntry(item, entries.at(1).id), qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), 1);
    QVERIFY(m_window->isVisible());
    QVERIFY2(m_sni->roundTrip(item), qPrintable(m_sni->error()));
    QCOMPARE(SniHost::shownLabel(m_sni->menu(item).at(1).label), shown);
}

void tst_sni::manyConferences_data()
{
    // The program serving the watcher, and how many conferences there are.
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("count");
    // How the menu holds them: "flat", all on its top level; "submenu", the
    // rest in one submenu at its end; "cascade", each level full with the
    // rest in a submenu in its last row.
    QTest::addColumn<QString>("shape");
    // The most rows a level may have, a submenu's own included: as many as
    // there are where the host scrolls; else what the host shows on this
    // screen (768 pixels high at scale 1). GNOME Shell's menu has rows of 36
    // pixels under its 32-pixel panel, and its submenu opens inside it, in
    // the half the top level leaves; Qt's columns (lxqt-panel) and GTK's
    // menus on sway (waybar) have rows of 25 pixels at most under a
    // 26-pixel panel.
    QTest::addColumn<int>("rows");

    const int height = QGuiApplication::primaryScreen()->availableGeometry().height();
    const int gnomeRows = (height - 32) / 36 / 2;
    const int cascadeRows = (height - 26) / 25;
    // A host that scrolls a long menu: Plasma, Xfce, any host not known.
    QTest::newRow("scrolls, 60") << QStringLiteral("ravlen_snwatcher") << 60 << "flat" << 60;
    QTest::newRow("GNOME Shell, 4") << QStringLiteral("gnome-shell") << 4 << "flat" << 4;
    QTest::newRow("GNOME Shell, 60")
        << QStringLiteral("gnome-shell") << 60 << "submenu" << gnomeRows;
    QTest::newRow("GNOME Shell, 200")
        << QStringLiteral("gnome-shell") << 200 << "submenu" << gnomeRows;
    QTest::newRow("lxqt-panel, 10") << QStringLiteral("lxqt-panel") << 10 << "flat" << 10;
    QTest::newRow("lxqt-panel, 60")
        << QStringLiteral("lxqt-panel") << 60 << "cascade" << cascadeRows;
    QTest::newRow("waybar, 200") << QStringLiteral("waybar") << 200 << "cascade" << cascadeRows;
}

// Every conference in the menu, in tab order, and on the screen: one entry
// each, on the top level or in the submenus that hold what does not fit,
// whose own entries say how many they hold and carry the mark of any of
// them. A choice in a submenu brings up its tab and clears its mark; a
// conference that goes takes its entry along, and the rest move up.
void tst_sni::manyConferences()
{
    QFETCH(QString, host);
    QFETCH(int, count);
    QFETCH(QString, shape);
    QFETCH(int, rows);

    serveWatcherAs(host);
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    const int propertyUpdates = int(m_sni->propertyUpdates().size());
    QStringList names;
    for (int index = 1; index <= count; ++index)
        names.append(QStringLiteral("room-%1-<b>_&</b>").arg(index, 3, 10, QLatin1Char('0')));
    addTabs(names);
    m_window->setCurrentIndex(0);
    // Marked: the first, one past the top level's rows, and the last.
    const QList<int> marked { 0, count - 1, qMin(rows + 1, count - 1) };
    for (int index : marked)
        m_host->sendTabAlert(names.at(index));
    QStringList expected;
    for (int index = 0; index < count; ++index)
        expected.append(marked.contains(index) ? QLatin1Char('*') + names.at(index)
                                               : names.at(index));
    int submenus = 0;
    const auto check = [&] {
        QVERIFY2(m_sni->roundTrip(item), qPrintable(m_sni->error()));
        const QList<SniHost::MenuEntry> menu = m_sni->menuTree(item);
        QCOMPARE(SniHost::shownLabels(SniHost::leaves(menu)), expected);
        const QStringList faults = manyConferencesFaults(menu, shape, rows);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        submenus = int(std::count_if(menu.begin(), menu.end(), [](const SniHost::MenuEntry &entry) {
            return entry.submenu;
        }));
        QCOMPARE(submenus == 0, shape == QLatin1String("flat"));
    };
    check();
    if (QTest::currentTestFailed())
        return;

    // The last conference chosen, deepest in the submenus.
    QVERIFY2(m_sni->clickMenuEntry(item, SniHost::leaves(m_sni->menuTree(item)).constLast().id),
             qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), count - 1);
    QVERIFY(m_window->isVisible());
    expected.last() = names.last();
    check();
    if (QTest::currentTestFailed())
        return;

    // The first conference goes: every other moves up a place.
    runStep(QStringLiteral("close ") + names.first());
    expected.removeFirst();
    names.removeFirst();
    check();
    if (QTest::currentTestFailed())
        return;

    // All but the last go at once, as when the messenger closes its window:
    // one change of the layout for each, and one placing of what is left,
    // which then fits.
    const int layoutUpdates = m_sni->layoutUpdatedCount();
    const int gone = int(names.size()) - 1;
    for (const QString &name : names.mid(0, gone))
        runStep(QStringLiteral("close ") + name);
    const int levels = submenus;
    expected = expected.mid(gone);
    shape = QStringLiteral("flat");
    check();
    const int sent = m_sni->layoutUpdatedCount() - layoutUpdates;
    QVERIFY2(sent <= gone + 2 * levels + 2,
             qPrintable(QStringLiteral("%1 layout updates for %2 entries gone from %3 submenus")
                            .arg(sent)
                            .arg(gone)
                            .arg(levels)));
    // A submenu's own entry changes by leaving its menu and coming back, never
    // by an update of its properties, for which GNOME Shell's extension
    // builds the whole submenu anew.
    const QList<QList<SniHost::MenuEntry>> updates = m_sni->propertyUpdates().mid(propertyUpdates);
    for (const QList<SniHost::MenuEntry> &update : updates) {
        for (const SniHost::MenuEntry &entry : update)
            QVERIFY2(!entry.properties.contains(QStringLiteral("children-display")),
                     qPrintable(entry.properties.join(QLatin1Char(' '))));
    }
}

void tst_sni::gestures_data()
{
    // The tray host: "gnome-shell" (its AppIndicator extension reads the
    // double click itself) or any other ("panel").
    QTest::addColumn<QString>("host");
    // What reaches the tray, in order. Over D-Bus from the host: Activate,
    // ProvideXdgActivationToken ("Token"), SecondaryActivate, ContextMenu.
    // From Qt's XEmbed icon: trigger (a left press), double (a double-click
    // event), middle, context, unknown. "+" waits out the double-click
    // interval, "late" three quarters of it, "cover" lets another window take
    // the activation, "up" waits until the window system has activated the
    // window brought up (as it has by a user's next click); everything else
    // follows at once.
    QTest::addColumn<QString>("events");
    // The window before: front (shown and active), covered (shown, another
    // window active), minimized, hidden, or maximized+minimized.
    QTest::addColumn<QString>("state");
    // The window after: front (shown, not minimized, maximized if it was,
    // active, and above the window that covered it: there is no window
    // manager on this display, so only raising it puts it there), hidden, or
    // unchanged.
    QTest::addColumn<QString>("after");

    const QString gnome = QStringLiteral("gnome-shell");
    const QString panel = QStringLiteral("panel");
    const QStringList states = { QStringLiteral("front"), QStringLiteral("covered"),
                                 QStringLiteral("minimized"), QStringLiteral("hidden"),
                                 QStringLiteral("maximized+minimized") };
    const auto row = [](const QString &tag, const QString &host, const char *events,
                        const QString &state, const char *after) {
        QTest::newRow(qPrintable(tag + QStringLiteral(", ") + state))
            << host << QString::fromLatin1(events) << state << QString::fromLatin1(after);
    };

    // One double click as each host sends it: from the front it hides the
    // window, from anywhere else it brings the window to the front.
    struct Host
    {
        const char *name;
        bool gnome;
        const char *events;
    };
    const Host hosts[] = {
        { "XEmbed (trayer, tint2, icewm ...)", false, "trigger double" },
        { "XEmbed, a press for each click", false, "trigger trigger double" },
        { "lxqt-panel, xfce4-panel, mate-panel", false, "Activate Activate" },
        { "plasmashell", false, "Token Activate Token Activate" },
        { "waybar", false, "Activate Activate Activate" },
        { "GNOME Shell", true, "Activate" },
    };
    for (const Host &host : hosts) {
        for (const QString &state : states) {
            row(QString::fromLatin1(host.name), host.gnome ? gnome : panel, host.events, state,
                state == QLatin1String("front") ? "hidden" : "front");
        }
    }

    // What is no double click changes nothing.
    for (const char *state : { "front", "hidden" }) {
        const QString s = QString::fromLatin1(state);
        row(QStringLiteral("XEmbed single click"), panel, "trigger", s, "unchanged");
        row(QStringLiteral("single click"), panel, "Activate", s, "unchanged");
        row(QStringLiteral("plasmashell single click"), panel, "Token Activate", s, "unchanged");
        row(QStringLiteral("clicks further apart than the interval"), panel, "Activate + Activate",
            s, "unchanged");
        row(QStringLiteral("XEmbed clicks further apart"), panel, "trigger + trigger", s,
            "unchanged");
        row(QStringLiteral("middle click"), panel, "SecondaryActivate", s, "unchanged");
        row(QStringLiteral("GNOME Shell middle click"), gnome, "SecondaryActivate", s, "unchanged");
        row(QStringLiteral("context menu request"), panel, "ContextMenu ContextMenu", s,
            "unchanged");
        row(QStringLiteral("XEmbed middle and right clicks"), panel,
            "middle middle context context", s, "unchanged");
        row(QStringLiteral("XEmbed unknown reason"), panel, "unknown", s, "unchanged");
        row(QStringLiteral("right click between two clicks"), panel,
            "Activate ContextMenu Activate", s, "unchanged");
        row(QStringLiteral("XEmbed middle click between two clicks"), panel,
            "trigger middle trigger", s, "unchanged");
    }

    // The second click late in the double-click interval: still a double
    // click.
    for (const char *state : { "front", "covered", "hidden" }) {
        const QString s = QString::fromLatin1(state);
        const char *after = s == QLatin1String("front") ? "hidden" : "front";
        row(QStringLiteral("second click late"), panel, "Activate late Activate", s, after);
        row(QStringLiteral("plasmashell, second click late"), panel,
            "Token Activate late Token Activate", s, after);
    }

    // Runs of clicks: each double click counts once.
    const QString hidden = QStringLiteral("hidden");
    const QString front = QStringLiteral("front");
    row(QStringLiteral("XEmbed triple click"), panel, "trigger double trigger", hidden, "front");
    row(QStringLiteral("XEmbed quadruple click"), panel, "trigger double up trigger double", hidden,
        "hidden");
    row(QStringLiteral("triple click"), panel, "Activate Activate Activate", front, "hidden");
    row(QStringLiteral("quadruple click"), panel, "Activate Activate up Activate Activate", hidden,
        "hidden");
    row(QStringLiteral("two double clicks"), panel, "Activate Activate + Activate Activate", hidden,
        "hidden");
    row(QStringLiteral("two double clicks"), panel, "Activate Activate + Activate Activate", front,
        "front");
    row(QStringLiteral("two XEmbed double clicks"), panel, "trigger double + trigger double",
        hidden, "hidden");
    row(QStringLiteral("GNOME Shell, two double clicks"), gnome, "Activate + Activate", hidden,
        "hidden");
    row(QStringLiteral("GNOME Shell, two double clicks"), gnome, "Activate + Activate", front,
        "front");
    row(QStringLiteral("double-click event alone"), panel, "double", hidden, "front");
    row(QStringLiteral("double-click events apart"), panel, "double + double", hidden, "hidden");
    row(QStringLiteral("double-click event long after a pair"), panel, "Activate Activate + double",
        hidden, "hidden");
    row(QStringLiteral("click after a double-click event"), panel, "double trigger", hidden,
        "front");
    // In front when the double click began: the panel may take the focus on
    // the first click.
    row(QStringLiteral("XEmbed, activation lost after the first click"), panel,
        "trigger cover double", front, "hidden");
    row(QStringLiteral("activation lost after the first click"), panel, "Activate cover Activate",
        front, "hidden");
}

void tst_sni::gestures()
{
    QFETCH(QString, host);
    QFETCH(QString, events);
    QFETCH(QString, state);
    QFETCH(QString, after);

    serveWatcherAs(host == QLatin1String("gnome-shell") ? host
                                                        : QStringLiteral("ravlen_snwatcher"));
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha") });
    prepareWindow(state);
    // Long where the gesture waits, or another window is shown, between its
    // clicks.
    const bool waitsWithin =
        events.contains(QLatin1String("late")) || events.contains(QLatin1String("cover"));
    const int interval = waitsWithin ? longDoubleClickIntervalMs : doubleClickIntervalMs;
    QApplication::setDoubleClickInterval(interval);
    const bool visibleBefore = m_window->isVisible();
    const bool minimizedBefore = m_window->isMinimized();
    const bool activeBefore = m_window->isActiveWindow();

    const QStringList steps = events.split(QLatin1Char(' '));
    QStringList calls;
    const auto callHost = [&] {
        if (calls.isEmpty())
            return true;
        const bool ok = m_sni->callInTurn(item, calls);
        calls.clear();
        return ok;
    };
    const QHash<QString, QSystemTrayIcon::ActivationReason> xembed = {
        { QStringLiteral("trigger"), QSystemTrayIcon::Trigger },
        { QStringLiteral("double"), QSystemTrayIcon::DoubleClick },
        { QStringLiteral("middle"), QSystemTrayIcon::MiddleClick },
        { QStringLiteral("context"), QSystemTrayIcon::Context },
        { QStringLiteral("unknown"), QSystemTrayIcon::Unknown },
    };
    for (const QString &step : steps) {
        if (step.at(0).isUpper()) {
            calls.append(step == QLatin1String("Token")
                             ? QStringLiteral("ProvideXdgActivationToken")
                             : step);
            continue;
        }
        QVERIFY2(callHost(), qPrintable(m_sni->error()));
        if (step == QLatin1String("+"))
            QTest::qWait(interval + 100);
        else if (step == QLatin1String("late"))
            QTest::qWait(interval * 3 / 4);
        else if (step == QLatin1String("cover"))
            coverWindow();
        else if (step == QLatin1String("up"))
            QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        else if (xembed.contains(step))
            activateTray(m_plugin->tray(), xembed.value(step));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QVERIFY2(callHost(), qPrintable(m_sni->error()));

    if (after == QLatin1String("hidden")) {
        QVERIFY(!m_window->isVisible());
    } else if (after == QLatin1String("front")) {
        QVERIFY(m_window->isVisible());
        QVERIFY(!m_window->isMinimized());
        QCOMPARE(m_window->isMaximized(), state == QLatin1String("maximized+minimized"));
        QTRY_VERIFY(m_window->isActiveWindow());
        if (m_cover && m_cover->isVisible())
            QTRY_VERIFY(stackedAboveCover());
    } else {
        QCOMPARE(m_window->isVisible(), visibleBefore);
        QCOMPARE(m_window->isMinimized(), minimizedBefore);
        QCOMPARE(m_window->isActiveWindow(), activeBefore);
    }
    // Nothing else is done to the window or the menu.
    QCOMPARE(m_window->count(), 1);
    QCOMPARE(menuTexts(m_plugin->tray()), QStringList { QStringLiteral("alpha") });
}

void tst_sni::chosenEntryBringsWindowUp_data()
{
    QTest::addColumn<QString>("state");
    for (const char *state : { "front", "covered", "minimized", "hidden", "maximized+minimized" })
        QTest::newRow(state) << QString::fromLatin1(state);
}

void tst_sni::chosenEntryBringsWindowUp()
{
    QFETCH(QString, state);

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta") });
    m_window->setCurrentIndex(0);
    prepareWindow(state);

    const int id = menuId(item, QStringLiteral("beta"));
    QVERIFY(id > 0);
    QVERIFY2(m_sni->clickMenuEntry(item, id), qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), 1);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    QCOMPARE(m_window->isMaximized(), state == QLatin1String("maximized+minimized"));
    QTRY_VERIFY(m_window->isActiveWindow());
}

void tst_sni::doubleClickFollowsTheHost_data()
{
    // The watcher's program when the tray is built, and the one that takes
    // the watcher's name over later (the tray host started after the
    // messenger, or replaced).
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("oneActivateToggles");
    const QString gnome = QStringLiteral("gnome-shell");
    const QString panel = QStringLiteral("ravlen_snwatcher");
    QTest::newRow("a panel, then GNOME Shell") << panel << gnome << true;
    QTest::newRow("GNOME Shell, then a panel") << gnome << panel << false;
    QTest::newRow("GNOME Shell, started again") << gnome << gnome << true;
}

void tst_sni::doubleClickFollowsTheHost()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(bool, oneActivateToggles);

    serveWatcherAs(first);
    QVERIFY(!announceWindow().isEmpty());
    addTabs({ QStringLiteral("alpha") });
    replaceWatcher(then);
    const QString item = m_sni->registeredItems().constFirst();
    prepareWindow(QStringLiteral("hidden"));

    QVERIFY2(m_sni->callInTurn(item, { QStringLiteral("Activate") }), qPrintable(m_sni->error()));
    if (oneActivateToggles) {
        QTRY_VERIFY(m_window->isVisible());
    } else {
        QVERIFY(!m_window->isVisible());
        QVERIFY2(m_sni->callInTurn(item, { QStringLiteral("Activate") }),
                 qPrintable(m_sni->error()));
        QTRY_VERIFY(m_window->isVisible());
    }
}

void tst_sni::serveWatcherAs(const QString &program)
{
    if (program == m_watcherProgram)
        return;
    m_plugin->plugin()->release();
    m_plugin.reset();
    QTRY_VERIFY(m_sni->registeredItems().isEmpty());
    stopWatcher();
    startWatcher(program);
    // Qt asked for a tray host once, with the first tray icon: the new
    // watcher only needs to know ours.
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
    reloadPlugin();
}

void tst_sni::replaceWatcher(const QString &program)
{
    stopWatcher();
    const int registrations = int(m_sni->itemsRegistered().size());
    startWatcher(program);
    // Qt registers the icon with the new watcher, which has no host yet; the
    // tray registers once more when the host has joined (Qt 6 under a new
    // bus name).
    QTRY_COMPARE(m_sni->registeredItems().size(), 1);
    QVERIFY2(m_sni->registerAsHost(), qPrintable(m_sni->error()));
    QTRY_COMPARE_WITH_TIMEOUT(int(m_sni->itemsRegistered().size()) - registrations, 2, 15000);
    QTRY_COMPARE(m_sni->registeredItems().size(), 1);
}

void tst_sni::startWatcher(const QString &program)
{
    // The kernel names a process after the file it was started from, so a
    // link named "gnome-shell" makes our watcher GNOME Shell's to the plugin.
    QString path = QStringLiteral(RAVLEN_SNWATCHER_PATH);
    if (program != QFileInfo(path).fileName()) {
        const QString link = m_programs.filePath(program);
        QVERIFY(QFile::exists(link) || QFile::link(path, link));
        path = link;
    }
    m_watcher.start(path, QStringList());
    QVERIFY2(m_watcher.waitForStarted(), qPrintable(m_watcher.errorString()));
    QTRY_VERIFY(m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    m_watcherProgram = program;
}

void tst_sni::stopWatcher()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.terminate();
        QVERIFY(m_watcher.waitForFinished());
    }
    QTRY_VERIFY(!m_sni->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")));
    m_watcherProgram.clear();
}

void tst_sni::reloadPlugin()
{
    m_plugin = std::make_unique<PluginFixture>(PluginFixture::Loaded);
    QVERIFY2(m_plugin->error().isEmpty(), qPrintable(m_plugin->error()));
    QVERIFY(m_plugin->plugin()->init(m_host.get()));
    QVERIFY(m_plugin->tray());
}

void tst_sni::prepareWindow(const QString &state)
{
    if (state == QLatin1String("hidden")) {
        QVERIFY(!m_window->isVisible());
        return;
    }
    if (state == QLatin1String("maximized+minimized"))
        m_window->showMaximized();
    else
        m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    if (state == QLatin1String("covered")) {
        coverWindow();
    } else if (state != QLatin1String("front")) {
        // There is no window manager on this display to iconify the window;
        // Qt's own state is what the plugin reads.
        m_window->showMinimized();
        QVERIFY(m_window->isMinimized());
    }
}

bool tst_sni::stackedAboveCover() const
{
    const QList<XDesktopProbe::WindowId> stack = XDesktopProbe::serverStacking();
    return stack.indexOf(XDesktopProbe::WindowId(m_window->winId())) >
        stack.indexOf(XDesktopProbe::WindowId(m_cover->winId()));
}

void tst_sni::coverWindow()
{
    if (!m_cover) {
        m_cover = std::make_unique<QWidget>();
        m_cover->setGeometry(m_window->geometry());
    }
    m_cover->show();
    m_cover->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_cover.get()));
    QTRY_VERIFY(!m_window->isActiveWindow());
}

void tst_sni::signalsPerChange_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("steps");
    // What the menu and the item send for the steps, counted after a round
    // trip to the item: ItemsPropertiesUpdated, LayoutUpdated, NewIcon,
    // NewToolTip (the marked conferences changed).
    QTest::addColumn<int>("propertyUpdates");
    QTest::addColumn<int>("layoutUpdates");
    QTest::addColumn<int>("newIcons");
    QTest::addColumn<int>("newToolTips");

    const QStringList none;
    QTest::newRow("add") << none << QStringList { QStringLiteral("add gamma") } << 0 << 1 << 0 << 0;
    QTest::newRow("first alert") << none << QStringList { QStringLiteral("alert beta") } << 1 << 0
                                 << 1 << 1;
    QTest::newRow("alert, tray already alerting")
        << QStringList { QStringLiteral("alert alpha") }
        << QStringList { QStringLiteral("alert beta") } << 1 << 0 << 0 << 1;
    QTest::newRow("repeated alert")
        << QStringList { QStringLiteral("alert beta") }
        << QStringList { QStringLiteral("alert beta") } << 0 << 0 << 0 << 0;
    QTest::newRow("burst of 1000 alerts")
        << none << QStringList { QStringLiteral("alert beta x1000") } << 1 << 0 << 1 << 1;
    QTest::newRow("last activation")
        << QStringList { QStringLiteral("alert beta") }
        << QStringList { QStringLiteral("activate beta") } << 1 << 0 << 1 << 1;
    QTest::newRow("activation, another still marked")
        << QStringList { QStringLiteral("alert alpha"), QStringLiteral("alert beta") }
        << QStringList { QStringLiteral("activate beta") } << 1 << 0 << 0 << 1;
    QTest::newRow("activation of an unmarked entry")
        << none << QStringList { QStringLiteral("activate beta") } << 0 << 0 << 0 << 0;
    QTest::newRow("alert, activation, alert")
        << none
        << QStringList { QStringLiteral("alert beta"), QStringLiteral("activate beta"),
                         QStringLiteral("alert beta") }
        << 3 << 0 << 3 << 3;
    QTest::newRow("close") << none << QStringList { QStringLiteral("close beta") } << 0 << 1 << 0
                           << 0;
    QTest::newRow("close the last marked")
        << QStringList { QStringLiteral("alert beta") }
        << QStringList { QStringLiteral("close beta") } << 0 << 1 << 1 << 1;
    QTest::newRow("alert for an unseen conference")
        << none << QStringList { QStringLiteral("alert delta") } << 0 << 1 << 1 << 1;
    QTest::newRow("menu choice of a marked entry")
        << QStringList { QStringLiteral("alert beta") }
        << QStringList { QStringLiteral("choose beta") } << 1 << 0 << 1 << 1;
    QTest::newRow("menu choice, then the host's activation")
        << QStringList { QStringLiteral("alert beta") }
        << QStringList { QStringLiteral("choose beta"), QStringLiteral("activate beta") } << 1 << 0
        << 1 << 1;
    QTest::newRow("menu choice of an unmarked entry")
        << none << QStringList { QStringLiteral("choose beta") } << 0 << 0 << 0 << 0;
}

// One signal per visible change, and none for what changes nothing: each
// ItemsPropertiesUpdated carries one entry with its label and icon together.
// This pins the Qt behaviour MenuEntryUpdate rests on (one ActionChanged
// reaching QMenu syncs the whole action once); a Qt that syncs otherwise
// changes these counts.
void tst_sni::signalsPerChange()
{
    QFETCH(QStringList, setup);
    QFETCH(QStringList, steps);
    QFETCH(int, propertyUpdates);
    QFETCH(int, layoutUpdates);
    QFETCH(int, newIcons);
    QFETCH(int, newToolTips);
    if (!exportedByQt(m_plugin->tray()->contextMenu()))
        QSKIP("the menu goes out through a desktop theme's export, not Qt's own");

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta") });
    for (const QString &step : qAsConst(setup))
        runStep(step);
    QVERIFY2(m_sni->roundTrip(item), qPrintable(m_sni->error()));
    const int propertyUpdatesBefore = int(m_sni->propertyUpdates().size());
    const int layoutUpdatesBefore = m_sni->layoutUpdatedCount();
    const int newIconsBefore = m_sni->newIconCount();
    const int newToolTipsBefore = m_sni->newToolTipCount();

    for (const QString &step : qAsConst(steps))
        runStep(step);
    QVERIFY2(m_sni->roundTrip(item), qPrintable(m_sni->error()));

    const QList<QList<SniHost::MenuEntry>> updates =
        m_sni->propertyUpdates().mid(propertyUpdatesBefore);
    QCOMPARE(int(updates.size()), propertyUpdates);
    QCOMPARE(m_sni->layoutUpdatedCount() - layoutUpdatesBefore, layoutUpdates);
    QCOMPARE(m_sni->newIconCount() - newIconsBefore, newIcons);
    QCOMPARE(m_sni->newToolTipCount() - newToolTipsBefore, newToolTips);
    // By name the icon is its name alone, else its PNG alone.
    const QString icon = m_byName ? QStringLiteral("icon-name") : QStringLiteral("icon-data");
    const QString notIcon = m_byName ? QStringLiteral("icon-data") : QStringLiteral("icon-name");
    for (const QList<SniHost::MenuEntry> &update : updates) {
        QCOMPARE(update.size(), 1);
        const QStringList &properties = update.constFirst().properties;
        const QString sent = properties.join(QLatin1Char(' '));
        QVERIFY2(properties.contains(QStringLiteral("label")), qPrintable(sent));
        QVERIFY2(properties.contains(icon) && !properties.contains(notIcon), qPrintable(sent));
    }
    // The last update shows the entry as the menu now reads it.
    if (!updates.isEmpty()) {
        const SniHost::MenuEntry &last = updates.constLast().constFirst();
        const QList<SniHost::MenuEntry> entries = m_sni->menu(item);
        const auto sameId = [&last](const SniHost::MenuEntry &entry) {
            return entry.id == last.id;
        };
        const auto entry = std::find_if(entries.begin(), entries.end(), sameId);
        QVERIFY(entry != entries.end());
        QCOMPARE(last.label, entry->label);
    }
}

void tst_sni::toolTipNamesMarkedConferences_data()
{
    // The program serving the watcher: waybar, MATE's notification area
    // applet (its name cut to 15 bytes, as the kernel keeps it) and
    // xapp-sn-watcher (Cinnamon) read the title as Pango markup, every other
    // host as text.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("title");

    const QString panel = QStringLiteral("ravlen_snwatcher");
    const QString waybar = QStringLiteral("waybar");
    const QString none = QStringLiteral("No new messages");
    QTest::newRow("none marked") << panel << QStringList() << none;
    // In menu order, whatever the order of the alerts.
    QTest::newRow("two, in menu order")
        << panel << QStringList { QStringLiteral("alert gamma"), QStringLiteral("alert alpha") }
        << QStringLiteral("New messages in:\nalpha\ngamma");
    QTest::newRow("read again") << panel
                                << QStringList { QStringLiteral("alert beta"),
                                                 QStringLiteral("activate beta") }
                                << none;
    QTest::newRow("closed while marked")
        << panel
        << QStringList { QStringLiteral("alert alpha"), QStringLiteral("alert beta"),
                         QStringLiteral("close alpha") }
        << QStringLiteral("New messages in:\nbeta");
    // Names come from remote people: markup in one is text, and stays text
    // where the host would read markup.
    const QStringList markup { QStringLiteral("add <b>bold</b>&amp;"),
                               QStringLiteral("alert <b>bold</b>&amp;") };
    QTest::newRow("markup is text")
        << panel << markup << QStringLiteral("New messages in:\n<b>bold</b>&amp;");
    for (const QString &markupHost : { waybar, QStringLiteral("notification-area-applet"),
                                       QStringLiteral("xapp-sn-watcher") }) {
        QTest::newRow(qPrintable(QStringLiteral("markup is text, ") + markupHost))
            << markupHost << markup
            << QStringLiteral("New messages in:\n&lt;b&gt;bold&lt;/b&gt;&amp;amp;");
    }
    // A long name as the menu shows it.
    const QString longName =
        QStringLiteral("weekly-planning-for-the-release-of-the-new-backend-services");
    QTest::newRow("long name shortened")
        << panel
        << QStringList { QStringLiteral("add ") + longName, QStringLiteral("alert ") + longName }
        << QStringLiteral("New messages in:\nweekly-planning-for-the-re") + QChar(0x2026) +
            QStringLiteral("kend-services");
    QTest::newRow("markup is text, waybar started after the messenger")
        << panel << markup + QStringList { QStringLiteral("host waybar") }
        << QStringLiteral("New messages in:\n&lt;b&gt;bold&lt;/b&gt;&amp;amp;");
    QStringList many;
    for (int i = 0; i < 12; ++i) {
        many.append(QStringLiteral("add c%1").arg(i, 2, 10, QLatin1Char('0')));
        many.append(QStringLiteral("alert c%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    QTest::newRow("ten named, the rest counted")
        << panel << many
        << QStringLiteral("New messages in:\nc00\nc01\nc02\nc03\nc04\nc05\nc06\nc07\nc08\nc09\n"
                          "and 2 more");
}

// The tooltip a desktop's tray shows on hover: the title of the item's
// ToolTip, as hosts read it.
void tst_sni::toolTipNamesMarkedConferences()
{
    QFETCH(QString, host);
    QFETCH(QStringList, steps);
    QFETCH(QString, title);

    serveWatcherAs(host);
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") });
    for (const QString &step : qAsConst(steps))
        runStep(step);
    // The item as the watcher lists it now: a new watcher has it anew.
    const QString listed = m_sni->registeredItems().value(0);
    QVERIFY2(m_sni->roundTrip(listed), qPrintable(m_sni->error()));
    QCOMPARE(m_sni->toolTipTitle(listed), title);
    QCOMPARE(m_plugin->tray()->toolTip(), title);
}

// release() takes the item away whole: the tray hides before its entries go,
// so the host is not sent the menu emptying entry by entry, nor an icon.
void tst_sni::releaseTakesTheItemAtOnce()
{
    if (!exportedByQt(m_plugin->tray()->contextMenu()))
        QSKIP("the menu goes out through a desktop theme's export, not Qt's own");

    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") });
    runStep(QStringLiteral("alert beta"));
    QVERIFY2(m_sni->roundTrip(item), qPrintable(m_sni->error()));
    QCOMPARE(m_sni->menu(item).size(), 3);
    const int propertyUpdatesBefore = int(m_sni->propertyUpdates().size());
    const int layoutUpdatesBefore = m_sni->layoutUpdatedCount();
    const int newIconsBefore = m_sni->newIconCount();

    m_plugin->plugin()->release();
    QTRY_VERIFY(itemGone(item));
    // The item no longer answers; the call only lets what it sent before
    // arrive.
    m_sni->roundTrip(item);

    QCOMPARE(int(m_sni->propertyUpdates().size()) - propertyUpdatesBefore, 0);
    QCOMPARE(m_sni->layoutUpdatedCount() - layoutUpdatesBefore, 0);
    QCOMPARE(m_sni->newIconCount() - newIconsBefore, 0);
}

// "In front" is the window manager's answer where one keeps the active
// window, not Qt's belief: here Qt believes the messenger's window active
// (it gave it the focus itself) while the window manager reports another
// program's, as when it refused the messenger's own request. On the D-Bus
// path the window is asked for as a pager asks for it: for the user, with the
// X server's time of the request. The stand-in grants nothing by itself.
// A window manager that ended, whatever it left on the root, and one that
// keeps no active window leave the answer to Qt.
void tst_sni::inFrontAsTheWindowManagerSays()
{
    // A host that sends an Activate per click.
    serveWatcherAs(QStringLiteral("ravlen_snwatcher"));
    const QString item = announceWindow();
    QVERIFY(!item.isEmpty());
    addTabs({ QStringLiteral("alpha"), QStringLiteral("beta") });
    prepareWindow(QStringLiteral("front"));
    const auto window = StandInWindowManager::WindowId(m_window->winId());
    StandInWindowManager windowManager;
    QVERIFY(windowManager.isValid());
    windowManager.setActiveWindow(windowManager.otherWindow());
    QVERIFY(m_window->isActiveWindow());
    const auto doubleClick = [&] {
        QTest::qWait(doubleClickIntervalMs + 100);
        return m_sni->callInTurn(item, { QStringLiteral("Activate"), QStringLiteral("Activate") });
    };
    const auto lastRequestIsThePagers = [&](quint32 notBefore) {
        const StandInWindowManager::Request request = windowManager.requests().constLast();
        QCOMPARE(request.window, window);
        QCOMPARE(request.source, 2U);
        QVERIFY2(request.timestamp >= notBefore,
                 qPrintable(QStringLiteral("the request's time %1 is older than the click's, %2")
                                .arg(request.timestamp)
                                .arg(notBefore)));
    };

    // Behind: a double click asks for it, once, and hides nothing.
    QTest::qWait(20); // the server's clock moves past the stand-in's changes
    quint32 before = windowManager.serverTime();
    QVERIFY(before != 0);
    QVERIFY2(doubleClick(), qPrintable(m_sni->error()));
    QTRY_COMPARE(windowManager.requests().size(), 1);
    lastRequestIsThePagers(before);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_window->isVisible());

    // Refused, and another window shown over it meanwhile: still behind, so
    // the next double click asks again, and raises the window itself, for a
    // window manager that only focuses.
    m_cover = std::make_unique<QWidget>();
    m_cover->setGeometry(m_window->geometry());
    m_cover->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_cover.get()));
    QTRY_VERIFY(!stackedAboveCover());
    QVERIFY2(doubleClick(), qPrintable(m_sni->error()));
    QTRY_COMPARE(windowManager.requests().size(), 2);
    QVERIFY(m_window->isVisible());
    QTRY_VERIFY(stackedAboveCover());

    // Granted: in front, a double click hides it and asks for nothing.
    windowManager.setActiveWindow(window);
    QVERIFY2(doubleClick(), qPrintable(m_sni->error()));
    QTRY_VERIFY(!m_window->isVisible());
    QTest::qWait(100);
    QCOMPARE(windowManager.requests().size(), 2);

    // Hidden: a menu choice shows it, and asks for it once it is mapped.
    before = windowManager.serverTime();
    QVERIFY2(m_sni->clickMenuEntry(item, menuId(item, QStringLiteral("beta"))),
             qPrintable(m_sni->error()));
    QTRY_COMPARE(m_window->currentIndex(), 1);
    QVERIFY(m_window->isVisible());
    QTRY_COMPARE(windowManager.requests().size(), 3);
    lastRequestIsThePagers(before);
    if (QTest::currentTestFailed())
        return;

    // A single click is no request of the user's to bring it up.
    QTest::qWait(doubleClickIntervalMs + 100);
    QVERIFY2(m_sni->callInTurn(item, { QStringLiteral("Activate") }), qPrintable(m_sni->error()));
    QTest::qWait(doubleClickIntervalMs + 100);
    QCOMPARE(windowManager.requests().size(), 3);

    // Chosen, then hidden again before it was mapped: shown later by the host,
    // it is asked for by no one.
    m_window->hide();
    QTRY_VERIFY(!m_window->windowHandle()->isExposed());
    QAction *entry = entryFor(m_plugin->tray(), QStringLiteral("alpha"));
    QVERIFY(entry);
    entry->trigger();
    m_window->hide();
    m_window->show();
    QTRY_VERIFY(m_window->windowHandle()->isExposed());
    QTest::qWait(100);
    QCOMPARE(windowManager.requests().size(), 3);

    // The window manager ends and leaves its root properties behind, another
    // window named active among them; its own window went with it. No window
    // manager keeps the active window now: Qt's answer counts, and from the
    // front a double click hides the window.
    windowManager.setActiveWindow(windowManager.otherWindow());
    windowManager.quitLeavingProperties();
    windowManager.giveFocus(window);
    QTRY_VERIFY(m_window->isActiveWindow());
    QVERIFY2(doubleClick(), qPrintable(m_sni->error()));
    QTRY_VERIFY(!m_window->isVisible());

    // Nor does one that names itself and keeps no active window
    // (_NET_ACTIVE_WINDOW not in _NET_SUPPORTED), whatever the root says.
    StandInWindowManager keepsNothing(StandInWindowManager::Keeps::Nothing);
    QVERIFY(keepsNothing.isValid());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Qt may still take the window for its focus window from before it was
    // hidden: the focus goes to the other window and back.
    keepsNothing.giveFocus(StandInWindowManager::WindowId(m_cover->winId()));
    QTRY_VERIFY(m_cover->isActiveWindow());
    keepsNothing.giveFocus(window);
    QTRY_VERIFY(m_window->isActiveWindow());
    QVERIFY2(doubleClick(), qPrintable(m_sni->error()));
    QTRY_VERIFY(!m_window->isVisible());
}

void tst_sni::runStep(const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    QVERIFY2(words.size() >= 2, qPrintable(step));
    const QString &name = words.at(1);
    if (words.at(0) == QLatin1String("alert")) {
        const int count = words.size() > 2 ? words.at(2).mid(1).toInt() : 1;
        for (int i = 0; i < count; ++i)
            m_host->sendTabAlert(name);
    } else if (words.at(0) == QLatin1String("activate")) {
        m_host->sendTabActivated(name);
    } else if (words.at(0) == QLatin1String("close")) {
        m_host->sendTabClosed(name);
        for (int index = 0; index < m_window->count(); ++index) {
            if (m_window->tabText(index) == name)
                delete m_window->widget(index);
        }
    } else if (words.at(0) == QLatin1String("add")) {
        addTabs({ name });
    } else if (words.at(0) == QLatin1String("host")) {
        replaceWatcher(name);
    } else if (words.at(0) == QLatin1String("choose")) {
        QAction *entry = entryFor(m_plugin->tray(), name);
        QVERIFY2(entry, qPrintable(step));
        entry->trigger();
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }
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
