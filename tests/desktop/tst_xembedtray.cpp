// SPDX-License-Identifier: MIT
// The plugin in a real XEmbed system tray, seen and handled as a user would:
// an X server (Xvfb) with a window manager (openbox) and trayer, started by
// tests/desktop/desktop.sh; the demo messenger's windows and host; real
// pointer clicks. What is checked is what the X server shows: the window tree,
// map states and pixels. Each test function runs as its own CTest test on its
// own desktop.

#include "conferencewindow.h"
#include "demohost.h"
#include "desktopctl.h"
#include "hostedplugin.h"
#include "messenger.h"
#include "pluginprobe.h"
#include "screenicon.h"
#include "testhost.h"
#include "within.h"
#include "xdesktopprobe.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>

#include <cstdio>
#include <memory>

using Probe = XDesktopProbe;

namespace {

const int uiTimeout = 5000;
// Long, so that the clicks of one gesture (xdotool's, 120 ms apart) stay
// inside it however busy the machine is; the rows wait it out between
// gestures once Qt has received every click.
const int doubleClickIntervalMs = 1500;

QString reasonName(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QStringLiteral("Trigger");
    case QSystemTrayIcon::DoubleClick:
        return QStringLiteral("DoubleClick");
    case QSystemTrayIcon::Context:
        return QStringLiteral("Context");
    case QSystemTrayIcon::MiddleClick:
        return QStringLiteral("MiddleClick");
    case QSystemTrayIcon::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace

class tst_xembedtray final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void trayIconFollowsWindow();
    void iconShowsAlerts();
    void clicks_data();
    void clicks();
    void trayBringsWindowToFront_data();
    void trayBringsWindowToFront();
    void menuListsConferences_data();
    void menuListsConferences();
    void closeRequestHidesWindow();
    void windowComesBackWithoutTray();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class ShownIcon { None, Normal, Alert, Neither };

    Probe::WindowId trayIcon() const;
    QPoint trayIconCenter() const;
    ShownIcon shownIcon(QString *detail = nullptr) const;
    Probe::WindowId windowId() const;
    bool windowViewable() const;
    void join(const QStringList &names);
    void clickTab(const QString &name);
    void waitPastDoubleClick();
    // Lets the window manager place a new window and Qt learn where it is.
    void settle();
    QString activationLog() const;

    DemoHost m_host;
    HostedPlugin m_plugin;
    std::unique_ptr<Messenger> m_messenger;
    QList<QSystemTrayIcon::ActivationReason> m_activations;
    // Shows and hides of the conference window, counted by eventFilter.
    QPointer<QWidget> m_watched;
    int m_toggles = 0;
};

void tst_xembedtray::initTestCase()
{
    QApplication::setDoubleClickInterval(doubleClickIntervalMs);
    QTRY_VERIFY2_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(),
                              "Qt sees no system tray on this desktop", uiTimeout);

    QVERIFY2(m_plugin.load(QStringLiteral(RAVLEN_PLUGIN_PATH)), qPrintable(m_plugin.errorString()));
    QVERIFY2(m_plugin.start(&m_host, QStringLiteral("e2e")), qPrintable(m_plugin.errorString()));
    // The reasons Qt reports for the clicks below, to check and to record.
    QSystemTrayIcon *tray = PluginProbe(m_plugin.instance()).tray();
    QVERIFY(tray);
    // No D-Bus tray on this desktop: the menu is QMenu's own.
    QVERIFY(tray->contextMenu());
    QVERIFY(!tray->contextMenu()->platformMenu());
    connect(tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { m_activations.append(reason); });
}

void tst_xembedtray::init()
{
    QVERIFY2(trayIcon() == 0, "a tray icon is left from before");
    m_messenger = std::make_unique<Messenger>(&m_host);
    m_activations.clear();
}

void tst_xembedtray::cleanup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_messenger.reset();
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() == 0, uiTimeout);
}

