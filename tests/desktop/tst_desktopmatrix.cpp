// SPDX-License-Identifier: MIT
// The real-desktop matrix: the plugin in one real tray host (the one
// tests/desktop/desktop.sh started, RAVLEN_DESKTOP_HOST), driven through the
// demo messenger's host classes with real pointer and key input, and checked
// as a user sees it: on the screen, in the window manager's stacking, and,
// where the host draws the menu itself, in what it received over dbusmenu.
//
// Every check is one cell of the matrix (host x check). The cells are printed
// at the end, one "matrix-cell" line each, for scripts/desktops.sh to gather;
// screenshots go to the run's own folder (RAVLEN_DESKTOP_RUN_DIR).

#include "conferencewindow.h"
#include "demohost.h"
#include "desktopctl.h"
#include "hostedplugin.h"
#include "menureader.h"
#include "messenger.h"
#include "pluginprobe.h"
#include "screenicon.h"
#include "snihost.h"
#include "testhost.h"
#include "within.h"
#include "xdesktopprobe.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

using Probe = XDesktopProbe;

namespace {

// Real desktop shells on a busy machine: generous, and only ever waited out
// when something is wrong.
const int uiTimeout = 15000;
// Long, so that the clicks of one double click (80 ms apart) always fall
// inside it; gestures are spaced by waiting it out once Qt has seen a click.
const int doubleClickIntervalMs = 1500;

const QStringList conferences = { QStringLiteral("alpha"), QStringLiteral("R&D"),
                                  QStringLiteral("dev_team"), QStringLiteral("gamma") };
const QStringList alerted = { QStringLiteral("R&D"), QStringLiteral("gamma") };
const QStringList expectedEntries = { QStringLiteral("alpha"), QStringLiteral("*R&D"),
                                      QStringLiteral("dev_team"), QStringLiteral("*gamma") };
// A conference whose name reads as markup, joined for the tooltip's check:
// a host that took the tooltip for rich text would draw "news" in bold.
const QString markupName = QStringLiteral("<b>news</b>");
// The tooltip's lines with `alerted` and markupName marked: the marked
// conferences in menu order.
const QStringList expectedToolTip = { QStringLiteral("New messages in:"), QStringLiteral("R&D"),
                                      QStringLiteral("gamma"), markupName };
// How often within() looks again: most conditions here look at the screen.
const int screenPollMs = 100;

// The first of `expected` not read off the screen in its place, amid what
// else was read there (an icon's run, a host's own text); empty when all are.
QString firstUnread(const QStringList &expected, const QStringList &read)
{
    auto next = read.cbegin();
    for (const QString &text : expected) {
        next = std::find(next, read.cend(), text);
        if (next == read.cend())
            return text;
        ++next;
    }
    return {};
}

// The cells each check function fills: one that stops short fails those it
// had not reached.
QStringList cellsOf(const QString &function)
{
    static const QHash<QString, QStringList> cells = {
        { QStringLiteral("iconFollowsWindow"), { QStringLiteral("icon follows window") } },
        { QStringLiteral("iconPixels"),
          { QStringLiteral("icon normal"), QStringLiteral("icon alert") } },
        { QStringLiteral("menuEntries"),
          { QStringLiteral("menu entries"), QStringLiteral("menu drawn") } },
        { QStringLiteral("toolTip"), { QStringLiteral("tooltip") } },
        { QStringLiteral("menuChoice"),
          { QStringLiteral("menu: tab"), QStringLiteral("menu: front") } },
        { QStringLiteral("doubleClick"),
          { QStringLiteral("double click"), QStringLiteral("double click raises") } },
        { QStringLiteral("singleClick"), { QStringLiteral("single click") } },
        { QStringLiteral("closeKeeps"), { QStringLiteral("close keeps") } },
        { QStringLiteral("hostRestarted"), { QStringLiteral("host restarted") } },
        { QStringLiteral("hostStartedAfterWindow"), { QStringLiteral("host after window") } },
        { QStringLiteral("trayGone"),
          { QStringLiteral("tray gone: window back"), QStringLiteral("tray gone: focus kept") } },
        { QStringLiteral("trayGoneWatcherStays"), { QStringLiteral("tray gone, watcher stays") } },
        { QStringLiteral("trayBackInGrace"), { QStringLiteral("tray back in grace") } },
        { QStringLiteral("closeWithoutTray"), { QStringLiteral("close, no tray") } },
        { QStringLiteral("themeOverride"), { QStringLiteral("theme override") } },
        { QStringLiteral("otherDesktop"),
          { QStringLiteral("other desktop"), QStringLiteral("other desktop, minimized") } },
    };
    return cells.value(function, { function });
}

// Long enough for the tray to register its icon again, backing off, where a
// host dropped it (rvtraypresence: about 31 s for all its tries).
const int iconBackTimeout = 60000;
// How long no item may have come or gone before the icon counts as settled
// on a StatusNotifierItem host: a host that drops a new item does so about a
// second after it registered, and the tray registers again a second or two
// later.
const qint64 settledMs = 2500;

const QString noTray = QStringLiteral("no tray");

// An icon theme of the user's own (in $XDG_DATA_HOME/icons) that restyles
// the normal icon, a magenta square with a yellow disc, and inherits the rest
// from hicolor, as a theme that ships monochrome panel icons does.
const QString overrideTheme = QStringLiteral("ravlen-test-override");
const QList<int> overrideSides = { 16, 22, 24, 32, 48, 64 };

QImage overrideImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xc0, 0x17, 0x8f));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xd2, 0x1f));
    painter.drawEllipse(QRectF(side / 4.0, side / 4.0, side / 2.0, side / 2.0));
    return image;
}

// Writes the theme; returns the icon it draws for the normal design, for
// finding it on the screen.
QIcon writeOverrideTheme(QString *error)
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/icons/") + overrideTheme;
    QStringList folders;
    QString sections;
    QIcon icon;
    const QString name = rvicondrawing(rvicondrawing::Design::Normal).iconName();
    for (const int side : overrideSides) {
        const QString folder = QStringLiteral("%1x%1/status").arg(side);
        folders.append(folder);
        sections +=
            QStringLiteral("\n[%1]\nSize=%2\nContext=Status\nType=Fixed\n").arg(folder).arg(side);
        const QString file = QStringLiteral("%1/%2/%3.png").arg(root, folder, name);
        if (!QDir().mkpath(QFileInfo(file).path()) || !overrideImage(side).save(file)) {
            *error = QStringLiteral("cannot write ") + file;
            return {};
        }
        icon.addFile(file);
    }
    QFile index(root + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + index.fileName();
        return {};
    }
    index.write(QStringLiteral("[Icon Theme]\nName=%1\nComment=Ravlen's tests\nInherits=hicolor\n"
                               "Directories=%2\n%3")
                    .arg(overrideTheme, folders.join(QLatin1Char(',')), sections)
                    .toUtf8());
    return icon;
}

// The entry chosen from the menu: a plain one with an underscore.
const int chosenEntry = 2;

// Runs this program as the other application of cover(): a window titled by
// the next argument, at the geometry of the four after it where given.
const char otherApplicationArgument[] = "--other-application";
const QString otherApplicationTitle = QStringLiteral("another application");

// How often the gestures that bring a covered window to the front are tried
// in one run (RAVLEN_MATRIX_TRIES, default 1); each cell passes only if every
// try does.
int tries()
{
    const int count = qEnvironmentVariableIntValue("RAVLEN_MATRIX_TRIES");
    return count > 0 ? count : 1;
}

// One try's outcome, printed, and kept among the failures when it failed.
void tried(const QString &gesture, int attempt, int count, const QString &fault,
           QStringList *failed)
{
    std::printf("%s, try %d of %d: %s\n", qPrintable(gesture), attempt, count,
                fault.isEmpty() ? "in front, then hidden and shown again by double clicks"
                                : qPrintable(fault));
    if (!fault.isEmpty())
        failed->append(QStringLiteral("try %1: %2").arg(attempt).arg(fault));
}

// A cell's detail: how many of the tries passed, and why the others failed.
QString outcome(int count, const QStringList &failed)
{
    QString detail = QStringLiteral("%1 of %2 in front and hidden by the next double click")
                         .arg(count - failed.size())
                         .arg(count);
    if (!failed.isEmpty())
        detail += QStringLiteral("; ") + failed.join(QStringLiteral("; "));
    return detail;
}

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

class tst_desktopmatrix final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void iconFollowsWindow();
    void iconPixels();
    void menuEntries();
    void toolTip();
    void menuChoice();
    void doubleClick();
    void singleClick();
    void closeKeeps();
    void hostRestarted();
    void hostStartedAfterWindow();
    void trayGone();
    void trayGoneWatcherStays();
    void trayBackInGrace();
    void closeWithoutTray();
    void themeOverride();
    void otherDesktop();

