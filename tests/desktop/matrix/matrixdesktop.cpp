// SPDX-License-Identifier: MIT
#include "matrixdesktop.h"

#include "conferencewindow.h"
#include "desktopctl.h"
#include "menureader.h"
#include "messenger.h"
#include "pluginprobe.h"
#include "snihost.h"
#include "within.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <utility>

using Probe = XDesktopProbe;

namespace {

// Long, so that the clicks of one double click (80 ms apart) always fall
// inside it; gestures are spaced by waiting it out once Qt has seen a click.
const int doubleClickIntervalMs = 1500;
// How long no item may have come or gone before the icon counts as settled
// on a StatusNotifierItem host: a host that drops a new item does so about a
// second after it registered, and the tray registers again a second or two
// later.
const qint64 settledMs = 2500;
// How long the screen must show no change to count as settled.
const qint64 screenSettledMs = 500;

} // namespace

const QStringList MatrixDesktop::conferences = { QStringLiteral("alpha"), QStringLiteral("R&D"),
                                                 QStringLiteral("dev_team"),
                                                 QStringLiteral("gamma") };
const QStringList MatrixDesktop::alerted = { QStringLiteral("R&D"), QStringLiteral("gamma") };

MatrixDesktop::MatrixDesktop()
    : m_host(HostQuirks::fromEnvironment())
    , m_front(*this)
{
}

MatrixDesktop::~MatrixDesktop() = default;

bool MatrixDesktop::onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void MatrixDesktop::start()
{
    QVERIFY2(DesktopCtl::available(), "run me through tests/desktop/desktop.sh");
    QVERIFY(m_scratch.isValid());
    QVERIFY2(MenuReader::available(), "tesseract, which reads the hosts' menus, is missing");
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
    m_shots = qEnvironmentVariable("RAVLEN_DESKTOP_RUN_DIR");
    QVERIFY2(QDir(m_shots).exists(), "desktop.sh gives every run a folder of its own");
    std::printf("host %s, protocol %s, single click: %s, Qt %s on %s; in front: as %s\n",
                qPrintable(m_host.name), qPrintable(m_host.protocolName),
                m_host.singleClickOpensMenu ? "menu" : "activate", qVersion(),
                qPrintable(QGuiApplication::platformName()),
                onX11()                 ? "the X server tells it"
                    : m_host.tellsFocus ? "the compositor tells it"
                                        : "Qt believes it (the host cannot tell)");

    if (m_host.hasTray()) {
        QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(),
                                  "Qt sees no system tray on this desktop", uiTimeout);
    } else {
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(),
                 "Qt sees a tray on a tray-less desktop");
    }
    if (m_host.sni()) {
        m_sni = std::make_unique<SniHost>(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(m_sni->isConnected());
    }
    startPlugin();
    if (QTest::currentTestFailed())
        return;
    QSystemTrayIcon *tray = PluginProbe(m_plugin.instance()).tray();
    // By name where the run installed the names (scripts/desktops.sh
    // --names) and the host draws the tray; drawn everywhere else.
    const bool byName = PluginProbe(m_plugin.instance()).iconsByName();
    std::printf("icons: %s\n", byName ? "by name, from the icon theme" : "drawn by the plugin");
    if (qEnvironmentVariableIsSet("RAVLEN_ICON_NAMES")) {
        QCOMPARE(byName,
                 m_host.sni() &&
                     qEnvironmentVariable("RAVLEN_ICON_NAMES") == QLatin1String("installed"));
    }
    // Qt's path is the one the host stands for: a platform menu on D-Bus only.
    QMenu *menu = tray->contextMenu();
    QVERIFY(menu);
    QCOMPARE(menu->platformMenu() != nullptr, m_host.sni());
    // The tray's own answer is Qt's, once it has read the bus (what the
    // watcher reports, and which hosts show themselves by their names).
    QTRY_COMPARE_WITH_TIMEOUT(PluginProbe(m_plugin.instance()).trayAvailable(), m_host.hasTray(),
                              uiTimeout);
    // As the host draws the pixels it is sent (a host that draws the icon by
    // name draws the theme's PNGs, the same drawing).
    const auto asShown = [&](rvicondrawing::Design design) {
        const QIcon icon = ScreenIcon::drawn(design);
        return m_host.pixmapGreenFromBlue && !byName ? ScreenIcon::greenFromBlue(icon) : icon;
    };
    if (m_host.pixmapGreenFromBlue && !byName)
        std::printf("the host draws the icons' pixels with the green taken from the blue\n");
    m_icon = std::make_unique<ScreenIcon>(asShown(rvicondrawing::Design::Normal),
                                          asShown(rvicondrawing::Design::Alert));
    m_alertIcon = std::make_unique<ScreenIcon>(asShown(rvicondrawing::Design::Alert),
                                               asShown(rvicondrawing::Design::Normal));
}