void tst_xembedtray::cleanupTestCase()
{
    m_messenger.reset();
    m_plugin.stop();
}

void tst_xembedtray::trayIconFollowsWindow()
{
    settle();
    QCOMPARE(trayIcon(), Probe::WindowId(0));

    join({ QStringLiteral("solo") });
    QTRY_VERIFY2_WITH_TIMEOUT(trayIcon() != 0, "the tray icon did not appear in the tray",
                              uiTimeout);
    QCOMPARE(Probe::trayIconsOf(QCoreApplication::applicationPid()).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Probe::isViewable(trayIcon()), uiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(windowViewable(), uiTimeout);
    settle();

    // The user closes the only tab with its close button: the window goes,
    // and the icon with it.
    QTabBar *tabBar = m_messenger->window()->tabBar();
    QWidget *closeButton = tabBar->tabButton(0, QTabBar::RightSide);
    if (!closeButton)
        closeButton = tabBar->tabButton(0, QTabBar::LeftSide);
    QVERIFY(closeButton);
    QVERIFY2(Probe::click(closeButton->mapToGlobal(closeButton->rect().center()), 1),
             qPrintable(Probe::lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!m_messenger->window(), uiTimeout);
    QTRY_VERIFY2_WITH_TIMEOUT(trayIcon() == 0, "the tray icon stayed after the window went",
                              uiTimeout);

    // A new window brings it back.
    join({ QStringLiteral("again") });
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0, uiTimeout);
}

void tst_xembedtray::iconShowsAlerts()
{
    join({ QStringLiteral("alpha"), QStringLiteral("beta") });
    QString detail;
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ShownIcon::Normal, qPrintable(detail),
                              uiTimeout);

    QVERIFY(m_messenger->receiveMessage(QStringLiteral("alpha"), QStringLiteral("Bob"),
                                        QStringLiteral("hi")));
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ShownIcon::Alert, qPrintable(detail),
                              uiTimeout);
    QVERIFY(m_messenger->receiveMessage(QStringLiteral("beta"), QStringLiteral("Bob"),
                                        QStringLiteral("hi")));

    // One of two marked conferences read: the tray still alerts.
    clickTab(QStringLiteral("alpha"));
    QTest::qWait(500);
    QVERIFY2(shownIcon(&detail) == ShownIcon::Alert, qPrintable(detail));

    clickTab(QStringLiteral("beta"));
    QTRY_VERIFY2_WITH_TIMEOUT(shownIcon(&detail) == ShownIcon::Normal, qPrintable(detail),
                              uiTimeout);
}

void tst_xembedtray::clicks_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("shownBefore");
    // Qt reports a press as Trigger, the second press of a pair as
    // DoubleClick.
    QTest::addColumn<int>("doubleClicks");
    QTest::addColumn<int>("toggles");

    QTest::newRow("single click, window shown") << 1 << true << 0 << 0;
    QTest::newRow("single click, window hidden") << 1 << false << 0 << 0;
    QTest::newRow("double click, window shown") << 2 << true << 1 << 1;
    QTest::newRow("double click, window hidden") << 2 << false << 1 << 1;
    // From the front, so that the second pair need not wait for the window
    // manager to activate the window the first pair showed.
    QTest::newRow("triple click") << 3 << true << 1 << 1;
    QTest::newRow("quadruple click") << 4 << true << 2 << 2;
}

