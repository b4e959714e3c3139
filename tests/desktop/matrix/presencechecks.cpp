// SPDX-License-Identifier: MIT
// The tray as it comes and goes: the window manager's close only hides the
// window while the tray shows the icon; the icon comes back with a host
// started again or after the window; with the tray gone for good the window
// comes back after the grace without taking the focus, and stays hidden when
// the tray is back within it; with no tray a close closes.
#include "conferencewindow.h"
#include "desktopctl.h"
#include "matrixcheck.h"
#include "matrixdesktop.h"
#include "messenger.h"
#include "pluginprobe.h"
#include "snihost.h"
#include "within.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void closeKeepsIcon(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.waitForIcon());
    d.closeToTray();
    QVERIFY2(d.waitForIcon(), "the icon went with the close");
    d.keep(d.screen(), QStringLiteral("closed-to-tray"));
    d.cell(QStringLiteral("close keeps"), true);
}

void restarted(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.waitForIcon());
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY(d.waitForIconGone());
    QVERIFY2(d.startHost(), qPrintable(DesktopCtl::lastError()));
    QString why;
    const bool back = d.iconBack(&why);
    d.keep(d.screen(), QStringLiteral("host-restarted"));
    QVERIFY2(back, qPrintable(QStringLiteral("no icon in the tray host started again: ") + why));
    d.cell(QStringLiteral("host restarted"), true);
}

void startedAfterWindow(MatrixDesktop &d)
{
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
    d.join();
    QTRY_VERIFY_WITH_TIMEOUT(d.windowShown(), uiTimeout);
    QVERIFY2(d.startHost(), qPrintable(DesktopCtl::lastError()));
    QString why;
    const bool back = d.iconBack(&why);
    d.keep(d.screen(), QStringLiteral("host-after-window"));
    QVERIFY2(back,
             qPrintable(QStringLiteral("no icon in a tray host started after the window: ") + why));
    d.cell(QStringLiteral("host after window"), true);
}

// The window, closed to the tray before the tray went `away` ago, comes back
// after the grace and not before, its conferences still joined (`shot`: the
// screenshot then). `*hiddenFor`: how long it stayed hidden.
void backAfterGrace(MatrixDesktop &d, const QElapsedTimer &away, const QString &shot,
                    qint64 *hiddenFor)
{
    const int grace = PluginProbe::trayGraceMs();
    QVERIFY2(within(
                 grace + 30000, [&] { return d.windowShown(); }, screenPollMs),
             "the window stayed hidden with no tray to bring it back");
    *hiddenFor = away.elapsed();
    d.keep(d.screen(), shot);
    QVERIFY(d.window());
    QCOMPARE(d.messenger()->conferences(), d.joined());
    QVERIFY2(*hiddenFor >= grace,
             qPrintable(QStringLiteral("shown again %1 ms after the tray went").arg(*hiddenFor)));
}

void gone(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.waitForIcon());
    // The user works in another program, and closes the conference window.
    FrontProbe &front = d.front();
    front.cover();
    d.closeToTray();
    QVERIFY(front.otherStillInFront());
    QElapsedTimer away;
    away.start();
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));

    qint64 hiddenFor = -1;
    backAfterGrace(d, away, QStringLiteral("tray-gone"), &hiddenFor);
    if (QTest::currentTestFailed())
        return;
    d.cell(QStringLiteral("tray gone: window back"), true,
           QStringLiteral("shown %1 s after the host stopped")
               .arg(double(hiddenFor) / 1000.0, 0, 'f', 1));

    // The window manager may take a moment to hand the focus on, if it does.
    QTest::qWait(1000);
    const bool taken = front.focusTaken();
    const QString detail =
        QStringLiteral("the other program's window %1 in front%2")
            .arg(front.otherStillInFront() ? QStringLiteral("still") : QStringLiteral("no longer"),
                 MatrixDesktop::onX11() ? QString()
                                        : QStringLiteral("; ") + front.frontDetail(d.window()));
    if (taken && d.host().focusesNewWindows) {
        std::printf("tray gone: focus kept (%s)\n", qPrintable(detail));
        d.notApplicable(QStringLiteral("tray gone: focus kept"),
                        QStringLiteral("the desktop focuses every window shown"));
        return;
    }
    d.cell(QStringLiteral("tray gone: focus kept"), !taken, detail);
    QVERIFY2(
        !taken,
        qPrintable(
            QStringLiteral("the window took the focus from the other program (%1)").arg(detail)));
}

