// SPDX-License-Identifier: MIT
// Clicks on the icon: a double click hides the window in front and shows it
// again, and brings a covered one to the front, which the next double click
// hides, also one on another virtual desktop; a single click does what the
// host makes of it.
#include "conferencewindow.h"
#include "desktopctl.h"
#include "hostmenu.h"
#include "matrixcheck.h"
#include "matrixdesktop.h"
#include "within.h"

#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

// Having no tray is the more basic reason and is given first. An empty result means that double
// clicks can be checked here.
QString whyNoDoubleClick(const MatrixDesktop &d)
{
    return d.host().hasTray() ? d.host().whyNoDoubleClick : d.whyNoTray();
}

void doubleClicks(MatrixDesktop &d)
{
    d.join();
    ConferenceWindow *window = d.window();
    QVERIFY(d.waitForIcon());
    FrontProbe &front = d.front();
    front.bringToFront(window);

    // In front: a double click hides it, the next one brings it back.
    QVERIFY2(d.clickIcon(1, 2), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!d.windowShown(), "a double click left the window shown", uiTimeout);
    // The window is looked at twice: once it has hidden, and again after this wait. Were each of
    // the two clicks to toggle it, it would hide and come back, which the first look alone would
    // miss.
    d.waitPastDoubleClick();
    QVERIFY2(!d.windowShown(), "a double click toggled twice");
    std::printf("double click reported as: %s\n", qPrintable(d.activationLog()));
    // Cleared so that the log put in the cell below tells of the second double click only.
    d.clearActivations();
    QVERIFY2(d.clickIcon(1, 2), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(d.windowShown(), "a second double click left the window hidden",
                              uiTimeout);
    d.waitPastDoubleClick();
    QVERIFY2(d.windowShown(), "a double click toggled twice");
    d.cell(QStringLiteral("double click"), true, d.activationLog());

    // Covered by another program: a double click brings it to the front.
    const QString cannotRaise = front.whyCannotRaise();
    const int count = FrontProbe::tries();
    QStringList failed;
    for (int attempt = 1; attempt <= count; ++attempt) {
        front.cover();
        // A failed QVERIFY inside cover() returns from cover() alone, so the failure has to be
        // asked for here, or the loop would go on with a window that is not covered.
        if (QTest::currentTestFailed())
            return;
        d.clearActivations();
        QVERIFY2(d.clickIcon(1, 2), qPrintable(DesktopCtl::lastError()));
        // The click must have reached the tray before the window is judged; otherwise a click that
        // got lost would look like a window that was not raised.
        QTRY_VERIFY_WITH_TIMEOUT(!d.activations().isEmpty(), uiTimeout);
        d.waitPastDoubleClick();
        if (!cannotRaise.isEmpty()) {
            // Where it cannot come forward, it must not go either.
            QVERIFY2(d.windowShown(), "a double click hid a covered window");
            std::printf("double click raises (%s): %s\n", qPrintable(cannotRaise),
                        qPrintable(front.frontDetail(window)));
            d.notApplicable(QStringLiteral("double click raises"), cannotRaise);
            return;
        }
        const bool inFront = within(
            uiTimeout, [&] { return d.windowShown() && front.inFront(window); }, screenPollMs);
        // An empty fault is a pass. frontThenToggled() makes two more double clicks, hide and
        // show, so a try that passes ends with the window shown, as the next cover() needs it. A
        // fault does not end the loop: the remaining tries still run and are counted.
        const QString fault = inFront
            ? front.frontThenToggled(QStringLiteral("a double click"))
            : QStringLiteral("stayed behind (%1)").arg(front.frontDetail(window));
        front.tried(QStringLiteral("double click on the covered window"), attempt, count, fault,
                    &failed);
    }
    const QString detail = front.outcome(count, failed);
    // The cell is recorded before the verdict, because a failing QVERIFY2 returns at once. With
    // one fault in three tries its detail begins "2 of 3 in front" and ends with that try's fault.
    d.cell(QStringLiteral("double click raises"), failed.isEmpty(), detail);
    QVERIFY2(failed.isEmpty(), qPrintable(detail));
}

// The click is made once with the window shown and once with it hidden, and neither state may
// change. A toggle, or a click that only ever shows the window, would fail one of the two rounds.
void singleClicks(MatrixDesktop &d)
{
    d.join();
    ConferenceWindow *window = d.window();
    QVERIFY(d.waitForIcon());
    const bool opensMenu = d.host().singleClickOpensMenu;

    for (const bool shownBefore : { true, false }) {
        if (shownBefore) {
            d.front().bringToFront(window);
        } else {
            window->hide();
            QTRY_VERIFY_WITH_TIMEOUT(!d.windowShown(), uiTimeout);
        }
        d.clearActivations();
        // Taken before the click, since the host's menu is recognized by what changes on the
        // screen afterwards.
        const QImage before = d.screen();
        QVERIFY2(d.clickIcon(1, 1), qPrintable(DesktopCtl::lastError()));
        if (opensMenu) {
            // The host opens its menu and tells the item nothing.
            HostMenu menu(d);
            const bool opened = within(
                uiTimeout, [&] { return !d.changedSince(before).isNull(); }, screenPollMs);
            // The menu is asked for a reason only when nothing changed on the screen. A reason
            // makes the check not applicable and ends it; without one, the next line fails it.
            if (const QString why = opened ? QString() : menu.whyNotShown(); !why.isEmpty()) {
                std::printf("single click reported as: %s\n", qPrintable(d.activationLog()));
                d.notApplicable(QStringLiteral("single click"), why);
                return;
            }
            QVERIFY2(opened, "the host's single click opened no menu");
            menu.close();
        } else {
            // Here the click has to arrive at the tray, so that the unchanged window below shows a
            // click that was ignored, not one that was lost.
            QTRY_VERIFY_WITH_TIMEOUT(!d.activations().isEmpty(), uiTimeout);
        }
        // Both checks below claim that something did not happen, so they have to wait until a late
        // reaction would have shown.
        d.waitPastDoubleClick();
        std::printf("single click (window %s) reported as: %s\n", shownBefore ? "shown" : "hidden",
                    qPrintable(d.activationLog()));
        if (opensMenu)
            QVERIFY2(d.activations().isEmpty(), "the host's single click reached the tray");
        QCOMPARE(d.windowShown(), shownBefore);
    }
    d.cell(QStringLiteral("single click"), true,
           opensMenu ? QStringLiteral("opens the host's menu") : QStringLiteral("nothing"));
}

// What xprop reads of PROPERTY on WINDOW ("-root" for the root): its first
// number, -1 without one.
long xNumber(const QString &window, const QString &property)
{
    QProcess xprop;
    QStringList arguments = { QStringLiteral("-notype") };
    if (window == QLatin1String("-root"))
        arguments << window;
    else
        arguments << QStringLiteral("-id") << window;
    xprop.start(QStringLiteral("xprop"), arguments << property);
    xprop.waitForFinished(uiTimeout);
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    bool ok = false;
    // From "_NET_CURRENT_DESKTOP = 1" this takes what follows the "=", up to a first comma, and
    // gets 1. Output without "=", as for a property that is not set, leaves an empty string, which
    // toLong() refuses.
    const long value =
        out.section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0).trimmed().toLong(&ok);
    return ok ? value : -1;
}