void MatrixDesktop::startPlugin()
{
    QVERIFY2(m_plugin.load(QStringLiteral(RAVLEN_PLUGIN_PATH)), qPrintable(m_plugin.errorString()));
    QVERIFY2(m_plugin.start(&m_demoHost, QStringLiteral("matrix")),
             qPrintable(m_plugin.errorString()));
    QSystemTrayIcon *tray = PluginProbe(m_plugin.instance()).tray();
    QVERIFY(tray);
    // What Qt reported for each gesture, for the log.
    connect(tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { m_activations.append(reason); });
}

void MatrixDesktop::restartMessenger()
{
    m_front.reset();
    m_messenger.reset();
    m_plugin.stop();
    startPlugin();
}

void MatrixDesktop::beginCheck()
{
    m_cellsOfThisCheck.clear();
    m_activations.clear();
}

void MatrixDesktop::endCheck()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_front.reset();
    m_messenger.reset();
    if (m_themeChosen) {
        QVERIFY2(DesktopCtl::setIconTheme(QString()), qPrintable(DesktopCtl::lastError()));
        m_themeChosen = false;
    }
    // Whatever a check did to the host, the next one finds it running.
    if (m_hostStopped)
        QVERIFY2(startHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY(waitForIconGone());
    if (m_host.hasTray())
        waitPastDoubleClick();
}

void MatrixDesktop::stop()
{
    m_messenger.reset();
    m_plugin.stop();
}

QString MatrixDesktop::whyNoTray() const
{
    return m_host.hasTray() ? QString() : QStringLiteral("no tray");
}

void MatrixDesktop::cell(const QString &check, bool passed, const QString &detail)
{
    m_cellsOfThisCheck.append(check);
    m_cells.append({ check, passed ? QStringLiteral("pass") : QStringLiteral("FAIL") });
    std::printf("cell %s: %s%s\n", qPrintable(check), passed ? "pass" : "FAIL",
                detail.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(detail)));
}

void MatrixDesktop::notApplicable(const QString &check, const QString &why)
{
    m_cellsOfThisCheck.append(check);
    m_cells.append({ check, QStringLiteral("n/a (%1)").arg(why) });
    std::printf("cell %s: n/a (%s)\n", qPrintable(check), qPrintable(why));
}

void MatrixDesktop::keep(const QImage &image, const QString &name)
{
    const QString file = QStringLiteral("%1/%2-%3.png").arg(m_shots, m_host.name, name);
    if (!image.isNull() && image.save(file))
        std::printf("screenshot: %s\n", qPrintable(file));
}

void MatrixDesktop::join(const QStringList &names)
{
    if (!m_messenger)
        m_messenger = std::make_unique<Messenger>(&m_demoHost);
    for (const QString &name : names)
        QVERIFY(m_messenger->joinConference(name));
    m_joined = names;
    QVERIFY(m_messenger->window());
    m_messenger->window()->move(300, 200);
}

ConferenceWindow *MatrixDesktop::window() const
{
    return m_messenger ? m_messenger->window() : nullptr;
}

bool MatrixDesktop::windowShown() const
{
    const ConferenceWindow *conferenceWindow = window();
    if (!conferenceWindow)
        return false;
    if (onX11())
        return Probe::isViewable(Probe::WindowId(conferenceWindow->winId()));
    return conferenceWindow->isVisible() && !conferenceWindow->isMinimized();
}

bool MatrixDesktop::requestClose(QWidget *window)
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

void MatrixDesktop::closeToTray()
{
    ConferenceWindow *conferenceWindow = window();
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(), uiTimeout);
    QVERIFY(PluginProbe(m_plugin.instance()).trayAvailable());
    QVERIFY2(requestClose(conferenceWindow), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!windowShown(), "the close left the window shown", uiTimeout);
    // The host would delete a window it closed, with its conferences.
    QTest::qWait(300);
    QVERIFY2(window() == conferenceWindow, "the window holding tabs was closed for good");
    QCOMPARE(m_messenger->conferences(), m_joined);
}

