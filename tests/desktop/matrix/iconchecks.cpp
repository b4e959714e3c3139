// SPDX-License-Identifier: MIT
// The icon: it comes with the conference window and goes with it, shows the
// normal and the alert design as the plugin draws them, shows the tooltip
// beside it, and a theme of the user's own restyles it where the host draws
// it by name.
#include "conferencewindow.h"
#include "desktopctl.h"
#include "matrixcheck.h"
#include "matrixdesktop.h"
#include "menureader.h"
#include "messenger.h"
#include "pluginprobe.h"
#include "snihost.h"
#include "within.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>

#include <cstdio>

namespace {

// A conference whose name reads as markup, joined for the tooltip's check:
// a host that took the tooltip for rich text would draw "news" in bold.
const QString markupName = QStringLiteral("<b>news</b>");
// The tooltip's lines with MatrixDesktop::alerted and markupName marked: the
// marked conferences in menu order.
const QStringList expectedToolTip = { QStringLiteral("New messages in:"), QStringLiteral("R&D"),
                                      QStringLiteral("gamma"), markupName };

void followsWindow(MatrixDesktop &d)
{
    QVERIFY2(d.iconGone(), "an icon before any window");
    d.join();
    QVERIFY2(d.waitForIcon(), "no icon appeared with the window");
    d.keep(ScreenIcon::zoomed(d.screen(), d.iconRect(), 8, 8), QStringLiteral("icon-appeared"));

    // The user closes every tab: the window goes, and the icon with it.
    for (const QString &name : MatrixDesktop::conferences)
        QVERIFY(d.messenger()->leaveConference(name));
    QTRY_VERIFY(!d.window());
    QVERIFY2(d.waitForIconGone(), "the icon stayed after the window went");
    d.keep(d.screen(), QStringLiteral("icon-gone"));

    // A new window brings it back.
    d.join();
    QVERIFY2(d.waitForIcon(), "no icon with a new window");
    d.cell(QStringLiteral("icon follows window"), true);
}

void pixels(MatrixDesktop &d)
{
    d.join();
    for (const QString &name : MatrixDesktop::alerted)
        d.window()->setCurrentIndex(d.window()->indexOf(name));
    QVERIFY(d.waitForIcon());

    QString detail;
    QTRY_VERIFY2_WITH_TIMEOUT(d.shownIcon(&detail) == ScreenIcon::Shown::Normal, qPrintable(detail),
                              uiTimeout);
    std::printf("normal: %s\n", qPrintable(detail));
    d.keep(ScreenIcon::zoomed(d.screen(), d.iconRect(), 8, 8), QStringLiteral("icon-normal"));
    d.cell(QStringLiteral("icon normal"), true, detail);

    QVERIFY(d.messenger()->receiveMessage(MatrixDesktop::alerted.first(), QStringLiteral("Bob"),
                                          QStringLiteral("hi")));
    QTRY_VERIFY2_WITH_TIMEOUT(d.shownIcon(&detail) == ScreenIcon::Shown::Alert, qPrintable(detail),
                              uiTimeout);
    std::printf("alert: %s\n", qPrintable(detail));
    d.keep(ScreenIcon::zoomed(d.screen(), d.iconRect(), 8, 8), QStringLiteral("icon-alert"));

    // The user reads the conference: back to normal.
    ConferenceWindow *window = d.window();
    const int other = window->indexOf(MatrixDesktop::conferences.first());
    window->setCurrentIndex(other);
    const QRect tab = window->tabBar()->tabRect(window->indexOf(MatrixDesktop::alerted.first()));
    QTRY_VERIFY_WITH_TIMEOUT(d.windowShown(), uiTimeout);
    // Only a click on the tab reads it (a tab made current by the program is
    // not read), on Wayland too.
    const QPoint point(tab.left() + tab.width() / 3, tab.center().y());
    QPoint where;
    QTRY_VERIFY2_WITH_TIMEOUT(!(where = d.onScreen(window->tabBar(), point)).isNull(),
                              "the conference window's tab is not on the screen", uiTimeout);
    QVERIFY2(d.click(where, 1), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(d.shownIcon(&detail) == ScreenIcon::Shown::Normal, qPrintable(detail),
                              uiTimeout);
    d.cell(QStringLiteral("icon alert"), true);
}

void toolTipShown(MatrixDesktop &d)
{
    d.join();
    QVERIFY(d.messenger()->joinConference(markupName));
    QVERIFY(d.waitForIcon());
    for (const QString &name : MatrixDesktop::alerted + QStringList { markupName }) {
        QVERIFY(d.messenger()->receiveMessage(name, QStringLiteral("Bob"), QStringLiteral("hi")));
    }
    QString detail;
    QTRY_VERIFY2_WITH_TIMEOUT(d.shownIcon(&detail) == ScreenIcon::Shown::Alert, qPrintable(detail),
                              uiTimeout);
    if (d.host().sni()) {
        // What the host received to show.
        const QString item = d.ourItem();
        QVERIFY2(!item.isEmpty(), "the watcher does not list the tray's item");
        // Escaped where the host reads markup, as the tray does there.
        QString title = expectedToolTip.join(QLatin1Char('\n'));
        if (d.host().toolTipIsMarkup)
            title = title.toHtmlEscaped();
        QTRY_COMPARE_WITH_TIMEOUT(d.sniHost()->toolTipTitle(item), title, uiTimeout);
    }
    if (!d.host().whyNoToolTip.isEmpty()) {
        d.notApplicable(QStringLiteral("tooltip"), d.host().whyNoToolTip);
        return;
    }

    // The user's pointer comes to rest on the icon, and the host shows the
    // tooltip beside it: against the screen as it was once it had settled
    // (the window repaints its tabs after the alerts).
    const QImage before = d.settledScreen();
    QVERIFY2(!before.isNull(), "the screen kept changing");
    const QPoint pointerWas = d.pointer();
    const QPoint icon = d.iconPoint();
    QVERIFY2(d.movePointer(icon + QPoint(-3, -2)) && d.movePointer(icon),
             qPrintable(DesktopCtl::lastError()));
    QRect area = d.drawnSince(before, pointerWas, 48);
    QString placed;
    if (area.isNull()) {
        // Plasma's shell under openbox now and then puts its tooltip at the
        // top of the screen, away from the icon (the host's placement): the
        // text is still what the user reads.
        area = d.drawnSince(before, pointerWas, -1);
        if (!area.isNull())
            placed =
                QStringLiteral(" (drawn at %1,%2, away from the icon)").arg(area.x()).arg(area.y());
    }
    QVERIFY2(!area.isNull(), "no tooltip came with the pointer on the icon");
    const QImage shot = d.screen();
    d.keep(shot, QStringLiteral("tooltip-desktop"));
    d.keep(ScreenIcon::zoomed(shot, area, 6, 2), QStringLiteral("tooltip"));
    // Its lines as the screen shows them, in order, inside its frame (which
    // would read as a glyph beside the text; the text may begin two pixels
    // inside it, as Qt's tooltip draws it in MATE's font).
    const QStringList drawn = MenuReader::readLines(shot, area);
    const QString unread =
        MenuReader::firstUnread(MenuReader::unspaced(expectedToolTip), MenuReader::unspaced(drawn));
    const QString read = drawn.join(QStringLiteral(" | "));
    d.cell(QStringLiteral("tooltip"), unread.isEmpty(), read + placed);
    QVERIFY2(unread.isEmpty(),
             qPrintable(QStringLiteral("\"%1\" is not read off the tooltip in its place: %2")
                            .arg(unread, read)));
}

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

QString whyNoThemeOverride(const MatrixDesktop &d)
{
    if (!d.host().hasTray())
        return d.whyNoTray();
    if (!d.host().sni())
        return QStringLiteral("XEmbed: Qt draws the icon, not the host");
    if (!PluginProbe(d.plugin().instance()).iconsByName())
        return QStringLiteral("the names are not installed");
    if (!d.host().choosesIconTheme)
        return QStringLiteral("the host's icon theme cannot be chosen here");
    return {};
}

void restyled(MatrixDesktop &d)
{
    QString error;
    const QIcon restyledIcon = writeOverrideTheme(&error);
    QVERIFY2(!restyledIcon.isNull(), qPrintable(error));
    QVERIFY2(d.chooseIconTheme(overrideTheme), qPrintable(DesktopCtl::lastError()));
    d.join();
    // The host draws the theme's icon under the plugin's name: the restyled
    // one is on the screen, and looks more like it than like the plugin's.
    const ScreenIcon overridden(restyledIcon, ScreenIcon::drawn(rvicondrawing::Design::Normal));
    QRect where;
    QVERIFY2(
        within(
            uiTimeout, [&] { return !(where = d.findIcon(&overridden)).isNull(); }, screenPollMs),
        "the host does not draw the theme's icon");
    QString detail;
    const bool restyledShown =
        overridden.classify(d.screen(), where, &detail) == ScreenIcon::Shown::Normal;
    d.keep(ScreenIcon::zoomed(d.screen(), where, 8, 8), QStringLiteral("theme-override"));
    d.cell(QStringLiteral("theme override"), restyledShown,
           QStringLiteral("\"normal\": the theme's icon, \"alert\": the plugin's; ") + detail);
    QVERIFY2(restyledShown, qPrintable(detail));
}

} // namespace

const MatrixCheck iconFollowsWindow = { QStringLiteral("iconFollowsWindow"),
                                        { QStringLiteral("icon follows window") },
                                        &MatrixDesktop::whyNoTray,
                                        followsWindow };
const MatrixCheck iconPixels = { QStringLiteral("iconPixels"),
                                 { QStringLiteral("icon normal"), QStringLiteral("icon alert") },
                                 &MatrixDesktop::whyNoTray,
                                 pixels };
const MatrixCheck toolTip = { QStringLiteral("toolTip"),
                              { QStringLiteral("tooltip") },
                              &MatrixDesktop::whyNoTray,
                              toolTipShown };
const MatrixCheck themeOverride = { QStringLiteral("themeOverride"),
                                    { QStringLiteral("theme override") },
                                    whyNoThemeOverride,
                                    restyled };