private:
    bool sni() const { return DesktopCtl::protocol() == QLatin1String("sni"); }
    bool hasTray() const { return DesktopCtl::protocol() != QLatin1String("none"); }
    // On a desktop with no tray, a check of the tray's own: its cells are
    // n/a; true then.
    bool skippedWithoutTray();
    // The tray host stopped and started again (cleanup() starts one that a
    // check left stopped).
    bool stopHost();
    bool startHost();

    // The screen as the user sees it (through the host's screenshot tool).
    QImage screen();
    // The screen once two screenshots in a row show no change away from the
    // icon; null when it does not settle.
    QImage settledScreen();
    void keep(const QImage &image, const QString &name);

    // Where the normal icon (of `icon`, else the plugin's) is on screen now;
    // null when it is not shown.
    QRect findIcon(const ScreenIcon *icon = nullptr);
    bool iconShown();
    // Shown, and no registration in flight (settledMs): what the checks act
    // on once the window is there.
    bool iconSettled();
    bool iconGone();
    ScreenIcon::Shown shownIcon(QString *detail);
    QString ourItem();

    void join();
    bool windowShown() const;
    // Shown, not minimized, and the one with the focus: on X11 the window
    // manager's active window, stacked above the other program's windows; on
    // Wayland as the compositor tells it where the host can ask it
    // ("$RAVLEN_DESKTOP_CTL focused"), else as Qt believes.
    bool inFront(const QWidget *widget) const;
    // Waits for the icon once the host has started (again), long enough for
    // the tray to register again where the host lost it; when it does not
    // come, why (for the log): the watcher lists the item and the host never
    // called it, or the watcher does not list it.
    bool iconBack(QString *why);
    // Where the host was asked for the menu but did not show it: why, when
    // it has not read the item's menu since the watcher last announced the
    // item (GNOME Shell's extension keeps a Qt 5 item it failed to read so,
    // docs/host-bugs.md); empty otherwise.
    QString menuNotRead();
    // Why the messenger cannot bring its window in front of another
    // program's on this desktop; empty where it can.
    static QString whyCannotRaise();
    // Who has the focus, for the log: the desktop's answer and Qt's.
    QString frontDetail(const QWidget *widget) const;
    void bringToFront(QWidget *widget);
    // Another program's window over the conference window, in front: the
    // user's last click was in it. Again on each call (each try).
    void cover();
    void stopOtherApplication();
    // The windows over the conference window that are not its own (cover()).
    QList<Probe::WindowId> otherWindows() const;
    // The covered window came to the front (`gesture`, "a double click" or
    // "a menu choice"): the next double click hides it and the one after
    // brings it back. Empty where it did all that, else what went wrong.
    QString frontThenToggled(const QString &gesture);
    // Whether the other program's window cover() put in front still is, and
    // whether the conference window has the focus, as the desktop tells it
    // (on X11 the window manager's active window, the last one it named
    // where it has gone since, and the X server's focus as Qt reads it).
    bool otherStillInFront() const;
    bool focusTaken() const;
    // The close a title bar's button makes; where nothing on the desktop
    // closes windows any longer (GNOME Shell, its own window manager,
    // stopped), what the window manager's request would do: QWidget::close.
    bool requestClose(QWidget *window);
    // The conference window holding its tabs is closed while the tray shows
    // the icon: it only hides.
    void closeToTray();

    // A right click on the icon; the menu's area on the screen (null when no
    // menu opened) and, on the XEmbed tray, Qt's own menu.
    QRect openMenu(QMenu **qtMenu);
    void closeMenu();
    // What the host drew beyond the icon since `before` (a menu, a tooltip),
    // once it has stopped changing; null when nothing came. `pointerWas`:
    // where the pointer was in `before`, which some screenshots show.
    // `reach`: how far from the icon it may begin (a tooltip comes beside
    // it; a window the pointer left may repaint elsewhere meanwhile), or -1
    // for anywhere.
    QRect drawnSince(const QImage &before, const QPoint &pointerWas, int reach = -1);

    // A real click (DesktopCtl::click), remembering where the pointer went.
    bool click(const QPoint &position, int button, int count = 1);
    void waitPastDoubleClick();
    QString activationLog() const;

    void cell(const QString &check, bool passed, const QString &detail = QString());
    // A check that cannot hold on this host, as docs/matrix.md says.
    void notApplicable(const QString &check, const QString &why);
    // Where a point of one of the test's widgets is on the screen; null when
    // it is not found there.
    QPoint onScreen(QWidget *widget, const QPoint &point);

    DemoHost m_host;
    HostedPlugin m_plugin;
    std::unique_ptr<Messenger> m_messenger;
    std::unique_ptr<QWidget> m_cover;
    // The cover as another program's window (cover()).
    std::unique_ptr<QProcess> m_otherApplication;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<ScreenIcon> m_icon;
    // The host draws from overrideTheme (themeOverride()).
    bool m_themeChosen = false;
    QTemporaryDir m_scratch;
    QString m_shots;
    QRect m_iconRect;
    QPoint m_pointer; // where the last click put the pointer
    QList<QSystemTrayIcon::ActivationReason> m_activations;
    QStringList m_cellsOfThisFunction;
    QList<QPair<QString, QString>> m_cells; // check, "pass" / "FAIL" / "n/a (why)"
    QElapsedTimer m_clock;
    bool m_hostStopped = false;
};

void tst_desktopmatrix::initTestCase()
{
    QVERIFY2(DesktopCtl::available(), "run me through tests/desktop/desktop.sh");
    QVERIFY(m_scratch.isValid());
    QVERIFY2(MenuReader::available(), "tesseract, which reads the hosts' menus, is missing");
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
    m_shots = qEnvironmentVariable("RAVLEN_DESKTOP_RUN_DIR");
    QVERIFY2(QDir(m_shots).exists(), "desktop.sh gives every run a folder of its own");
    std::printf("host %s, protocol %s, single click: %s, Qt %s on %s; in front: as %s\n",
                qPrintable(DesktopCtl::host()), qPrintable(DesktopCtl::protocol()),
                qPrintable(DesktopCtl::singleClick()), qVersion(),
                qPrintable(QGuiApplication::platformName()),
                onX11()                        ? "the X server tells it"
                    : DesktopCtl::tellsFocus() ? "the compositor tells it"
                                               : "Qt believes it (the host cannot tell)");

    if (hasTray()) {
        QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(),
                                  "Qt sees no system tray on this desktop", uiTimeout);
    } else {
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(),
                 "Qt sees a tray on a tray-less desktop");
    }
    if (sni()) {
        m_sni = std::make_unique<SniHost>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(m_sni->isConnected());
    }
    QVERIFY2(m_plugin.load(QStringLiteral(RAVLEN_PLUGIN_PATH)), qPrintable(m_plugin.errorString()));
    QVERIFY2(m_plugin.start(&m_host, QStringLiteral("matrix")), qPrintable(m_plugin.errorString()));
    QSystemTrayIcon *tray = PluginProbe(m_plugin.instance()).tray();
    QVERIFY(tray);
    // By name where the run installed the names (scripts/desktops.sh
    // --names) and the host draws the tray; drawn everywhere else.
    const bool byName = PluginProbe(m_plugin.instance()).iconsByName();
    std::printf("icons: %s\n", byName ? "by name, from the icon theme" : "drawn by the plugin");
    if (qEnvironmentVariableIsSet("RAVLEN_ICON_NAMES"))
        QCOMPARE(byName,
                 sni() && qEnvironmentVariable("RAVLEN_ICON_NAMES") == QLatin1String("installed"));
    // Qt's path is the one the host stands for: a platform menu on D-Bus only.
    QMenu *menu = tray->contextMenu();
    QVERIFY(menu);
    QCOMPARE(menu->platformMenu() != nullptr, sni());
    // The tray's own answer is Qt's.
    QCOMPARE(PluginProbe(m_plugin.instance()).trayAvailable(), hasTray());
    // What Qt reported for each gesture, for the log.
    connect(tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { m_activations.append(reason); });
    // The icons the plugin shows, drawn for the size a host shows them at.
    m_icon = std::make_unique<ScreenIcon>(ScreenIcon::drawn(rvicondrawing::Design::Normal),
                                          ScreenIcon::drawn(rvicondrawing::Design::Alert));
}

void tst_desktopmatrix::init()
{
    m_clock.start();
    m_cellsOfThisFunction.clear();
    m_activations.clear();
}

