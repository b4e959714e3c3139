// SPDX-License-Identifier: MIT
// The menu: its entries in tab order with the marks, as sent to the host and
// as the host draws them, and an entry chosen: its tab current, its mark
// cleared, the covered window in front.
#include "conferencewindow.h"
#include "desktopctl.h"
#include "hostmenu.h"
#include "matrixcheck.h"
#include "matrixdesktop.h"
#include "menureader.h"
#include "messenger.h"
#include "pluginprobe.h"
#include "screenicon.h"
#include "snihost.h"
#include "testhost.h"
#include "within.h"

#include <QMenu>
#include <QtTest>

#include <cstdio>

namespace {

const QStringList expectedEntries = { QStringLiteral("alpha"), QStringLiteral("*R&D"),
                                      QStringLiteral("dev_team"), QStringLiteral("*gamma") };
// The entry chosen from the menu: a plain one with an underscore.
const int chosenEntry = 2;

void entries(MatrixDesktop &d)
{
    d.join();
    // Found while it shows the normal icon; the alert icon takes its place.
    QVERIFY(d.waitForIcon());
    for (const QString &name : MatrixDesktop::alerted) {
        QVERIFY(d.messenger()->receiveMessage(name, QStringLiteral("Bob"), QStringLiteral("hi")));
    }

    QStringList sent;
    if (d.host().sni()) {
        // What the host received to draw.
        const QString item = d.ourItem();
        QVERIFY2(!item.isEmpty(), "the watcher does not list the tray's item");
        QTRY_COMPARE_WITH_TIMEOUT(SniHost::shownLabels(d.sniHost()->menu(item)), expectedEntries,
                                  uiTimeout);
        sent = SniHost::shownLabels(d.sniHost()->menu(item));
    }
    HostMenu menu(d);
    const QRect area = menu.open();
    if (const QString why = area.isNull() ? menu.whyNotShown() : QString(); !why.isEmpty()) {
        d.cell(QStringLiteral("menu entries"), sent == expectedEntries,
               sent.join(QStringLiteral(" | ")));
        d.notApplicable(QStringLiteral("menu drawn"), why);
        return;
    }
    QVERIFY2(!area.isNull(), "the host's menu button on the icon opened no menu");
    const QImage shot = d.screen();
    d.keep(shot, QStringLiteral("menu-desktop"));
    d.keep(ScreenIcon::zoomed(shot, area, 6, 2), QStringLiteral("menu"));
    if (menu.qtMenu()) {
        for (const QAction *action : menu.qtMenu()->actions())
            sent.append(shownText(action->text()));
    }
    // And what the screen shows: every entry's label read off the host's
    // drawing, in order, amid the icons' runs.
    const QStringList drawn = MenuReader::read(shot, area);
    menu.close();
    const QString unread = MenuReader::firstUnread(expectedEntries, drawn);
    const QString read = drawn.join(QStringLiteral(" | "));
    d.cell(QStringLiteral("menu entries"), sent == expectedEntries,
           sent.join(QStringLiteral(" | ")));
    d.cell(QStringLiteral("menu drawn"), unread.isEmpty(), read);
    QCOMPARE(sent, expectedEntries);
    QVERIFY2(unread.isEmpty(),
             qPrintable(QStringLiteral("\"%1\" is not read off the host's menu in its place: %2")
                            .arg(unread, read)));
}

void choice(MatrixDesktop &d)
{
    d.join();
    ConferenceWindow *window = d.window();
    QVERIFY(d.waitForIcon());
    const QString &chosen = MatrixDesktop::conferences.at(chosenEntry);
    FrontProbe &front = d.front();
    const QString cannotRaise = front.whyCannotRaise();
    const int count = FrontProbe::tries();
    QStringList failed;
    for (int attempt = 1; attempt <= count; ++attempt) {
        window->setCurrentIndex(0);
        // The conference about to be chosen has news: choosing it reads it.
        QVERIFY(d.messenger()->receiveMessage(chosen, QStringLiteral("Bob"), QStringLiteral("hi")));
        front.cover();
        if (QTest::currentTestFailed())
            return;

        HostMenu menu(d);
        const QRect area = menu.open();
        if (const QString why = area.isNull() ? menu.whyNotShown() : QString(); !why.isEmpty()) {
            for (const QString &check :
                 { QStringLiteral("menu: tab"), QStringLiteral("menu: front") }) {
                if (!d.recorded(check))
                    d.notApplicable(check, why);
            }
            return;
        }
        QVERIFY2(!area.isNull(), "the host's menu button on the icon opened no menu");
        QString error;
        QVERIFY2(menu.choose(chosenEntry, int(MatrixDesktop::conferences.size()), &error),
                 qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(window->currentIndex(), chosenEntry, uiTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(d.windowShown(), uiTimeout);
        // Unmarked: in what the host was sent to draw, or in Qt's own menu.
        if (d.host().sni()) {
            QTRY_COMPARE_WITH_TIMEOUT(
                SniHost::shownLabels(d.sniHost()->menu(d.ourItem())).value(chosenEntry), chosen,
                uiTimeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(
                menuTexts(PluginProbe(d.plugin().instance()).tray()).value(chosenEntry), chosen,
                uiTimeout);
        }
        if (attempt == 1)
            d.cell(QStringLiteral("menu: tab"), true, QStringLiteral("its mark cleared"));
        if (!cannotRaise.isEmpty()) {
            d.keep(d.screen(), QStringLiteral("menu-chosen"));
            std::printf("menu: front (%s): %s\n", qPrintable(cannotRaise),
                        qPrintable(front.frontDetail(window)));
            d.notApplicable(QStringLiteral("menu: front"), cannotRaise);
            return;
        }
        // The window manager may take a moment to restack.
        const bool inFront = within(
            uiTimeout, [&] { return front.inFront(window); }, screenPollMs);
        if (attempt == 1)
            d.keep(d.screen(), QStringLiteral("menu-chosen"));
        const QString fault = inFront
            ? front.frontThenToggled(QStringLiteral("a menu choice"))
            : QStringLiteral("stayed behind (%1)").arg(front.frontDetail(window));
        front.tried(QStringLiteral("menu choice"), attempt, count, fault, &failed);
    }
    const QString detail = front.outcome(count, failed);
    d.cell(QStringLiteral("menu: front"), failed.isEmpty(), detail);
    QVERIFY2(failed.isEmpty(), qPrintable(detail));
}

} // namespace

const MatrixCheck menuEntries = { QStringLiteral("menuEntries"),
                                  { QStringLiteral("menu entries"), QStringLiteral("menu drawn") },
                                  &MatrixDesktop::whyNoTray,
                                  entries };
const MatrixCheck menuChoice = { QStringLiteral("menuChoice"),
                                 { QStringLiteral("menu: tab"), QStringLiteral("menu: front") },
                                 &MatrixDesktop::whyNoTray,
                                 choice };