QString whyNoWatcherApart(const MatrixDesktop &d)
{
    if (!d.host().hasTray())
        return d.whyNoTray();
    if (!d.host().sni())
        return QStringLiteral("XEmbed: no watcher");
    if (d.host().watcherApart)
        return {};
    return QStringLiteral("the tray serves its own watcher");
}

// The tray quits and the desktop's watcher stays (Plasma's shell, beside
// kded's watcher, which then still reports a host): the window comes back all
// the same.
void goneWatcherStays(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.waitForIcon());
    d.closeToTray();
    QElapsedTimer away;
    away.start();
    QVERIFY2(d.stopTray(), qPrintable(DesktopCtl::lastError()));

    qint64 hiddenFor = -1;
    backAfterGrace(d, away, QStringLiteral("tray-gone-watcher-stays"), &hiddenFor);
    if (QTest::currentTestFailed())
        return;
    d.cell(QStringLiteral("tray gone, watcher stays"), true,
           QStringLiteral("shown %1 s after the tray stopped")
               .arg(double(hiddenFor) / 1000.0, 0, 'f', 1));
    // The whole host, for endCheck() to start it anew.
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
}

// The host stops while the window is hidden, and the desktop's watcher comes
// back alone, with no tray (kded without Plasma's shell, which reports a host
// all the same; the xapp-sn-watcher a stopped Cinnamon shell left, which
// says no more than its name): the window comes back after the grace. The
// messenger started then, with that watcher there from its start, sees no
// tray: a close closes.
void watcherWithoutHost(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.waitForIcon());
    d.closeToTray();
    QElapsedTimer away;
    away.start();
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY2(d.startWatcherAlone(), qPrintable(DesktopCtl::lastError()));
    // Else the check would prove nothing.
    QVERIFY2(d.sniHost()->hasBusName(QStringLiteral("org.kde.StatusNotifierWatcher")),
             "no watcher serves");
    const bool reportsHost =
        d.sniHost()->watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();

    qint64 hiddenFor = -1;
    backAfterGrace(d, away, QStringLiteral("watcher-without-host"), &hiddenFor);
    if (QTest::currentTestFailed())
        return;
    d.cell(
        QStringLiteral("watcher, no host: window back"), true,
        QStringLiteral("shown %1 s after the host stopped; the watcher %2")
            .arg(double(hiddenFor) / 1000.0, 0, 'f', 1)
            .arg(reportsHost ? QStringLiteral("reports a host") : QStringLiteral("reports none")));

    d.restartMessenger();
    if (QTest::currentTestFailed())
        return;
    d.join();
    ConferenceWindow *fresh = d.window();
    QTRY_VERIFY_WITH_TIMEOUT(d.windowShown(), uiTimeout);
    // Long enough for the tray to have read the watcher and the bus.
    QTest::qWait(1000);
    const PluginProbe probe(d.plugin().instance());
    QVERIFY2(!probe.trayAvailable(), "the tray takes the watcher's word for a host");
    QVERIFY2(d.requestClose(fresh), qPrintable(DesktopCtl::lastError()));
    QVERIFY2(within(
                 uiTimeout, [&] { return !d.window(); }, screenPollMs),
             "the close left the window");
    QVERIFY(d.messenger()->conferences().isEmpty());
    d.cell(QStringLiteral("watcher, no host: close closes"), true);
    // The whole host, for endCheck() to start it anew.
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
}

