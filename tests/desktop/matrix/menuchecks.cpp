// SPDX-License-Identifier: MIT
// The menu: its entries in tab order with the marks, as sent to the host and
// as the host draws them, and an entry chosen: its tab current, its mark
// cleared, the covered window in front. A name of 200 characters, shortened
// and read with its mark; and 60 conferences, the last reached with the
// host's own keys or pointer, read on the screen and chosen.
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
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

const QStringList expectedEntries = { QStringLiteral("alpha"), QStringLiteral("*R&D"),
                                      QStringLiteral("dev_team"), QStringLiteral("*gamma") };
// The entry chosen from the menu: a plain one with an underscore.
const int chosenEntry = 2;
// About one entry of a host's menu, at its default font.
const int menuRowHeight = 24;

// The host's menu opened. Where the host shows the item without its menu,
// the cells not yet filled print why as n/a; there, and where no menu opened
// (which fails the check), the area is null.
QRect openMenu(MatrixDesktop &d, HostMenu &menu, const QStringList &cells)
{
    const QRect area = menu.open();
    if (const QString why = area.isNull() ? menu.whyNotShown() : QString(); !why.isEmpty()) {
        for (const QString &cell : cells) {
            if (!d.recorded(cell))
                d.notApplicable(cell, why);
        }
        return {};
    }
    if (area.isNull())
        QTest::qFail("the host's menu button on the icon opened no menu", __FILE__, __LINE__);
    return area;
}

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
        if (openMenu(d, menu, menuChoice.cells).isNull())
            return;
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

// A name of 200 characters, from a remote person: the menu shows its first
// 26 and its last 13 around an ellipsis, the mark first.
const QString longConferenceName =
    QStringLiteral("Weekly planning for the release of the new backend services and the migration "
                   "of all customer accounts to the new cluster, with notes from every team lead "
                   "and the open questions for the steering group");
const QString longConferenceEntry =
    QStringLiteral("*Weekly planning for the re") + QChar(0x2026) + QStringLiteral("teering group");

// What the host was sent to draw, the conferences' entries in order (in Qt's
// own menu on the XEmbed path).
QStringList sentEntries(MatrixDesktop &d)
{
    if (d.host().sni())
        return SniHost::shownLabels(SniHost::leaves(d.sniHost()->menuTree(d.ourItem())));
    return menuTexts(PluginProbe(d.plugin().instance()).tray());
}

void longNames(MatrixDesktop &d)
{
    const QStringList names = { QStringLiteral("alpha"), longConferenceName,
                                QStringLiteral("gamma") };
    const QStringList expected = { names.first(), longConferenceEntry, names.last() };
    d.join(names);
    QVERIFY(d.waitForIcon());
    QVERIFY(d.messenger()->receiveMessage(longConferenceName, QStringLiteral("Bob"),
                                          QStringLiteral("hi")));
    QTRY_COMPARE_WITH_TIMEOUT(sentEntries(d), expected, uiTimeout);

    HostMenu menu(d);
    const QRect area = openMenu(d, menu, longName.cells);
    if (area.isNull())
        return;
    const QImage shot = d.screen();
    d.keep(shot, QStringLiteral("long-name-desktop"));
    d.keep(ScreenIcon::zoomed(shot, area, 3, 2), QStringLiteral("long-name-menu"));
    // Each line as the screen shows it: the mark and the name's first words,
    // and the other entries beside it, in a menu well inside the screen.
    const QStringList lines = MenuReader::readLines(shot, area);
    menu.close();
    const QStringList read = MenuReader::unspaced(lines);
    const auto shows = [&read](const QString &text) {
        return std::any_of(read.begin(), read.end(),
                           [&text](const QString &line) { return line.contains(text); });
    };
    const QString detail =
        QStringLiteral("%1 px wide: %2").arg(area.width()).arg(lines.join(QStringLiteral(" | ")));
    const bool passed = shows(QStringLiteral("*weeklyplanning")) &&
        shows(QStringLiteral("alpha")) && shows(QStringLiteral("gamma")) &&
        area.width() < shot.width() / 2;
    d.cell(QStringLiteral("long name"), passed, detail);
    QVERIFY2(passed, qPrintable(detail));
}