QImage MatrixDesktop::screen()
{
    const QString file = m_scratch.filePath(QStringLiteral("screen.png"));
    if (!DesktopCtl::screenshot(file))
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QImage MatrixDesktop::settledScreen()
{
    QImage last = screen();
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer unchanged;
    unchanged.start();
    while (clock.elapsed() < uiTimeout) {
        QTest::qWait(100);
        QImage now = screen();
        if (!ScreenIcon::changedArea(last, now, m_iconRect).isNull()) {
            unchanged.start();
            last = std::move(now);
        } else if (unchanged.elapsed() >= screenSettledMs) {
            return now;
        }
    }
    return {};
}

QRect MatrixDesktop::changedSince(const QImage &before, const QPoint &pointerWas,
                                  const QRect &excluded)
{
    QImage after = screen();
    if (after.isNull())
        return {};
    QPainter painter(&after);
    if (!pointerWas.isNull()) {
        // Some screenshots show the pointer (grim on sway): where it was
        // before is no part of what came.
        const QRect cursor(pointerWas - QPoint(4, 4), QSize(32, 40));
        painter.drawImage(cursor, before, cursor);
    }
    // Nor are the test's own windows, which repaint meanwhile (a message
    // came, the focus went to the host's menu). Its menus and tooltips are
    // what came, on the XEmbed path.
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() != Qt::Popup &&
            widget->windowType() != Qt::ToolTip) {
            const QRect own = ownArea(widget);
            painter.drawImage(own, before, own);
        }
    }
    if (!excluded.isNull())
        painter.drawImage(excluded, before, excluded);
    painter.end();
    // The host highlights the icon it draws under the pointer; on the XEmbed
    // path the icon is Qt's, which does not change there, and Qt's tooltip
    // may come within a few pixels of it (above the pointer, on a panel at
    // the bottom).
    return ScreenIcon::changedArea(before, after, m_iconRect, m_host.sni() ? 16 : 2);
}

QRect MatrixDesktop::drawnSince(const QImage &before, const QPoint &pointerWas, int reach,
                                const QRect &excluded)
{
    QElapsedTimer clock;
    clock.start();
    QRect area;
    while (clock.elapsed() < uiTimeout) {
        QRect now = changedSince(before, pointerWas, excluded);
        if (reach >= 0 && !now.intersects(m_iconRect.adjusted(-reach, -reach, reach, reach)))
            now = QRect();
        if (!now.isNull() && now == area)
            return area;
        area = now;
        QTest::qWait(100);
    }
    return {};
}

QRect MatrixDesktop::ownArea(const QWidget *window)
{
    // A Wayland client does not know where its windows are (Qt puts them at
    // 0,0).
    if (!onX11())
        return {};
    // Nor is Qt's XEmbed icon one of them: the tray's, where the tray keeps
    // it (its geometry as Qt has it can span the tray's whole panel).
    if (window->inherits("QSystemTrayIconSys"))
        return {};
    return window->frameGeometry().adjusted(-8, -8, 8, 8);
}

QPoint MatrixDesktop::onScreen(QWidget *widget, const QPoint &point)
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

QRect MatrixDesktop::findIcon(const ScreenIcon *icon)
{
    if (!m_host.sni()) {
        const QList<Probe::WindowId> icons = Probe::trayIconsOf(QCoreApplication::applicationPid());
        if (icons.isEmpty() || !Probe::isViewable(icons.first()))
            return {};
        return Probe::geometry(icons.first());
    }
    // Not under the pointer, where a host highlights the icon (Plasma pales
    // it, and shows the tooltip): the pointer is put aside first, as a user
    // moves it on, from where the last click left it, by the desktop's own
    // means (on Xwayland an X11 client's warp moves no pointer of the
    // compositor's).
    const QRect aside = QGuiApplication::primaryScreen()->geometry();
    const QPoint parked(aside.center().x(), aside.top() + aside.height() / 3);
    if (!m_iconRect.isNull() && m_iconRect.adjusted(-16, -16, 16, 16).contains(m_pointer)) {
        movePointer(parked);
        QTest::qWait(300); // the host's highlight fades
    }
    // Not in the test's own windows, which show no icon (on Wayland, where
    // their place is not known, none are left out).
    QList<QRect> excluded;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !ownArea(widget).isNull())
            excluded.append(ownArea(widget));
    }
    return (icon ? icon : m_icon.get())->findNormal(screen(), excluded);
}