void backInGrace(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.waitForIcon());
    d.closeToTray();

    // When the tray saw its tray go and come back, sampled on the event loop
    // while the host stops and starts.
    const PluginProbe probe(d.plugin().instance());
    QElapsedTimer clock;
    qint64 goneAt = -1;
    qint64 backAt = -1;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
        const bool available = probe.trayAvailable();
        if (!available && goneAt < 0)
            goneAt = clock.elapsed();
        else if (available && goneAt >= 0 && backAt < 0)
            backAt = clock.elapsed();
    });
    clock.start();
    sampler.start();
    QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
    QVERIFY(within(
        uiTimeout, [&] { return goneAt >= 0; }, screenPollMs));
    QVERIFY2(d.startHost(), qPrintable(DesktopCtl::lastError()));
    QString why;
    QVERIFY2(d.iconBack(&why),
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
        // trayGone checks.
        d.notApplicable(QStringLiteral("tray back in grace"),
                        QStringLiteral("the host took %1 s to come back")
                            .arg(double(awayFor) / 1000.0, 0, 'f', 1));
        return;
    }
    const bool hidden = !d.windowShown();
    d.keep(d.screen(), QStringLiteral("tray-back"));
    d.cell(QStringLiteral("tray back in grace"), hidden, detail);
    QVERIFY2(
        hidden,
        qPrintable(QStringLiteral("the window came back though the tray did (%1)").arg(detail)));
}

void closesWithoutTray(MatrixDesktop &d)
{
    d.join();
    ConferenceWindow *window = d.window();
    QTRY_VERIFY_WITH_TIMEOUT(d.windowShown(), uiTimeout);
    if (d.host().hasTray()) {
        QVERIFY(d.waitForIcon());
        QVERIFY2(d.stopHost(), qPrintable(DesktopCtl::lastError()));
    }
    const PluginProbe probe(d.plugin().instance());
    QVERIFY2(within(
                 uiTimeout, [&] { return !probe.trayAvailable(); }, screenPollMs),
             "the tray sees a tray on a desktop with none");
    QVERIFY2(d.requestClose(window), qPrintable(DesktopCtl::lastError()));
    // As the host closes it: the conferences with it, and the window.
    QVERIFY2(within(
                 uiTimeout, [&] { return !d.window(); }, screenPollMs),
             "the close left the window");
    QVERIFY(d.messenger()->conferences().isEmpty());
    d.keep(d.screen(), QStringLiteral("closed-without-tray"));
    d.cell(QStringLiteral("close, no tray"), true,
           d.host().hasTray() ? QStringLiteral("the tray host stopped") : d.whyNoTray());
}

} // namespace

const MatrixCheck closeKeeps = { QStringLiteral("closeKeeps"),
                                 { QStringLiteral("close keeps") },
                                 &MatrixDesktop::whyNoTray,
                                 closeKeepsIcon };
const MatrixCheck hostRestarted = { QStringLiteral("hostRestarted"),
                                    { QStringLiteral("host restarted") },
                                    &MatrixDesktop::whyNoTray,
                                    restarted };
const MatrixCheck hostStartedAfterWindow = { QStringLiteral("hostStartedAfterWindow"),
                                             { QStringLiteral("host after window") },
                                             &MatrixDesktop::whyNoTray,
                                             startedAfterWindow };
const MatrixCheck trayGone = { QStringLiteral("trayGone"),
                               { QStringLiteral("tray gone: window back"),
                                 QStringLiteral("tray gone: focus kept") },
                               &MatrixDesktop::whyNoTray,
                               gone };
const MatrixCheck trayGoneWatcherStays = { QStringLiteral("trayGoneWatcherStays"),
                                           { QStringLiteral("tray gone, watcher stays") },
                                           whyNoWatcherApart,
                                           goneWatcherStays };
const MatrixCheck trayWatcherWithoutHost = { QStringLiteral("trayWatcherWithoutHost"),
                                             { QStringLiteral("watcher, no host: window back"),
                                               QStringLiteral("watcher, no host: close closes") },
                                             whyNoWatcherApart,
                                             watcherWithoutHost };
const MatrixCheck trayBackInGrace = { QStringLiteral("trayBackInGrace"),
                                      { QStringLiteral("tray back in grace") },
                                      &MatrixDesktop::whyNoTray,
                                      backInGrace };
// On a desktop with no tray too: there the close closes from the start.
const MatrixCheck closeWithoutTray = { QStringLiteral("closeWithoutTray"),
                                       { QStringLiteral("close, no tray") },
                                       nullptr,
                                       closesWithoutTray };