void manyConferences(MatrixDesktop &d)
{
    // The last one by a word the reader tells apart from the others.
    const int count = 60;
    QStringList names;
    for (int index = 1; index < count; ++index)
        names.append(QStringLiteral("room%1").arg(index, 2, 10, QLatin1Char('0')));
    names.append(QStringLiteral("omega"));
    d.join(names);
    QVERIFY(d.waitForIcon());
    // Marked: one on the top level, and the last.
    QStringList expected = names;
    for (const int index : { 2, count - 1 }) {
        QVERIFY(d.messenger()->receiveMessage(names.at(index), QStringLiteral("Bob"),
                                              QStringLiteral("hi")));
        expected[index].prepend(QLatin1Char('*'));
    }
    QTRY_COMPARE_WITH_TIMEOUT(sentEntries(d), expected, uiTimeout);
    d.window()->setCurrentIndex(0);
    // The menu's levels on the way to the last entry, as the host was sent
    // them.
    const QList<int> rows = d.host().sni() ? SniHost::rowsToLast(d.sniHost()->menuTree(d.ourItem()))
                                           : QList<int> { count };

    HostMenu menu(d);
    if (openMenu(d, menu, manyRooms.cells).isNull())
        return;
    d.keep(d.screen(), QStringLiteral("many-opened"));
    // The last entry brought onto the screen with the host's keys or
    // pointer, and read there with its mark.
    QString error;
    QVERIFY2(menu.reachLast(rows, &error), qPrintable(error));
    const QRect shown = menu.shownArea();
    QVERIFY2(!shown.isNull(), "the menus kept changing");
    const QImage shot = d.screen();
    d.keep(shot, QStringLiteral("many-last"));
    // An entry's height more below what changed: a menu drawn over the
    // panel in the panel's own colour (Enlightenment's, whose last entry
    // lies on its shelf) shows no change where the two meet.
    const QStringList read =
        MenuReader::read(shot, shown.adjusted(0, 0, 0, menuRowHeight) & shot.rect());
    QStringList levels;
    for (const int level : rows)
        levels.append(QString::number(level));
    const QString detail =
        QStringLiteral("rows %1; read at the end: %2")
            .arg(levels.join(QStringLiteral(" > ")),
                 read.mid(qMax(0, int(read.size()) - 4)).join(QStringLiteral(" | ")));
    std::printf("60 conferences: %s\n", qPrintable(detail));
    if (!read.contains(expected.last())) {
        d.cell(QStringLiteral("60 conferences"), false, detail);
        QFAIL(
            qPrintable(QStringLiteral("\"%1\" is not read off the screen: ").arg(expected.last()) +
                       read.join(QStringLiteral(" | "))));
    }

    // Chosen, it brings up its tab and clears its mark.
    QVERIFY2(menu.chooseReached(expected.last(), &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(d.window()->currentIndex(), count - 1, uiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(d.windowShown(), uiTimeout);
    expected.last() = names.last();
    QTRY_COMPARE_WITH_TIMEOUT(sentEntries(d), expected, uiTimeout);
    d.keep(d.screen(), QStringLiteral("many-chosen"));
    d.cell(QStringLiteral("60 conferences"), true, detail);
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
const MatrixCheck longName = { QStringLiteral("longName"),
                               { QStringLiteral("long name") },
                               &MatrixDesktop::whyNoTray,
                               longNames };
const MatrixCheck manyRooms = { QStringLiteral("manyConferences"),
                                { QStringLiteral("60 conferences") },
                                &MatrixDesktop::whyNoTray,
                                manyConferences };
