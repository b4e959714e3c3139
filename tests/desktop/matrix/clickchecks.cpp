// SPDX-License-Identifier: MIT
// Clicks on the icon: a double click hides the window in front and shows it
// again, and brings a covered one to the front, which the next double click
// hides; a single click does what the host makes of it.
#include "conferencewindow.h"
#include "desktopctl.h"
#include "hostmenu.h"
#include "matrixcheck.h"
#include "matrixdesktop.h"
#include "within.h"

#include <QtTest>

#include <cstdio>

namespace {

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
    d.waitPastDoubleClick();
    QVERIFY2(!d.windowShown(), "a double click toggled twice");
    std::printf("double click reported as: %s\n", qPrintable(d.activationLog()));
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
        if (QTest::currentTestFailed())
            return;
        d.clearActivations();
        QVERIFY2(d.clickIcon(1, 2), qPrintable(DesktopCtl::lastError()));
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
        const QString fault = inFront
            ? front.frontThenToggled(QStringLiteral("a double click"))
            : QStringLiteral("stayed behind (%1)").arg(front.frontDetail(window));
        front.tried(QStringLiteral("double click on the covered window"), attempt, count, fault,
                    &failed);
    }
    const QString detail = front.outcome(count, failed);
    d.cell(QStringLiteral("double click raises"), failed.isEmpty(), detail);
    QVERIFY2(failed.isEmpty(), qPrintable(detail));
}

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
        const QImage before = d.screen();
        QVERIFY2(d.clickIcon(1, 1), qPrintable(DesktopCtl::lastError()));
        if (opensMenu) {
            // The host opens its menu and tells the item nothing.
            HostMenu menu(d);
            const bool opened = within(
                uiTimeout, [&] { return !d.changedSince(before).isNull(); }, screenPollMs);
            if (const QString why = opened ? QString() : menu.whyNotShown(); !why.isEmpty()) {
                std::printf("single click reported as: %s\n", qPrintable(d.activationLog()));
                d.notApplicable(QStringLiteral("single click"), why);
                return;
            }
            QVERIFY2(opened, "the host's single click opened no menu");
            menu.close();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!d.activations().isEmpty(), uiTimeout);
        }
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

} // namespace

const MatrixCheck doubleClick = { QStringLiteral("doubleClick"),
                                  { QStringLiteral("double click"),
                                    QStringLiteral("double click raises") },
                                  whyNoDoubleClick,
                                  doubleClicks };
const MatrixCheck singleClick = { QStringLiteral("singleClick"),
                                  { QStringLiteral("single click") },
                                  &MatrixDesktop::whyNoTray,
                                  singleClicks };