void tst_desktopmatrix::cleanup()
{
    // A check that stopped short fails the cells it had not reached.
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentTestFailed()) {
        keep(screen(), QStringLiteral("failed-") + function);
        const QStringList cells = cellsOf(function);
        for (const QString &check : cells) {
            if (!m_cellsOfThisFunction.contains(check))
                cell(check, false);
        }
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_cover.reset();
    stopOtherApplication();
    m_messenger.reset();
    if (m_themeChosen) {
        QVERIFY2(DesktopCtl::setIconTheme(QString()), qPrintable(DesktopCtl::lastError()));
        m_themeChosen = false;
    }
    // Whatever a check did to the host, the next one finds it running.
    if (m_hostStopped)
        QVERIFY2(startHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY(within(
        uiTimeout, [this] { return iconGone(); }, screenPollMs));
    if (hasTray())
        waitPastDoubleClick();
    std::printf("%s took %.1f s\n", QTest::currentTestFunction(),
                double(m_clock.elapsed()) / 1000.0);
}

void tst_desktopmatrix::cleanupTestCase()
{
    m_messenger.reset();
    m_plugin.stop();
    std::printf("\nmatrix %s (%s, Qt %s)\n", qPrintable(DesktopCtl::host()),
                qPrintable(DesktopCtl::protocol()), qVersion());
    for (const auto &result : qAsConst(m_cells)) {
        std::printf("matrix-cell\t%s\tQt%d\t%s\t%s\n", qPrintable(DesktopCtl::host()),
                    QT_VERSION_MAJOR, qPrintable(result.first), qPrintable(result.second));
    }
}

void tst_desktopmatrix::iconFollowsWindow()
{
    if (skippedWithoutTray())
        return;
    QVERIFY2(iconGone(), "an icon before any window");
    join();
    QVERIFY2(within(
                 iconBackTimeout, [this] { return iconSettled(); }, screenPollMs),
             "no icon appeared with the window");
    keep(ScreenIcon::zoomed(screen(), m_iconRect, 8, 8), QStringLiteral("icon-appeared"));

    // The user closes every tab: the window goes, and the icon with it.
    for (const QString &name : conferences)
        QVERIFY(m_messenger->leaveConference(name));
    QTRY_VERIFY(!m_messenger->window());
    QVERIFY2(within(
                 uiTimeout, [this] { return iconGone(); }, screenPollMs),
             "the icon stayed after the window went");
    keep(screen(), QStringLiteral("icon-gone"));

    // A new window brings it back.
    join();
    QVERIFY2(within(
                 iconBackTimeout, [this] { return iconSettled(); }, screenPollMs),
             "no icon with a new window");
    cell(QStringLiteral("icon follows window"), true);
}

void tst_desktopmatrix::iconPixels()
{
    if (skippedWithoutTray())
        return;
    join();
    for (const QString &name : alerted)
        m_messenger->window()->setCurrentIndex(m_messenger->window()->indexOf(name));
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));

    QString detail;
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ScreenIcon::Shown::Normal, qPrintable(detail),
                              uiTimeout);
    std::printf("normal: %s\n", qPrintable(detail));
    keep(ScreenIcon::zoomed(screen(), m_iconRect, 8, 8), QStringLiteral("icon-normal"));
    cell(QStringLiteral("icon normal"), true, detail);

    QVERIFY(
        m_messenger->receiveMessage(alerted.first(), QStringLiteral("Bob"), QStringLiteral("hi")));
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ScreenIcon::Shown::Alert, qPrintable(detail),
                              uiTimeout);
    std::printf("alert: %s\n", qPrintable(detail));
    keep(ScreenIcon::zoomed(screen(), m_iconRect, 8, 8), QStringLiteral("icon-alert"));

    // The user reads the conference: back to normal.
    ConferenceWindow *window = m_messenger->window();
    const int other = window->indexOf(conferences.first());
    window->setCurrentIndex(other);
    const QRect tab = window->tabBar()->tabRect(window->indexOf(alerted.first()));
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
    // Only a click on the tab reads it (a tab made current by the program is
    // not read), on Wayland too.
    const QPoint point(tab.left() + tab.width() / 3, tab.center().y());
    QPoint where;
    QTRY_VERIFY2_WITH_TIMEOUT(!(where = onScreen(window->tabBar(), point)).isNull(),
                              "the conference window's tab is not on the screen", uiTimeout);
    QVERIFY2(click(where, 1), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ScreenIcon::Shown::Normal, qPrintable(detail),
                              uiTimeout);
    cell(QStringLiteral("icon alert"), true);
}

void tst_desktopmatrix::menuEntries()
{
    if (skippedWithoutTray())
        return;
    join();
    // Found while it shows the normal icon; the alert icon takes its place.
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    for (const QString &name : alerted)
        QVERIFY(m_messenger->receiveMessage(name, QStringLiteral("Bob"), QStringLiteral("hi")));

    QStringList entries;
    if (sni()) {
        // What the host received to draw.
        const QString item = ourItem();
        QVERIFY2(!item.isEmpty(), "the watcher does not list the tray's item");
        QTRY_COMPARE_WITH_TIMEOUT(SniHost::shownLabels(m_sni->menu(item)), expectedEntries,
                                  uiTimeout);
        entries = SniHost::shownLabels(m_sni->menu(item));
    }
    QMenu *qtMenu = nullptr;
    const QRect area = openMenu(&qtMenu);
    if (const QString why = area.isNull() ? menuNotRead() : QString(); !why.isEmpty()) {
        cell(QStringLiteral("menu entries"), entries == expectedEntries,
             entries.join(QStringLiteral(" | ")));
        notApplicable(QStringLiteral("menu drawn"), why);
        return;
    }
    QVERIFY2(!area.isNull(), "a right click on the icon opened no menu");
    const QImage shot = screen();
    keep(shot, QStringLiteral("menu-desktop"));
    keep(ScreenIcon::zoomed(shot, area, 6, 2), QStringLiteral("menu"));
    if (qtMenu) {
        for (const QAction *action : qtMenu->actions())
            entries.append(shownText(action->text()));
    }
    // And what the screen shows: every entry's label read off the host's
    // drawing, in order, amid the icons' runs.
    const QStringList drawn = MenuReader::read(shot, area);
    closeMenu();
    const QString unread = firstUnread(expectedEntries, drawn);
    const QString read = drawn.join(QStringLiteral(" | "));
    cell(QStringLiteral("menu entries"), entries == expectedEntries,
         entries.join(QStringLiteral(" | ")));
    cell(QStringLiteral("menu drawn"), unread.isEmpty(), read);
    QCOMPARE(entries, expectedEntries);
    QVERIFY2(unread.isEmpty(),
             qPrintable(QStringLiteral("\"%1\" is not read off the host's menu in its place: %2")
                            .arg(unread, read)));
}

void tst_desktopmatrix::toolTip()
{
    if (skippedWithoutTray())
        return;
    join();
    QVERIFY(m_messenger->joinConference(markupName));
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    for (const QString &name : alerted + QStringList { markupName })
        QVERIFY(m_messenger->receiveMessage(name, QStringLiteral("Bob"), QStringLiteral("hi")));
    QString detail;
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ScreenIcon::Shown::Alert, qPrintable(detail),
                              uiTimeout);
    if (sni()) {
        // What the host received to show.
        const QString item = ourItem();
        QVERIFY2(!item.isEmpty(), "the watcher does not list the tray's item");
        // Escaped where the host reads markup, as the tray does there.
        QString title = expectedToolTip.join(QLatin1Char('\n'));
        if (DesktopCtl::readsToolTipAsMarkup())
            title = title.toHtmlEscaped();
        QTRY_COMPARE_WITH_TIMEOUT(m_sni->toolTipTitle(item), title, uiTimeout);
    }
    const QString none = DesktopCtl::whyNoToolTip();
    if (!none.isEmpty()) {
        notApplicable(QStringLiteral("tooltip"), none);
        return;
    }

    // The user's pointer comes to rest on the icon, and the host shows the
    // tooltip beside it: against the screen as it was once it had settled
    // (the window repaints its tabs after the alerts).
    const QImage before = settledScreen();
    QVERIFY2(!before.isNull(), "the screen kept changing");
    const QPoint pointerWas = m_pointer;
    const QPoint icon = m_iconRect.center();
    QVERIFY2(DesktopCtl::move(icon + QPoint(-3, -2)) && DesktopCtl::move(icon),
             qPrintable(DesktopCtl::lastError()));
    m_pointer = icon;
    QRect area = drawnSince(before, pointerWas, 48);
    QString placed;
    if (area.isNull()) {
        // Plasma's shell under openbox now and then puts its tooltip at the
        // top of the screen, away from the icon (the host's placement): the
        // text is still what the user reads.
        area = drawnSince(before, pointerWas, -1);
        if (!area.isNull())
            placed =
                QStringLiteral(" (drawn at %1,%2, away from the icon)").arg(area.x()).arg(area.y());
    }
    QVERIFY2(!area.isNull(), "no tooltip came with the pointer on the icon");
    const QImage shot = screen();
    keep(shot, QStringLiteral("tooltip-desktop"));
    keep(ScreenIcon::zoomed(shot, area, 6, 2), QStringLiteral("tooltip"));
    // Its lines as the screen shows them, in order, inside its frame (which
    // would read as a glyph beside the text).
    const QStringList drawn = MenuReader::readLines(shot, area.adjusted(4, 4, -4, -4));
    // Without their spaces and case: the reader may see one space more (or
    // fewer) in a line read as a whole, and an "I" for an "i" in some fonts.
    const auto unspaced = [](QStringList lines) {
        for (QString &line : lines)
            line = line.remove(QLatin1Char(' ')).toLower();
        return lines;
    };
    const QString unread = firstUnread(unspaced(expectedToolTip), unspaced(drawn));
    const QString read = drawn.join(QStringLiteral(" | "));
    cell(QStringLiteral("tooltip"), unread.isEmpty(), read + placed);
    QVERIFY2(unread.isEmpty(),
             qPrintable(QStringLiteral("\"%1\" is not read off the tooltip in its place: %2")
                            .arg(unread, read)));
}