void tst_xembedtray::clicks()
{
    QFETCH(int, clicks);
    QFETCH(bool, shownBefore);
    QFETCH(int, doubleClicks);
    QFETCH(int, toggles);

    join({ QStringLiteral("alpha") });
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0 && windowViewable(), uiTimeout);
    settle();
    if (!shownBefore) {
        m_messenger->window()->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!windowViewable(), uiTimeout);
    }
    if (shownBefore) {
        // In front: a double click hides the window from there.
        QTRY_VERIFY_WITH_TIMEOUT(m_messenger->window()->isActiveWindow(), uiTimeout);
    }
    m_toggles = 0;
    m_watched = m_messenger->window();
    m_watched->installEventFilter(this);
    // Qt pairs presses into double clicks across windows: the last row's
    // clicks must have aged out.
    waitPastDoubleClick();
    m_activations.clear();

    QVERIFY2(Probe::click(trayIconCenter(), 1, clicks), qPrintable(Probe::lastError()));
    // Every click has arrived (each press is reported at least once); after
    // one more interval nothing more may follow.
    QTRY_VERIFY_WITH_TIMEOUT(m_activations.size() >= clicks, uiTimeout);
    waitPastDoubleClick();
    std::printf("%d click(s) reported as: %s\n", clicks, qPrintable(activationLog()));
    QCOMPARE(int(m_activations.count(QSystemTrayIcon::DoubleClick)), doubleClicks);
    QCOMPARE(int(m_activations.count(QSystemTrayIcon::Trigger)),
             int(m_activations.size()) - doubleClicks);
    if (clicks % 2 == 0)
        QCOMPARE(m_activations.last(), QSystemTrayIcon::DoubleClick);
    QCOMPARE(m_toggles, toggles);
    QCOMPARE(windowViewable(), toggles % 2 == 1 ? !shownBefore : shownBefore);
    QVERIFY(m_messenger->window());
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_xembedtray::trayBringsWindowToFront_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("doubleClick"); // or a menu entry chosen

    QTest::newRow("covered, double click") << QStringLiteral("covered") << true;
    QTest::newRow("minimized, double click") << QStringLiteral("minimized") << true;
    QTest::newRow("covered, menu entry") << QStringLiteral("covered") << false;
    QTest::newRow("minimized, menu entry") << QStringLiteral("minimized") << false;
}

