// SPDX-License-Identifier: MIT
#ifndef MATRIXCHECK_H
#define MATRIXCHECK_H

#include <QString>
#include <QStringList>

#include <functional>

class MatrixDesktop;

// One check of the matrix, written once for every host: the cells it fills
// (columns of the matrix, in order), when it cannot hold on a host and why,
// and its steps. Where a host differs, the steps read the host's data
// (MatrixDesktop::host(), from its host file), never its name.
//
// A check that stops short (a failed QVERIFY) fails the cells it had not
// filled; one that cannot hold on this host prints "n/a (why)" for them.
struct MatrixCheck
{
    // Its name, the row of tst_desktopmatrix's table ("check:NAME" runs it
    // alone), as host files name it in host_not_applicable.
    QString name;
    QStringList cells;
    // Why it cannot hold on this desktop; empty where it can. Null: it holds
    // everywhere.
    std::function<QString(const MatrixDesktop &)> whyNotHere;
    std::function<void(MatrixDesktop &)> run;
};

// The checks, by concern; tst_desktopmatrix.cpp lists them in the matrix's
// column order.
// The icon (iconchecks.cpp): it follows the window, its pixels, the tooltip
// beside it, and a theme of the user's that restyles it.
extern const MatrixCheck iconFollowsWindow;
extern const MatrixCheck iconPixels;
extern const MatrixCheck toolTip;
extern const MatrixCheck themeOverride;
// The menu (menuchecks.cpp): its entries, as sent and as drawn, and an entry
// chosen.
extern const MatrixCheck menuEntries;
extern const MatrixCheck menuChoice;
// Clicks on the icon (clickchecks.cpp), also on a window of another virtual
// desktop.
extern const MatrixCheck doubleClick;
extern const MatrixCheck singleClick;
extern const MatrixCheck otherDesktop;
// The tray as it comes and goes (presencechecks.cpp): the close that keeps
// the window, the host restarted, the tray gone for good or for a moment,
// and the close with no tray.
extern const MatrixCheck closeKeeps;
extern const MatrixCheck hostRestarted;
extern const MatrixCheck hostStartedAfterWindow;
extern const MatrixCheck trayGone;
extern const MatrixCheck trayGoneWatcherStays;
extern const MatrixCheck trayBackInGrace;
extern const MatrixCheck closeWithoutTray;

#endif // MATRIXCHECK_H