QPoint MatrixDesktop::iconPoint()
{
    if (m_host.iconMoves) {
        // Where it has come to rest: the shelf lays itself out anew a moment
        // after a window came or went, so it is found in one place twice in
        // a row (the alert icon where the normal one is not shown).
        QRect last;
        within(
            uiTimeout,
            [&] {
                const QRect was = last;
                last = findIcon();
                if (last.isNull())
                    last = findIcon(m_alertIcon.get());
                return !last.isNull() && last == was;
            },
            300);
        if (!last.isNull())
            m_iconRect = last;
    }
    return m_iconRect.center();
}

bool MatrixDesktop::iconShown()
{
    if (m_host.sni() && ourItem().isEmpty())
        return false;
    const QRect rect = findIcon();
    if (rect.isNull())
        return false;
    // An embedded icon's window may be viewable before the tray has put it
    // in its place and drawn it there, where a click reaches it: Cinnamon's
    // maps it where it was made, lays it out and lets it take clicks a
    // second later, and fades it in. Shown once the screen shows it where
    // its window is.
    if (!m_host.sni()) {
        const ScreenIcon::Shown shown = m_icon->classify(screen(), rect);
        if (shown != ScreenIcon::Shown::Normal && shown != ScreenIcon::Shown::Alert)
            return false;
    }
    m_iconRect = rect;
    return true;
}

bool MatrixDesktop::iconSettled()
{
    if (!iconShown())
        return false;
    const qint64 last = m_host.sni() ? m_sni->lastItemChangeAt() : -1;
    return last < 0 || m_sni->elapsed() - last >= settledMs;
}

bool MatrixDesktop::iconGone()
{
    if (!m_host.hasTray())
        return true;
    if (m_host.sni() && !ourItem().isEmpty()) {
        const QString status = m_sni->itemProperty(ourItem(), QStringLiteral("Status")).toString();
        if (status != QLatin1String("Passive"))
            return false;
    }
    return findIcon().isNull();
}

bool MatrixDesktop::waitForIcon()
{
    return within(
        iconBackTimeout, [this] { return iconSettled(); }, screenPollMs);
}

bool MatrixDesktop::waitForIconGone()
{
    return within(
        uiTimeout, [this] { return iconGone(); }, screenPollMs);
}

ScreenIcon::Shown MatrixDesktop::shownIcon(QString *detail)
{
    // The normal icon tells where the icon is; the alert icon takes its place.
    if (!m_host.sni())
        m_iconRect = findIcon();
    return m_icon->classify(screen(), m_iconRect, detail);
}

QString MatrixDesktop::ourItem()
{
    return m_sni->itemsOf(QCoreApplication::applicationPid()).value(0);
}

bool MatrixDesktop::iconBack(QString *why)
{
    if (waitForIcon())
        return true;
    const QString item = m_host.sni() ? ourItem() : QString();
    if (item.isEmpty())
        *why = m_host.sni() ? QStringLiteral("the watcher does not list the item")
                            : QStringLiteral("no icon embedded");
    else if (DesktopCtl::hostReadItem(item) == DesktopCtl::Answer::No)
        *why = QStringLiteral("the watcher lists %1, which the host never called").arg(item);
    else
        *why = QStringLiteral("the watcher lists %1, not on the screen").arg(item);
    return false;
}

bool MatrixDesktop::click(const QPoint &position, int button, int count)
{
    m_pointer = position;
    return DesktopCtl::click(position, button, count);
}

bool MatrixDesktop::movePointer(const QPoint &position)
{
    m_pointer = position;
    return DesktopCtl::move(position);
}

void MatrixDesktop::waitPastDoubleClick()
{
    QTest::qWait(QApplication::doubleClickInterval() + 300);
}

QString MatrixDesktop::activationLog() const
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

bool MatrixDesktop::stopHost()
{
    m_hostStopped = true;
    return DesktopCtl::stopHost();
}

bool MatrixDesktop::startHost()
{
    const bool started = DesktopCtl::startHost();
    m_hostStopped = !started;
    return started;
}

bool MatrixDesktop::stopTray()
{
    m_hostStopped = true;
    return DesktopCtl::stopTray();
}

bool MatrixDesktop::startWatcherAlone()
{
    m_hostStopped = true;
    return DesktopCtl::startWatcher();
}

bool MatrixDesktop::chooseIconTheme(const QString &name)
{
    m_themeChosen = true;
    return DesktopCtl::setIconTheme(name);
}