void tst_xembedtray::trayBringsWindowToFront()
{
    QFETCH(QString, state);
    QFETCH(bool, doubleClick);

    join({ QStringLiteral("alpha"), QStringLiteral("beta") });
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0 && windowViewable(), uiTimeout);
    settle();
    ConferenceWindow *window = m_messenger->window();
    window->setCurrentIndex(0);

    // Another application's window in its place, clicked by the user, or the
    // window minimized from its title bar.
    QWidget cover;
    cover.setWindowTitle(QStringLiteral("another application"));
    if (state == QLatin1String("covered")) {
        cover.setGeometry(window->geometry());
        cover.show();
        QTRY_VERIFY_WITH_TIMEOUT(Probe::isViewable(Probe::WindowId(cover.winId())), uiTimeout);
        settle();
        QVERIFY2(Probe::click(cover.mapToGlobal(cover.rect().center()), 1),
                 qPrintable(Probe::lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(Probe::activeWindow(), Probe::WindowId(cover.winId()), uiTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::stacking().indexOf(windowId()) <
                                     Probe::stacking().indexOf(Probe::WindowId(cover.winId())),
                                 uiTimeout);
        QVERIFY(!window->isActiveWindow());
    } else {
        QVERIFY2(Probe::minimize(windowId()), qPrintable(Probe::lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(Probe::isIconic(windowId()), uiTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), uiTimeout);
    }
    waitPastDoubleClick();

    if (doubleClick) {
        QVERIFY2(Probe::click(trayIconCenter(), 1, 2), qPrintable(Probe::lastError()));
    } else {
        QVERIFY2(Probe::click(trayIconCenter(), 3), qPrintable(Probe::lastError()));
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr,
            uiTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::isViewable(Probe::WindowId(menu->winId())), uiTimeout);
        const QRect menuOnScreen = Probe::geometry(Probe::WindowId(menu->winId()));
        const QRect entryRect = menu->actionGeometry(menu->actions().at(1));
        QVERIFY2(Probe::click(menuOnScreen.topLeft() + entryRect.center(), 1),
                 qPrintable(Probe::lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(window->currentIndex(), 1, uiTimeout);
    }

    // In front: mapped, not iconic, the active window, and above the window
    // that covered it.
    QTRY_VERIFY2_WITH_TIMEOUT(windowViewable() && !Probe::isIconic(windowId()),
                              "the window was not restored", uiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(Probe::activeWindow(), windowId(), uiTimeout);
    if (state == QLatin1String("covered")) {
        const auto stackedAboveCover = [this, &cover] {
            const QList<Probe::WindowId> stack = Probe::stacking();
            return stack.indexOf(windowId()) > stack.indexOf(Probe::WindowId(cover.winId()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(stackedAboveCover(), uiTimeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), uiTimeout);
    QVERIFY(!window->isMinimized());

    // Now in front, the next double click hides it.
    waitPastDoubleClick();
    QVERIFY2(Probe::click(trayIconCenter(), 1, 2), qPrintable(Probe::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!windowViewable(), "a double click from the front left it shown",
                              uiTimeout);
}

void tst_xembedtray::menuListsConferences_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("hideFirst");

    QTest::newRow("plain entry, window shown") << 1 << false;
    QTest::newRow("marked entry, window hidden") << 2 << true;
    QTest::newRow("name with &, window hidden") << 3 << true;
}

void tst_xembedtray::menuListsConferences()
{
    QFETCH(int, entry);
    QFETCH(bool, hideFirst);

    const QStringList names = { QStringLiteral("alpha"), QStringLiteral("beta"),
                                QStringLiteral("gamma"), QStringLiteral("R&D") };
    join(names);
    m_messenger->receiveMessage(QStringLiteral("alpha"), QStringLiteral("Bob"),
                                QStringLiteral("one"));
    m_messenger->receiveMessage(QStringLiteral("gamma"), QStringLiteral("Bob"),
                                QStringLiteral("two"));
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0 && windowViewable(), uiTimeout);
    m_messenger->window()->setCurrentIndex(0);
    if (hideFirst) {
        m_messenger->window()->hide();
        QTRY_VERIFY_WITH_TIMEOUT(!windowViewable(), uiTimeout);
    }

    QVERIFY2(Probe::click(trayIconCenter(), 3), qPrintable(Probe::lastError()));
    // The menu on screen is the popup Qt opened for the click: its X window
    // must be viewable, and its entries are read from it, in order.
    QMenu *menu = nullptr;
    QTRY_VERIFY2_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) !=
                                  nullptr,
                              "a right click opened no menu", uiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Probe::isViewable(Probe::WindowId(menu->winId())), uiTimeout);
    const QRect menuOnScreen = Probe::geometry(Probe::WindowId(menu->winId()));
    QCOMPARE(menuOnScreen.size(), menu->size());

    QStringList shown;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions)
        shown.append(shownText(action->text()));
    const QStringList expected = { QStringLiteral("*alpha"), QStringLiteral("beta"),
                                   QStringLiteral("*gamma"), QStringLiteral("R&D") };
    QCOMPARE(shown, expected);

    // The entry is clicked where the X server shows it.
    const QRect entryRect = menu->actionGeometry(actions.at(entry));
    QVERIFY2(Probe::click(menuOnScreen.topLeft() + entryRect.center(), 1),
             qPrintable(Probe::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(windowViewable(), "choosing an entry did not show the window",
                              uiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_messenger->window()->currentIndex(), entry, uiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), uiTimeout);
}

void tst_xembedtray::closeRequestHidesWindow()
{
    join({ QStringLiteral("alpha"), QStringLiteral("beta") });
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0 && windowViewable(), uiTimeout);
    settle();

    QVERIFY2(Probe::requestClose(windowId()), qPrintable(Probe::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!windowViewable(), "the close request left the window shown",
                              uiTimeout);
    settle();
    QVERIFY2(m_messenger->window(), "the window holding tabs was closed for good");
    QCOMPARE(m_messenger->conferences(),
             (QStringList { QStringLiteral("alpha"), QStringLiteral("beta") }));
    QVERIFY(trayIcon() != 0);

    // The tray brings it back.
    QVERIFY2(Probe::click(trayIconCenter(), 1, 2), qPrintable(Probe::lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(windowViewable(), uiTimeout);
}

// The tray goes away (trayer quits) while the window is closed to it: the
// window comes back after the grace, without taking the focus from the window
// the user works in (openbox focuses a new window unless Qt maps it with a
// user time of 0); with no tray, the next close is the messenger's own.
void tst_xembedtray::windowComesBackWithoutTray()
{
    QVERIFY2(DesktopCtl::available(), "no desktop.sh to stop the tray");
    join({ QStringLiteral("alpha"), QStringLiteral("beta") });
    QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0 && windowViewable(), uiTimeout);
    settle();
    QVERIFY2(Probe::requestClose(windowId()), qPrintable(Probe::lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!windowViewable(), uiTimeout);

    // The user works in another window, clicked.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another application"));
    other.resize(300, 200);
    other.show();
    const auto otherId = Probe::WindowId(other.winId());
    QTRY_VERIFY_WITH_TIMEOUT(Probe::isViewable(otherId), uiTimeout);
    settle();
    QVERIFY2(Probe::click(other.mapToGlobal(other.rect().center()), 1),
             qPrintable(Probe::lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(Probe::activeWindow(), otherId, uiTimeout);

    QElapsedTimer away;
    away.start();
    QVERIFY2(DesktopCtl::stopHost(), qPrintable(DesktopCtl::lastError()));
    const int grace = PluginProbe::trayGraceMs();
    QVERIFY2(within(grace + 15000, [this] { return windowViewable(); }),
             "the window stayed hidden with no tray to bring it back");
    const qint64 hiddenFor = away.elapsed();
    std::printf("shown again %lld ms after the tray went (grace %d ms)\n",
                static_cast<long long>(hiddenFor), grace);
    QVERIFY2(hiddenFor >= grace,
             qPrintable(QStringLiteral("shown again after %1 ms").arg(hiddenFor)));
    QCOMPARE(m_messenger->conferences(),
             (QStringList { QStringLiteral("alpha"), QStringLiteral("beta") }));
    // The window manager hands the focus over, if at all, as it maps the
    // window: a moment later it would have.
    settle();
    QCOMPARE(Probe::activeWindow(), otherId);
    QVERIFY(!m_messenger->window()->isActiveWindow());

    // No tray: the close is the messenger's.
    QVERIFY2(Probe::requestClose(windowId()), qPrintable(Probe::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!m_messenger->window(), "closed with no tray, the window stayed",
                              uiTimeout);
    QVERIFY2(DesktopCtl::startHost(), qPrintable(DesktopCtl::lastError()));
}

Probe::WindowId tst_xembedtray::trayIcon() const
{
    const QList<Probe::WindowId> icons = Probe::trayIconsOf(QCoreApplication::applicationPid());
    return icons.isEmpty() ? 0 : icons.first();
}

QPoint tst_xembedtray::trayIconCenter() const
{
    return Probe::geometry(trayIcon()).center();
}

tst_xembedtray::ShownIcon tst_xembedtray::shownIcon(QString *detail) const
{
    const Probe::WindowId icon = trayIcon();
    if (icon == 0) {
        if (detail)
            *detail = QStringLiteral("no tray icon");
        return ShownIcon::None;
    }
    // The icon as the screen shows it, and the tray around it: the colour
    // most of the ring just outside the icon has.
    const QRect rect = Probe::geometry(icon);
    const QImage screen = Probe::capture();
    if (screen.isNull() || rect.isEmpty()) {
        if (detail)
            *detail = Probe::lastError();
        return ShownIcon::None;
    }
    const QImage shown = screen.copy(rect);
    const QColor background = ScreenIcon::ringColour(screen, rect);
    // The design drawn for the icon's window, as the engine draws it. Qt
    // centres it in logical pixels, which on a scaled screen can be a device
    // pixel off the device pixels' centre: the closest placement counts.
    const auto distanceTo = [&shown, &background](rvicondrawing::Design design) {
        const QImage icon =
            ScreenIcon::rendered(ScreenIcon::drawn(design), shown.size(), Qt::transparent);
        double closest = -1;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                QImage placed(shown.size(), QImage::Format_ARGB32_Premultiplied);
                placed.fill(background);
                QPainter painter(&placed);
                painter.drawImage(QPoint(dx, dy), icon);
                painter.end();
                const double d = ScreenIcon::distance(shown, placed);
                if (closest < 0 || d < closest)
                    closest = d;
            }
        }
        return closest;
    };
    const double toNormal = distanceTo(rvicondrawing::Design::Normal);
    const double toAlert = distanceTo(rvicondrawing::Design::Alert);
    if (detail) {
        *detail = QStringLiteral("icon %1x%2: distance %3 to the normal icon, %4 to the alert icon")
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(toNormal, 0, 'f', 1)
                      .arg(toAlert, 0, 'f', 1);
    }
    // Close to one, and clearly closer to it than to the other.
    const double closeEnough = 12.0;
    if (toNormal < closeEnough && toNormal * 2 < toAlert)
        return ShownIcon::Normal;
    if (toAlert < closeEnough && toAlert * 2 < toNormal)
        return ShownIcon::Alert;
    return ShownIcon::Neither;
}

Probe::WindowId tst_xembedtray::windowId() const
{
    ConferenceWindow *window = m_messenger->window();
    return window ? Probe::WindowId(window->winId()) : 0;
}

bool tst_xembedtray::windowViewable() const
{
    const Probe::WindowId window = windowId();
    return window != 0 && Probe::isViewable(window);
}

void tst_xembedtray::join(const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(m_messenger->joinConference(name));
}

void tst_xembedtray::clickTab(const QString &name)
{
    ConferenceWindow *window = m_messenger->window();
    QVERIFY(window);
    const int index = window->indexOf(name);
    QVERIFY(index >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowViewable(), uiTimeout);
    // Left of the tab's middle, clear of its close button.
    const QRect tab = window->tabBar()->tabRect(index);
    const QPoint point(tab.left() + tab.width() / 3, tab.center().y());
    // The X server counts device pixels; Qt's are logical (the desktop's one
    // screen starts at the origin, so the ratio is all that differs).
    const QPoint onScreen = window->tabBar()->mapToGlobal(point) * window->devicePixelRatio();
    QVERIFY2(Probe::click(onScreen, 1), qPrintable(Probe::lastError()));
    QTRY_COMPARE_WITH_TIMEOUT(window->currentIndex(), index, uiTimeout);
}

void tst_xembedtray::settle()
{
    QTest::qWait(300);
}

void tst_xembedtray::waitPastDoubleClick()
{
    QTest::qWait(QApplication::doubleClickInterval() + 200);
}

QString tst_xembedtray::activationLog() const
{
    QStringList names;
    for (const QSystemTrayIcon::ActivationReason reason : m_activations)
        names.append(reasonName(reason));
    return names.join(QStringLiteral(", "));
}

bool tst_xembedtray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        ++m_toggles;
    return false;
}

int main(int argc, char *argv[])
{
    // QApplication would abort without a display; desktop.sh provides one.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "tst_xembedtray: no desktop; run me through tests/desktop/desktop.sh\n");
        return 1;
    }
    QApplication app(argc, argv);
    // The demo's windows are not the application's last ones.
    QApplication::setQuitOnLastWindowClosed(false);
    tst_xembedtray test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xembedtray.moc"