void tst_desktopmatrix::menuChoice()
{
    if (skippedWithoutTray())
        return;
    join();
    ConferenceWindow *window = m_messenger->window();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    const QString &chosen = conferences.at(chosenEntry);
    const QString cannotRaise = whyCannotRaise();
    const int count = tries();
    QStringList failed;
    for (int attempt = 1; attempt <= count; ++attempt) {
        window->setCurrentIndex(0);
        // The conference about to be chosen has news: choosing it reads it.
        QVERIFY(m_messenger->receiveMessage(chosen, QStringLiteral("Bob"), QStringLiteral("hi")));
        cover();
        if (QTest::currentTestFailed())
            return;

        QMenu *qtMenu = nullptr;
        const QRect area = openMenu(&qtMenu);
        if (const QString why = area.isNull() ? menuNotRead() : QString(); !why.isEmpty()) {
            for (const char *check : { "menu: tab", "menu: front" }) {
                if (!m_cellsOfThisFunction.contains(QLatin1String(check)))
                    notApplicable(QLatin1String(check), why);
            }
            return;
        }
        QVERIFY2(!area.isNull(), "a right click on the icon opened no menu");
        if (qtMenu) {
            // Qt's own menu: the entry is clicked where the screen shows it.
            QAction *action = qtMenu->actions().value(chosenEntry);
            QVERIFY(action);
            const QRect entry = qtMenu->actionGeometry(action);
            QVERIFY2(click(qtMenu->mapToGlobal(entry.center()), 1),
                     qPrintable(DesktopCtl::lastError()));
        } else if (!onX11()) {
            // A Wayland bar's menu gets no keyboard focus (the bar takes
            // none): the entry is clicked. The host draws the entries in equal
            // rows filling the menu's area, one per conference.
            const int rows = int(conferences.size());
            const QPoint entry(area.center().x(),
                               area.top() + area.height() * (2 * chosenEntry + 1) / (2 * rows));
            QVERIFY2(click(entry, 1), qPrintable(DesktopCtl::lastError()));
        } else {
            // The host's menu: by keyboard, which needs no text location. A
            // menu opened by the pointer has no entry selected (QMenu's and
            // GTK's alike): the first Down selects the first entry.
            QStringList keys;
            for (int step = 0; step <= chosenEntry; ++step)
                keys.append(QStringLiteral("Down"));
            keys.append(QStringLiteral("Return"));
            QVERIFY2(DesktopCtl::keys(keys), qPrintable(DesktopCtl::lastError()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(window->currentIndex(), chosenEntry, uiTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
        // Unmarked: in what the host was sent to draw, or in Qt's own menu.
        if (sni()) {
            QTRY_COMPARE_WITH_TIMEOUT(
                SniHost::shownLabels(m_sni->menu(ourItem())).value(chosenEntry), chosen, uiTimeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                menuTexts(PluginProbe(m_plugin.instance()).tray()).value(chosenEntry), chosen,
                uiTimeout);
        }
        if (attempt == 1)
            cell(QStringLiteral("menu: tab"), true, QStringLiteral("its mark cleared"));
        if (!cannotRaise.isEmpty()) {
            keep(screen(), QStringLiteral("menu-chosen"));
            std::printf("menu: front (%s): %s\n", qPrintable(cannotRaise),
                        qPrintable(frontDetail(window)));
            notApplicable(QStringLiteral("menu: front"), cannotRaise);
            return;
        }
        // The window manager may take a moment to restack.
        const bool front = within(
            uiTimeout, [this, window] { return inFront(window); }, screenPollMs);
        if (attempt == 1)
            keep(screen(), QStringLiteral("menu-chosen"));
        const QString fault = front ? frontThenToggled(QStringLiteral("a menu choice"))
                                    : QStringLiteral("stayed behind (%1)").arg(frontDetail(window));
        tried(QStringLiteral("menu choice"), attempt, count, fault, &failed);
    }
    const QString detail = outcome(count, failed);
    cell(QStringLiteral("menu: front"), failed.isEmpty(), detail);
    QVERIFY2(failed.isEmpty(), qPrintable(detail));
}

void tst_desktopmatrix::doubleClick()
{
    if (skippedWithoutTray())
        return;
    join();
    ConferenceWindow *window = m_messenger->window();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    bringToFront(window);
    const QPoint icon = m_iconRect.center();

    // In front: a double click hides it, the next one brings it back.
    QVERIFY2(click(icon, 1, 2), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!windowShown(), "a double click left the window shown", uiTimeout);
    waitPastDoubleClick();
    QVERIFY2(!windowShown(), "a double click toggled twice");
    std::printf("double click reported as: %s\n", qPrintable(activationLog()));
    m_activations.clear();
    QVERIFY2(click(icon, 1, 2), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(windowShown(), "a second double click left the window hidden",
                              uiTimeout);
    waitPastDoubleClick();
    QVERIFY2(windowShown(), "a double click toggled twice");
    cell(QStringLiteral("double click"), true, activationLog());

    // Covered by another program: a double click brings it to the front.
    const QString cannotRaise = whyCannotRaise();
    const int count = tries();
    QStringList failed;
    for (int attempt = 1; attempt <= count; ++attempt) {
        cover();
        if (QTest::currentTestFailed())
            return;
        m_activations.clear();
        QVERIFY2(click(icon, 1, 2), qPrintable(DesktopCtl::lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_activations.isEmpty(), uiTimeout);
        waitPastDoubleClick();
        if (!cannotRaise.isEmpty()) {
            // Where it cannot come forward, it must not go either.
            QVERIFY2(windowShown(), "a double click hid a covered window");
            std::printf("double click raises (%s): %s\n", qPrintable(cannotRaise),
                        qPrintable(frontDetail(window)));
            notApplicable(QStringLiteral("double click raises"), cannotRaise);
            return;
        }
        const bool front = within(
            uiTimeout, [this, window] { return windowShown() && inFront(window); }, screenPollMs);
        const QString fault = front ? frontThenToggled(QStringLiteral("a double click"))
                                    : QStringLiteral("stayed behind (%1)").arg(frontDetail(window));
        tried(QStringLiteral("double click on the covered window"), attempt, count, fault, &failed);
    }
    const QString detail = outcome(count, failed);
    cell(QStringLiteral("double click raises"), failed.isEmpty(), detail);
    QVERIFY2(failed.isEmpty(), qPrintable(detail));
}

void tst_desktopmatrix::singleClick()
{
    if (skippedWithoutTray())
        return;
    join();
    ConferenceWindow *window = m_messenger->window();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    const QPoint icon = m_iconRect.center();
    const bool opensMenu = DesktopCtl::singleClick() == QLatin1String("menu");

    for (const bool shownBefore : { true, false }) {
        if (shownBefore) {
            bringToFront(window);
        } else {
            window->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!windowShown(), uiTimeout);
        }
        m_activations.clear();
        const QImage before = screen();
        QVERIFY2(click(icon, 1, 1), qPrintable(DesktopCtl::lastError()));
        if (opensMenu) {
            // The host opens its menu and tells the item nothing.
            QRect area;
            const bool opened = within(
                uiTimeout,
                [&] {
                    return !(area = ScreenIcon::changedArea(before, screen(), m_iconRect)).isNull();
                },
                screenPollMs);
            if (const QString why = opened ? QString() : menuNotRead(); !why.isEmpty()) {
                std::printf("single click reported as: %s\n", qPrintable(activationLog()));
                notApplicable(QStringLiteral("single click"), why);
                return;
            }
            QVERIFY2(opened, "the host's single click opened no menu");
            closeMenu();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!m_activations.isEmpty(), uiTimeout);
        }
        waitPastDoubleClick();
        std::printf("single click (window %s) reported as: %s\n", shownBefore ? "shown" : "hidden",
                    qPrintable(activationLog()));
        if (opensMenu)
            QVERIFY2(m_activations.isEmpty(), "the host's single click reached the tray");
        QCOMPARE(windowShown(), shownBefore);
    }
    cell(QStringLiteral("single click"), true,
         opensMenu ? QStringLiteral("opens the host's menu") : QStringLiteral("nothing"));
}

void tst_desktopmatrix::closeKeeps()
{
    if (skippedWithoutTray())
        return;
    join();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    closeToTray();
    QVERIFY2(within(
                 iconBackTimeout, [this] { return iconSettled(); }, screenPollMs),
             "the icon went with the close");
    keep(screen(), QStringLiteral("closed-to-tray"));
    cell(QStringLiteral("close keeps"), true);
}

void tst_desktopmatrix::hostRestarted()
{
    if (skippedWithoutTray())
        return;
    join();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    QVERIFY2(stopHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY(within(
        uiTimeout, [this] { return iconGone(); }, screenPollMs));
    QVERIFY2(startHost(), qPrintable(DesktopCtl::lastError()));
    QString why;
    const bool back = iconBack(&why);
    keep(screen(), QStringLiteral("host-restarted"));
    QVERIFY2(back, qPrintable(QStringLiteral("no icon in the tray host started again: ") + why));
    cell(QStringLiteral("host restarted"), true);
}

void tst_desktopmatrix::hostStartedAfterWindow()
{
    if (skippedWithoutTray())
        return;
    QVERIFY2(stopHost(), qPrintable(DesktopCtl::lastError()));
    join();
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
    QVERIFY2(startHost(), qPrintable(DesktopCtl::lastError()));
    QString why;
    const bool back = iconBack(&why);
    keep(screen(), QStringLiteral("host-after-window"));
    QVERIFY2(back,
             qPrintable(QStringLiteral("no icon in a tray host started after the window: ") + why));
    cell(QStringLiteral("host after window"), true);
}

void tst_desktopmatrix::trayGone()
{
    if (skippedWithoutTray())
        return;
    join();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    // The user works in another program, and closes the conference window.
    cover();
    closeToTray();
    QVERIFY(otherStillInFront());
    QElapsedTimer away;
    away.start();
    QVERIFY2(stopHost(), qPrintable(DesktopCtl::lastError()));

    const int grace = PluginProbe::trayGraceMs();
    QVERIFY2(within(
                 grace + 30000, [this] { return windowShown(); }, screenPollMs),
             "the window stayed hidden with no tray to bring it back");
    const qint64 hiddenFor = away.elapsed();
    keep(screen(), QStringLiteral("tray-gone"));
    QVERIFY(m_messenger->window());
    QCOMPARE(m_messenger->conferences(), conferences);
    QVERIFY2(hiddenFor >= grace,
             qPrintable(QStringLiteral("shown again %1 ms after the tray went").arg(hiddenFor)));
    cell(QStringLiteral("tray gone: window back"), true,
         QStringLiteral("shown %1 s after the host stopped")
             .arg(double(hiddenFor) / 1000.0, 0, 'f', 1));

    // The window manager may take a moment to hand the focus on, if it does.
    QTest::qWait(1000);
    const bool taken = focusTaken();
    const QString detail =
        QStringLiteral("the other program's window %1 in front%2")
            .arg(otherStillInFront() ? QStringLiteral("still") : QStringLiteral("no longer"),
                 onX11() ? QString() : QStringLiteral("; ") + frontDetail(m_messenger->window()));
    if (taken && DesktopCtl::focusesNewWindows()) {
        std::printf("tray gone: focus kept (%s)\n", qPrintable(detail));
        notApplicable(QStringLiteral("tray gone: focus kept"),
                      QStringLiteral("the desktop focuses every window shown"));
        return;
    }
    cell(QStringLiteral("tray gone: focus kept"), !taken, detail);
    QVERIFY2(
        !taken,
        qPrintable(
            QStringLiteral("the window took the focus from the other program (%1)").arg(detail)));
}

// The tray quits and the desktop's watcher stays (Plasma's shell, beside
// kded's watcher, which then still reports a host): the window comes back all
// the same.
void tst_desktopmatrix::trayGoneWatcherStays()
{
    if (skippedWithoutTray())
        return;
    if (!DesktopCtl::watcherApart()) {
        notApplicable(QStringLiteral("tray gone, watcher stays"),
                      DesktopCtl::protocol() == QLatin1String("xembed")
                          ? QStringLiteral("XEmbed: no watcher")
                          : QStringLiteral("the tray serves its own watcher"));
        return;
    }
    join();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    closeToTray();
    QElapsedTimer away;
    away.start();
    m_hostStopped = true;
    QVERIFY2(DesktopCtl::stopTray(), qPrintable(DesktopCtl::lastError()));

    const int grace = PluginProbe::trayGraceMs();
    QVERIFY2(within(
                 grace + 30000, [this] { return windowShown(); }, screenPollMs),
             "the window stayed hidden with no tray to bring it back");
    const qint64 hiddenFor = away.elapsed();
    keep(screen(), QStringLiteral("tray-gone-watcher-stays"));
    QVERIFY2(hiddenFor >= grace,
             qPrintable(QStringLiteral("shown again %1 ms after the tray went").arg(hiddenFor)));
    cell(QStringLiteral("tray gone, watcher stays"), true,
         QStringLiteral("shown %1 s after the tray stopped")
             .arg(double(hiddenFor) / 1000.0, 0, 'f', 1));
    // The whole host, for cleanup() to start it anew.
    QVERIFY2(stopHost(), qPrintable(DesktopCtl::lastError()));
}

void tst_desktopmatrix::trayBackInGrace()
{
    if (skippedWithoutTray())
        return;
    join();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    closeToTray();

    // When the tray saw its tray go and come back, sampled on the event loop
    // while the host stops and starts.
    const PluginProbe probe(m_plugin.instance());
    QElapsedTimer clock;
    qint64 goneAt = -1;
    qint64 backAt = -1;
    QTimer sampler;
    sampler.setInterval(20);
    connect(&sampler, &QTimer::timeout, this, [&] {
        const bool available = probe.trayAvailable();
        if (!available && goneAt < 0)
            goneAt = clock.elapsed();
        else if (available && goneAt >= 0 && backAt < 0)
            backAt = clock.elapsed();
    });
    clock.start();
    sampler.start();
    QVERIFY2(stopHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY(within(
        uiTimeout, [&] { return goneAt >= 0; }, screenPollMs));
    QVERIFY2(startHost(), qPrintable(DesktopCtl::lastError()));
    QString why;
    QVERIFY2(iconBack(&why),
             qPrintable(QStringLiteral("no icon in the host started again: ") + why));
    const int grace = PluginProbe::trayGraceMs();
    within(
        int(goneAt + grace + 3000 - clock.elapsed()), [] { return false; }, screenPollMs);
    sampler.stop();
    QVERIFY(backAt >= 0);
    const qint64 awayFor = backAt - goneAt;
    const QString detail =
        QStringLiteral("the tray was away %1 s").arg(double(awayFor) / 1000.0, 0, 'f', 1);
    if (awayFor > grace - 3000) {
        // Too slow a restart for this check: the window is back, as
        // trayGone() checks.
        notApplicable(QStringLiteral("tray back in grace"),
                      QStringLiteral("the host took %1 s to come back")
                          .arg(double(awayFor) / 1000.0, 0, 'f', 1));
        return;
    }
    const bool hidden = !windowShown();
    keep(screen(), QStringLiteral("tray-back"));
    cell(QStringLiteral("tray back in grace"), hidden, detail);
    QVERIFY2(
        hidden,
        qPrintable(QStringLiteral("the window came back though the tray did (%1)").arg(detail)));
}

void tst_desktopmatrix::closeWithoutTray()
{
    join();
    ConferenceWindow *window = m_messenger->window();
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
    if (hasTray()) {
        QVERIFY(within(
            iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
        QVERIFY2(stopHost(), qPrintable(DesktopCtl::lastError()));
    }
    const PluginProbe probe(m_plugin.instance());
    QVERIFY2(within(
                 uiTimeout, [&] { return !probe.trayAvailable(); }, screenPollMs),
             "the tray sees a tray on a desktop with none");
    QVERIFY2(requestClose(window), qPrintable(DesktopCtl::lastError()));
    // As the host closes it: the conferences with it, and the window.
    QVERIFY2(within(
                 uiTimeout, [this] { return !m_messenger->window(); }, screenPollMs),
             "the close left the window");
    QVERIFY(m_messenger->conferences().isEmpty());
    keep(screen(), QStringLiteral("closed-without-tray"));
    cell(QStringLiteral("close, no tray"), true,
         hasTray() ? QStringLiteral("the tray host stopped") : noTray);
}

void tst_desktopmatrix::themeOverride()
{
    if (skippedWithoutTray())
        return;
    const QString check = QStringLiteral("theme override");
    if (!sni()) {
        notApplicable(check, QStringLiteral("XEmbed: Qt draws the icon, not the host"));
        return;
    }
    if (!PluginProbe(m_plugin.instance()).iconsByName()) {
        notApplicable(check, QStringLiteral("the names are not installed"));
        return;
    }
    if (!DesktopCtl::choosesIconTheme()) {
        notApplicable(check, QStringLiteral("the host's icon theme cannot be chosen here"));
        return;
    }
    QString error;
    const QIcon restyled = writeOverrideTheme(&error);
    QVERIFY2(!restyled.isNull(), qPrintable(error));
    m_themeChosen = true;
    QVERIFY2(DesktopCtl::setIconTheme(overrideTheme), qPrintable(DesktopCtl::lastError()));
    join();
    // The host draws the theme's icon under the plugin's name: the restyled
    // one is on the screen, and looks more like it than like the plugin's.
    const ScreenIcon overridden(restyled, ScreenIcon::drawn(rvicondrawing::Design::Normal));
    QRect where;
    QVERIFY2(
        within(
            uiTimeout, [&] { return !(where = findIcon(&overridden)).isNull(); }, screenPollMs),
        "the host does not draw the theme's icon");
    QString detail;
    const bool restyledShown =
        overridden.classify(screen(), where, &detail) == ScreenIcon::Shown::Normal;
    keep(ScreenIcon::zoomed(screen(), where, 8, 8), QStringLiteral("theme-override"));
    cell(check, restyledShown,
         QStringLiteral("\"normal\": the theme's icon, \"alert\": the plugin's; ") + detail);
    QVERIFY2(restyledShown, qPrintable(detail));
}

namespace {

// A window manager's answer read with xprop: the first number of PROPERTY
// on WINDOW ("-root" for the root), -1 when it has none.
long xNumber(const QString &window, const QString &property)
{
    QProcess xprop;
    QStringList arguments = { QStringLiteral("-notype") };
    if (window == QLatin1String("-root"))
        arguments << QStringLiteral("-root");
    else
        arguments << QStringLiteral("-id") << window;
    arguments << property;
    xprop.start(QStringLiteral("xprop"), arguments);
    xprop.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const int equals = out.indexOf(QLatin1Char('='));
    bool ok = false;
    const long value =
        equals < 0 ? -1 : out.mid(equals + 1).trimmed().section(QLatin1Char(','), 0, 0).toLong(&ok);
    return ok ? value : -1;
}

bool wmctrl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("wmctrl"), arguments) == 0;
}

} // namespace

// On X11 with two virtual desktops: the window on the second (shown, then
// minimized), the user on the first; a double click on the icon brings the
// window to the user, in front, and the next double click hides it.
void tst_desktopmatrix::otherDesktop()
{
    if (skippedWithoutTray())
        return;
    if (!onX11()) {
        for (const QString &check : cellsOf(QStringLiteral("otherDesktop")))
            notApplicable(check, QStringLiteral("X11 desktops"));
        return;
    }
    join();
    ConferenceWindow *window = m_messenger->window();
    QVERIFY(within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs));
    QVERIFY2(wmctrl({ QStringLiteral("-n"), QStringLiteral("2") }), "wmctrl -n 2");
    QTRY_COMPARE_WITH_TIMEOUT(
        xNumber(QStringLiteral("-root"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")), 2L, uiTimeout);
    const QString id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);
    const int count = tries();
    for (const bool minimized : { false, true }) {
        const QString check = minimized ? QStringLiteral("other desktop, minimized")
                                        : QStringLiteral("other desktop");
        QStringList failed;
        for (int attempt = 1; attempt <= count; ++attempt) {
            bringToFront(window);
            QVERIFY(wmctrl({ QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-t"),
                             QStringLiteral("1") }));
            QTRY_COMPARE_WITH_TIMEOUT(xNumber(id, QStringLiteral("_NET_WM_DESKTOP")), 1L,
                                      uiTimeout);
            if (minimized) {
                window->showMinimized();
                QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), uiTimeout);
            }
            QVERIFY(wmctrl({ QStringLiteral("-s"), QStringLiteral("0") }));
            QTRY_COMPARE_WITH_TIMEOUT(
                xNumber(QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")), 0L,
                uiTimeout);
            QTRY_VERIFY_WITH_TIMEOUT(!inFront(window), uiTimeout);
            QTest::qWait(1000); // the user looks at the desktop they are on
            std::printf("on desktop 1: Qt %s the window exposed\n",
                        window->windowHandle()->isExposed() ? "reports" : "does not report");
            m_activations.clear();
            QVERIFY2(click(m_iconRect.center(), 1, 2), qPrintable(DesktopCtl::lastError()));
            QTRY_VERIFY_WITH_TIMEOUT(!m_activations.isEmpty(), uiTimeout);
            const bool front = within(
                uiTimeout,
                [this, window] {
                    return windowShown() && inFront(window) &&
                        xNumber(QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")) ==
                        xNumber(QStringLiteral("0x%1").arg(window->winId(), 0, 16),
                                QStringLiteral("_NET_WM_DESKTOP"));
                },
                screenPollMs);
            waitPastDoubleClick();
            const long user =
                xNumber(QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP"));
            const long where = xNumber(id, QStringLiteral("_NET_WM_DESKTOP"));
            QString fault = front
                ? frontThenToggled(QStringLiteral("a double click"))
                : QStringLiteral("not brought to the user (%1)").arg(frontDetail(window));
            if (attempt == 1)
                keep(screen(),
                     minimized ? QStringLiteral("other-desktop-minimized")
                               : QStringLiteral("other-desktop"));
            std::printf("%s, try %d of %d: the user on desktop %ld, the window on %ld: %s\n",
                        qPrintable(check), attempt, count, user, where,
                        fault.isEmpty() ? "in front, then hidden and shown again"
                                        : qPrintable(fault));
            if (!fault.isEmpty())
                failed.append(QStringLiteral("try %1: %2").arg(attempt).arg(fault));
        }
        cell(check, failed.isEmpty(), outcome(count, failed));
    }
    wmctrl({ QStringLiteral("-s"), QStringLiteral("0") });
}

QImage tst_desktopmatrix::screen()
{
    const QString file = m_scratch.filePath(QStringLiteral("screen.png"));
    if (!DesktopCtl::screenshot(file))
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QImage tst_desktopmatrix::settledScreen()
{
    QImage last = screen();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < uiTimeout) {
        QTest::qWait(100);
        QImage now = screen();
        if (ScreenIcon::changedArea(last, now, m_iconRect).isNull())
            return now;
        last = std::move(now);
    }
    return {};
}

void tst_desktopmatrix::keep(const QImage &image, const QString &name)
{
    const QString file = QStringLiteral("%1/%2-%3.png").arg(m_shots, DesktopCtl::host(), name);
    if (!image.isNull() && image.save(file))
        std::printf("screenshot: %s\n", qPrintable(file));
}

QRect tst_desktopmatrix::findIcon(const ScreenIcon *icon)
{
    if (!sni()) {
        const QList<Probe::WindowId> icons = Probe::trayIconsOf(QCoreApplication::applicationPid());
        if (icons.isEmpty() || !Probe::isViewable(icons.first()))
            return {};
        return Probe::geometry(icons.first());
    }
    // Not under the pointer, where a host highlights the icon (Plasma pales
    // it, and shows the tooltip): the pointer is put aside first, as a user
    // moves it on, from where the last click left it.
    // Moved by the desktop's own means: on Xwayland an X11 client's warp
    // moves no pointer of the compositor's.
    const QRect aside = QGuiApplication::primaryScreen()->geometry();
    const QPoint parked(aside.center().x(), aside.top() + aside.height() / 3);
    if (!m_iconRect.isNull() && m_iconRect.adjusted(-16, -16, 16, 16).contains(m_pointer)) {
        if (DesktopCtl::move(parked))
            m_pointer = parked;
        QTest::qWait(300); // the host's highlight fades
    }
    // Not in the test's own windows (their frames included). A Wayland
    // client does not know where its windows are (Qt puts them at 0,0, which
    // would hide a bar's icon): none are left out there; they show no icon.
    QList<QRect> excluded;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *widget : windows) {
        if (onX11() && widget->isVisible())
            excluded.append(widget->frameGeometry().adjusted(-8, -8, 8, 8));
    }
    return (icon ? icon : m_icon.get())->findNormal(screen(), excluded);
}

bool tst_desktopmatrix::iconShown()
{
    if (sni() && ourItem().isEmpty())
        return false;
    const QRect rect = findIcon();
    if (rect.isNull())
        return false;
    m_iconRect = rect;
    return true;
}

bool tst_desktopmatrix::iconSettled()
{
    if (!iconShown())
        return false;
    const qint64 last = sni() ? m_sni->lastItemChangeAt() : -1;
    return last < 0 || m_sni->elapsed() - last >= settledMs;
}

bool tst_desktopmatrix::iconGone()
{
    if (!hasTray())
        return true;
    if (sni() && !ourItem().isEmpty()) {
        const QString status = m_sni->itemProperty(ourItem(), QStringLiteral("Status")).toString();
        if (status != QLatin1String("Passive"))
            return false;
    }
    return findIcon().isNull();
}

ScreenIcon::Shown tst_desktopmatrix::shownIcon(QString *detail)
{
    // The normal icon tells where the icon is; the alert icon takes its place.
    if (!sni())
        m_iconRect = findIcon();
    return m_icon->classify(screen(), m_iconRect, detail);
}

QString tst_desktopmatrix::ourItem()
{
    return m_sni->itemsOf(QCoreApplication::applicationPid()).value(0);
}

void tst_desktopmatrix::join()
{
    if (!m_messenger)
        m_messenger = std::make_unique<Messenger>(&m_host);
    for (const QString &name : conferences)
        QVERIFY(m_messenger->joinConference(name));
    QVERIFY(m_messenger->window());
    m_messenger->window()->move(300, 200);
}

bool tst_desktopmatrix::windowShown() const
{
    const ConferenceWindow *window = m_messenger ? m_messenger->window() : nullptr;
    if (!window)
        return false;
    if (onX11())
        return Probe::isViewable(Probe::WindowId(window->winId()));
    return window->isVisible() && !window->isMinimized();
}

bool tst_desktopmatrix::iconBack(QString *why)
{
    if (within(
            iconBackTimeout, [this] { return iconSettled(); }, screenPollMs))
        return true;
    const QString item = sni() ? ourItem() : QString();
    if (item.isEmpty())
        *why = sni() ? QStringLiteral("the watcher does not list the item")
                     : QStringLiteral("no icon embedded");
    else if (DesktopCtl::hostReadItem(item) == DesktopCtl::Answer::No)
        *why = QStringLiteral("the watcher lists %1, which the host never called").arg(item);
    else
        *why = QStringLiteral("the watcher lists %1, not on the screen").arg(item);
    return false;
}

QString tst_desktopmatrix::menuNotRead()
{
    const QString item = sni() ? ourItem() : QString();
    if (item.isEmpty() || DesktopCtl::hostReadMenu(item) != DesktopCtl::Answer::No)
        return {};
    std::printf("the watcher lists %s, whose menu the host has not read since it was announced\n",
                qPrintable(item));
    return QStringLiteral("the host shows the item without its menu");
}

bool tst_desktopmatrix::skippedWithoutTray()
{
    if (hasTray())
        return false;
    const QStringList cells = cellsOf(QString::fromLatin1(QTest::currentTestFunction()));
    for (const QString &check : cells)
        notApplicable(check, noTray);
    return true;
}

bool tst_desktopmatrix::stopHost()
{
    m_hostStopped = true;
    return DesktopCtl::stopHost();
}

bool tst_desktopmatrix::startHost()
{
    const bool started = DesktopCtl::startHost();
    m_hostStopped = !started;
    return started;
}

bool tst_desktopmatrix::otherStillInFront() const
{
    if (onX11())
        return otherWindows().contains(Probe::activeWindow());
    if (m_otherApplication) {
        DesktopCtl::Window focused;
        return DesktopCtl::focused(&focused) &&
            (focused.pid == 0 || focused.pid == m_otherApplication->processId()) &&
            focused.title == otherApplicationTitle;
    }
    return m_cover && m_cover->isActiveWindow();
}

bool tst_desktopmatrix::focusTaken() const
{
    const ConferenceWindow *window = m_messenger ? m_messenger->window() : nullptr;
    if (!window)
        return false;
    if (onX11())
        return window->isActiveWindow() ||
            Probe::activeWindow() == Probe::WindowId(window->winId());
    if (!DesktopCtl::tellsFocus())
        return window->isActiveWindow();
    DesktopCtl::Window focused;
    return DesktopCtl::focused(&focused) && focused.title == window->windowTitle() &&
        (focused.pid == 0 || focused.pid == QCoreApplication::applicationPid());
}

bool tst_desktopmatrix::requestClose(QWidget *window)
{
    if (DesktopCtl::closeWindow(window->windowTitle()))
        return true;
    if (!onX11())
        return false;
    std::printf("no window manager to close the window (%s): QWidget::close\n",
                qPrintable(DesktopCtl::lastError()));
    window->close();
    return true;
}

void tst_desktopmatrix::closeToTray()
{
    ConferenceWindow *window = m_messenger->window();
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
    QVERIFY(PluginProbe(m_plugin.instance()).trayAvailable());
    QVERIFY2(requestClose(window), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!windowShown(), "the close left the window shown", uiTimeout);
    // The host would delete a window it closed, with its conferences.
    QTest::qWait(300);
    QVERIFY2(m_messenger->window() == window, "the window holding tabs was closed for good");
    QCOMPARE(m_messenger->conferences(), conferences);
}

QString tst_desktopmatrix::whyCannotRaise()
{
    if (onX11())
        return {};
    // The tray activates with the host's token (Qt 6 itself); without one,
    // Qt 6 asks for a token of its own, tied to its last input, which the
    // compositor grants no focus, and Qt 5 for none.
    if (!DesktopCtl::handsActivationToken())
        return QStringLiteral("no activation token from the host");
    return {};
}

bool tst_desktopmatrix::inFront(const QWidget *widget) const
{
    if (!widget || !widget->isVisible() || widget->isMinimized())
        return false;
    if (!onX11()) {
        // A Wayland client knows only what the compositor has told it: the
        // compositor's own answer where the host can give it, else Qt's.
        if (!DesktopCtl::tellsFocus())
            return widget->isActiveWindow();
        DesktopCtl::Window focused;
        return DesktopCtl::focused(&focused) && focused.title == widget->windowTitle() &&
            (focused.pid == 0 || focused.pid == QCoreApplication::applicationPid());
    }
    // The window manager's active window, and above the other program's.
    const auto id = Probe::WindowId(widget->winId());
    if (Probe::activeWindow() != id)
        return false;
    const QList<Probe::WindowId> stacking = Probe::stacking();
    const qsizetype index = stacking.indexOf(id);
    if (index < 0)
        return false;
    const QList<Probe::WindowId> others = otherWindows();
    return std::none_of(others.begin(), others.end(), [&](Probe::WindowId other) {
        return other != id && stacking.indexOf(other) > index;
    });
}

QString tst_desktopmatrix::frontDetail(const QWidget *widget) const
{
    const QString qt = widget && widget->isActiveWindow() ? QStringLiteral("active")
                                                          : QStringLiteral("not active");
    if (onX11()) {
        const auto id = widget ? Probe::WindowId(widget->winId()) : 0;
        const Probe::WindowId active = Probe::activeWindow();
        const QList<Probe::WindowId> others = otherWindows();
        const QString who = active == id ? QStringLiteral("this window")
            : others.contains(active)    ? QStringLiteral("the other program's")
            : active == 0                ? QStringLiteral("none")
                                         : QStringLiteral("0x%1").arg(active, 0, 16);
        const QList<Probe::WindowId> stacking = Probe::stacking();
        const bool below = std::any_of(others.begin(), others.end(), [&](Probe::WindowId other) {
            return stacking.indexOf(other) > stacking.indexOf(id);
        });
        return QStringLiteral("the window manager's active window: %1; stacked %2 the other "
                              "program's window; Qt: %3")
            .arg(who, below ? QStringLiteral("below") : QStringLiteral("above"), qt);
    }
    if (!DesktopCtl::tellsFocus())
        return QStringLiteral("Qt: %1; the host cannot ask the compositor").arg(qt);
    DesktopCtl::Window focused;
    if (!DesktopCtl::focused(&focused))
        return QStringLiteral("the desktop did not tell the focus (%1); Qt: %2")
            .arg(DesktopCtl::lastError(), qt);
    if (focused.title.isEmpty() && focused.pid == 0)
        return QStringLiteral("the desktop focuses no window; Qt: %1").arg(qt);
    return QStringLiteral("the desktop focuses \"%1\" (pid %2%3); Qt: %4")
        .arg(focused.title, QString::number(focused.pid),
             focused.pid == QCoreApplication::applicationPid() ? QStringLiteral(", this test")
                                                               : QString(),
             qt);
}

void tst_desktopmatrix::bringToFront(QWidget *widget)
{
    widget->show();
    widget->raise();
    widget->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(inFront(widget), uiTimeout);
}

void tst_desktopmatrix::cover()
{
    ConferenceWindow *window = m_messenger->window();
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
    if (!onX11() && !DesktopCtl::tellsFocus()) {
        // A compositor that cannot be asked who has the focus: a window of the
        // test's own, whose focus Qt reports.
        if (!m_cover) {
            m_cover = std::make_unique<QWidget>();
            m_cover->setWindowTitle(otherApplicationTitle);
            m_cover->setGeometry(window->geometry().adjusted(-40, -40, 40, 40));
        }
        bringToFront(m_cover.get());
        QVERIFY(!inFront(window));
        return;
    }
    // Another program's window (this one again, see main()), as on a user's
    // desktop: a window manager lets an application hand the focus from one
    // of its windows to another (mutter, KWin), and a Wayland compositor
    // grants an activation to the client that has the focus.
    if (!onX11())
        stopOtherApplication(); // the compositor focuses a new window
    if (!m_otherApplication) {
        QStringList arguments = { QLatin1String(otherApplicationArgument), otherApplicationTitle };
        if (onX11()) {
            // Over the conference window, with a margin to click (a Wayland
            // compositor places it itself: sway tiles it beside the window).
            const QRect over = window->frameGeometry().adjusted(-40, -40, 40, 40);
            for (const int value : { over.x(), over.y(), over.width(), over.height() })
                arguments.append(QString::number(value));
        }
        m_otherApplication = std::make_unique<QProcess>();
        m_otherApplication->setProcessChannelMode(QProcess::ForwardedChannels);
        m_otherApplication->start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY2(m_otherApplication->waitForStarted(),
                 qPrintable(m_otherApplication->errorString()));
    }
    if (!onX11()) {
        DesktopCtl::Window focused;
        // By its title alone where the desktop tells no pid (GNOME Shell).
        QTRY_VERIFY2_WITH_TIMEOUT(
            DesktopCtl::focused(&focused) &&
                (focused.pid == 0 || focused.pid == m_otherApplication->processId()) &&
                focused.title == otherApplicationTitle,
            "the other application's window did not get the focus", uiTimeout);
        QVERIFY(!inFront(window));
        return;
    }
    // The user clicks the other program's window where it shows beside the
    // conference window: the window manager raises it and gives it the focus,
    // and takes the click as the user's last action.
    Probe::WindowId other = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(!otherWindows().isEmpty() &&
                                  Probe::isViewable(other = otherWindows().constFirst()),
                              "the other application's window did not appear", uiTimeout);
    const QRect otherRect = Probe::geometry(other);
    const QPoint spot(otherRect.left() + 12, otherRect.center().y());
    QVERIFY2(otherRect.contains(spot) && !window->frameGeometry().contains(spot),
             qPrintable(QStringLiteral("the other application's window (%1,%2 %3x%4) leaves no "
                                       "room beside the conference window")
                            .arg(otherRect.x())
                            .arg(otherRect.y())
                            .arg(otherRect.width())
                            .arg(otherRect.height())));
    QVERIFY2(click(spot, 1), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(Probe::activeWindow() == other && !inFront(window),
                              qPrintable(QStringLiteral("the other application's window did not "
                                                        "come over the conference window (%1)")
                                             .arg(frontDetail(window))),
                              uiTimeout);
}

void tst_desktopmatrix::stopOtherApplication()
{
    if (!m_otherApplication)
        return;
    m_otherApplication->terminate();
    if (!m_otherApplication->waitForFinished(uiTimeout))
        m_otherApplication->kill();
    m_otherApplication.reset();
}

QList<Probe::WindowId> tst_desktopmatrix::otherWindows() const
{
    QList<Probe::WindowId> windows;
    if (m_cover && m_cover->isVisible())
        windows.append(Probe::WindowId(m_cover->winId()));
    if (m_otherApplication && onX11())
        windows.append(Probe::clientsOf(m_otherApplication->processId()));
    return windows;
}

QString tst_desktopmatrix::frontThenToggled(const QString &gesture)
{
    const QPoint icon = m_iconRect.center();
    if (!click(icon, 1, 2))
        return DesktopCtl::lastError();
    const bool hidden = within(
        uiTimeout, [this] { return !windowShown(); }, screenPollMs);
    waitPastDoubleClick();
    if (!hidden || windowShown()) {
        return QStringLiteral("the double click after %1 left the window shown (%2)")
            .arg(gesture, frontDetail(m_messenger->window()));
    }
    if (!click(icon, 1, 2))
        return DesktopCtl::lastError();
    const bool shown = within(
        uiTimeout, [this] { return windowShown(); }, screenPollMs);
    waitPastDoubleClick();
    return shown && windowShown()
        ? QString()
        : QStringLiteral("the double click after that left the window hidden");
}

QRect tst_desktopmatrix::openMenu(QMenu **qtMenu)
{
    *qtMenu = nullptr;
    const QImage before = screen();
    const QPoint pointerWas = m_pointer;
    if (!click(m_iconRect.center(), 3))
        return {};
    if (!sni()) {
        // Qt's popup, where the X server shows it.
        QElapsedTimer clock;
        clock.start();
        QMenu *menu = nullptr;
        while (!(menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) &&
               clock.elapsed() < uiTimeout)
            QTest::qWait(20);
        if (!menu)
            return {};
        while (!Probe::isViewable(Probe::WindowId(menu->winId())) && clock.elapsed() < uiTimeout)
            QTest::qWait(20);
        QTest::qWait(200); // painted
        *qtMenu = menu;
        return Probe::geometry(Probe::WindowId(menu->winId()));
    }
    // The host's menu.
    return drawnSince(before, pointerWas);
}

QRect tst_desktopmatrix::drawnSince(const QImage &before, const QPoint &pointerWas, int reach)
{
    QElapsedTimer clock;
    clock.start();
    QRect area;
    while (clock.elapsed() < uiTimeout) {
        QImage after = screen();
        if (!pointerWas.isNull() && !after.isNull()) {
            // Some screenshots show the pointer (grim on sway): where it was
            // before is no part of what came.
            const QRect cursor(pointerWas - QPoint(4, 4), QSize(32, 40));
            QPainter(&after).drawImage(cursor, before, cursor);
        }
        QRect now = ScreenIcon::changedArea(before, after, m_iconRect);
        if (reach >= 0 && !now.intersects(m_iconRect.adjusted(-reach, -reach, reach, reach)))
            now = QRect();
        if (!now.isNull() && now == area)
            return area;
        area = now;
        QTest::qWait(100);
    }
    return {};
}

void tst_desktopmatrix::closeMenu()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    else if (onX11())
        DesktopCtl::keys({ QStringLiteral("Escape") });
    else // no keys reach a Wayland bar's menu: a click on the bar's empty end
        click(QPoint(4, m_iconRect.center().y()), 1);
}

bool tst_desktopmatrix::click(const QPoint &position, int button, int count)
{
    m_pointer = position;
    return DesktopCtl::click(position, button, count);
}

void tst_desktopmatrix::waitPastDoubleClick()
{
    QTest::qWait(QApplication::doubleClickInterval() + 300);
}

QString tst_desktopmatrix::activationLog() const
{
    QStringList names;
    for (const QSystemTrayIcon::ActivationReason reason : m_activations) {
        names.append(reason == QSystemTrayIcon::Trigger           ? QStringLiteral("Trigger")
                         : reason == QSystemTrayIcon::DoubleClick ? QStringLiteral("DoubleClick")
                         : reason == QSystemTrayIcon::Context     ? QStringLiteral("Context")
                         : reason == QSystemTrayIcon::MiddleClick ? QStringLiteral("MiddleClick")
                                                                  : QStringLiteral("Unknown"));
    }
    return names.isEmpty() ? QStringLiteral("nothing") : names.join(QStringLiteral(", "));
}

void tst_desktopmatrix::cell(const QString &check, bool passed, const QString &detail)
{
    m_cellsOfThisFunction.append(check);
    m_cells.append({ check, passed ? QStringLiteral("pass") : QStringLiteral("FAIL") });
    std::printf("cell %s: %s%s\n", qPrintable(check), passed ? "pass" : "FAIL",
                detail.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(detail)));
}

void tst_desktopmatrix::notApplicable(const QString &check, const QString &why)
{
    m_cellsOfThisFunction.append(check);
    m_cells.append({ check, QStringLiteral("n/a (%1)").arg(why) });
    std::printf("cell %s: n/a (%s)\n", qPrintable(check), qPrintable(why));
}

QPoint tst_desktopmatrix::onScreen(QWidget *widget, const QPoint &point)
{
    if (onX11())
        return widget->mapToGlobal(point);
    // A Wayland client is not told where the compositor put its window: the
    // window's own drawing around the point is looked up on the screen.
    QWidget *top = widget->window();
    const QPoint inTop = widget->mapTo(top, point);
    const QImage drawn = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect patch = QRect(inTop - QPoint(20, 7), QSize(40, 14)) & drawn.rect();
    const QImage shot = screen();
    if (patch.isEmpty() || shot.isNull())
        return {};
    // Mean difference per channel below 8: the same pixels (give or take the
    // compositor's rounding).
    const qint64 budget = qint64(8) * 3 * patch.width() * patch.height();
    for (int y = 0; y + patch.height() <= shot.height(); ++y) {
        for (int x = 0; x + patch.width() <= shot.width(); ++x) {
            qint64 sum = 0;
            for (int row = 0; row < patch.height() && sum <= budget; ++row) {
                const auto *a = reinterpret_cast<const QRgb *>(shot.constScanLine(y + row)) + x;
                const auto *b =
                    reinterpret_cast<const QRgb *>(drawn.constScanLine(patch.top() + row)) +
                    patch.left();
                for (int column = 0; column < patch.width(); ++column) {
                    sum += qAbs(qRed(a[column]) - qRed(b[column])) +
                        qAbs(qGreen(a[column]) - qGreen(b[column])) +
                        qAbs(qBlue(a[column]) - qBlue(b[column]));
                }
            }
            if (sum <= budget)
                return QPoint(x, y) + (inTop - patch.topLeft());
        }
    }
    return {};
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("RAVLEN_DESKTOP_CTL")) {
        std::fprintf(stderr,
                     "tst_desktopmatrix: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    // Line by line, between the output of the tools the test runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    if ((argc == 3 || argc == 7) && qstrcmp(argv[1], otherApplicationArgument) == 0) {
        QWidget other;
        other.setWindowTitle(QString::fromLocal8Bit(argv[2]));
        other.resize(640, 480);
        if (argc == 7) {
            other.setGeometry(
                QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]).toInt(),
                QString::fromLocal8Bit(argv[5]).toInt(), QString::fromLocal8Bit(argv[6]).toInt());
        }
        other.show();
        return QApplication::exec();
    }
    QApplication::setQuitOnLastWindowClosed(false);
    // QtTest ends a test function after 5 minutes; the gestures' tries take
    // some 15 s each on a busy machine.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(300000 + tries() * 30000));
    tst_desktopmatrix test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopmatrix.moc"