long currentDesktop()
{
    return xNumber(QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP"));
}

// False also when wmctrl cannot be started or crashes, as execute() then returns a negative
// number. Success means only that the request was sent: callers wait for the window manager to act
// on it.
bool wmctrl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("wmctrl"), arguments) == 0;
}

// The first reason that applies is given: double clicks must work at all, then the session must be
// X11, as wmctrl and xprop need, and then the host must keep virtual desktops.
QString whyNoOtherDesktop(const MatrixDesktop &d)
{
    if (QString why = whyNoDoubleClick(d); !why.isEmpty())
        return why;
    if (!MatrixDesktop::onX11())
        return QStringLiteral("X11 window managers' virtual desktops");
    return d.host().virtualDesktops ? QString() : QStringLiteral("no virtual desktops here");
}

// Two virtual desktops, the window on the second (shown, then minimized
// there), the user on the first: a double click on the icon brings the
// window in front where the user then is (KWin switches to its desktop),
// and the next double click hides it.
void otherDesktops(MatrixDesktop &d)
{
    d.join();
    ConferenceWindow *window = d.window();
    QVERIFY(d.waitForIcon());
    FrontProbe &front = d.front();
    QVERIFY2(wmctrl({ QStringLiteral("-n"), QStringLiteral("2") }), "wmctrl -n 2 failed");
    // The expected value is written 2L because QCOMPARE wants both sides of the same type, and
    // xNumber() returns a long.
    QTRY_COMPARE_WITH_TIMEOUT(
        xNumber(QStringLiteral("-root"), QStringLiteral("_NET_NUMBER_OF_DESKTOPS")), 2L, uiTimeout);
    // Both tools take the window by its id, written in hexadecimal: 4194311 becomes "0x400007".
    const QString id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);
    const int count = FrontProbe::tries();
    for (const bool minimized : { false, true }) {
        const QString check = minimized ? QStringLiteral("other desktop, minimized")
                                        : QStringLiteral("other desktop");
        QStringList failed;
        for (int attempt = 1; attempt <= count; ++attempt) {
            front.bringToFront(window);
            // Desktops are numbered from 0, so "1" is the second one. The move is awaited before
            // anything else is asked, so that the window is minimized there and not on the user's
            // desktop.
            QVERIFY(wmctrl({ QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-t"),
                             QStringLiteral("1") }));
            QTRY_COMPARE_WITH_TIMEOUT(xNumber(id, QStringLiteral("_NET_WM_DESKTOP")), 1L,
                                      uiTimeout);
            if (minimized) {
                window->showMinimized();
                QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), uiTimeout);
            }
            QVERIFY(wmctrl({ QStringLiteral("-s"), QStringLiteral("0") }));
            QTRY_COMPARE_WITH_TIMEOUT(currentDesktop(), 0L, uiTimeout);
            // Unless the window is first seen not to be in front, the wait after the click could
            // succeed at once on the old state.
            QTRY_VERIFY_WITH_TIMEOUT(!front.inFront(window), uiTimeout);
            QTest::qWait(1000); // the user looks at the desktop they are on
            d.clearActivations();
            QVERIFY2(d.clickIcon(1, 2), qPrintable(DesktopCtl::lastError()));
            QTRY_VERIFY_WITH_TIMEOUT(!d.activations().isEmpty(), uiTimeout);
            const bool inFront = within(
                uiTimeout,
                [&] {
                    // The two desktops are compared with each other, not with a fixed number: it
                    // counts both when the user is taken to the window and when the window is
                    // brought to the user.
                    return d.windowShown() && front.inFront(window) &&
                        currentDesktop() == xNumber(id, QStringLiteral("_NET_WM_DESKTOP"));
                },
                screenPollMs);
            d.waitPastDoubleClick();
            // One picture for each of the two cases is enough; it is taken before
            // frontThenToggled() hides the window again.
            if (attempt == 1)
                d.keep(d.screen(),
                       minimized ? QStringLiteral("other-desktop-minimized")
                                 : QStringLiteral("other-desktop"));
            const QString fault = inFront
                ? front.frontThenToggled(QStringLiteral("a double click"))
                : QStringLiteral("not brought to the user (%1)").arg(front.frontDetail(window));
            front.tried(check, attempt, count, fault, &failed);
        }
        const QString detail = front.outcome(count, failed);
        d.cell(check, failed.isEmpty(), detail);
        QVERIFY2(failed.isEmpty(), qPrintable(detail));
    }
    // Puts the user back on the first desktop for whatever runs next, as the double clicks may
    // have switched to the second.
    wmctrl({ QStringLiteral("-s"), QStringLiteral("0") });
}

} // namespace

// The names listed are the ones otherDesktops() gives to cell(), one for each round of its outer
// loop.
const MatrixCheck otherDesktop = { QStringLiteral("otherDesktop"),
                                   { QStringLiteral("other desktop"),
                                     QStringLiteral("other desktop, minimized") },
                                   whyNoOtherDesktop,
                                   otherDesktops };
const MatrixCheck doubleClick = { QStringLiteral("doubleClick"),
                                  { QStringLiteral("double click"),
                                    QStringLiteral("double click raises") },
                                  whyNoDoubleClick,
                                  doubleClicks };
// Needs no more than a tray: a host that keeps double clicks to itself can still be checked for
// single ones.
const MatrixCheck singleClick = { QStringLiteral("singleClick"),
                                  { QStringLiteral("single click") },
                                  &MatrixDesktop::whyNoTray,
                                  singleClicks };
