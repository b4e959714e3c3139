// SPDX-License-Identifier: MIT
// One random step of tst_model: a kind and three raw numbers. The numbers are
// read against the state at the time the step runs (a tab index modulo the
// tab count, and so on), so every sub-list of a step list is itself a valid
// step list, which is what shrinking a failure needs.
#ifndef RAVLEN_STEP_H
#define RAVLEN_STEP_H

#include <QVector>
#include <QtGlobal>

struct Step
{
    enum Kind {
        AnnounceNewWindow, // the host makes a window (maybe with tabs) and announces it
        AnnounceAgain, // the held window, or a former one, announced once more
        AnnounceNull, // a window-created event with a null window
        DeleteHeldWindow, // the held window deleted and reported, in either order
        ReportDeletedOnly, // a window-deleted event, no window deleted
        DestroyFormerWindow, // a window the plugin does not hold deleted, unreported
        AddTab, // a tab added at the end of a window
        InsertTab, // a tab inserted before the end of a window
        CloseTab, // the user closes a tab: removed, and "TabClosed" sent
        ClickTab, // the user makes a tab current: "TabActivatedByUser" sent
        Alert, // "TabAlert" for a name from the pool, tab or not
        Activate, // "TabActivatedByUser" for a name from the pool
        ReportTabClosed, // "TabClosed" for a name from the pool, no tab removed
        NonConference, // a tab event whose item is not a conference
        OddEvent, // no argument, a null argument, or an id never registered
        ChooseEntry, // a menu entry triggered
        ActivateTray, // the tray icon activated, mostly by a double click
        CloseWindow, // a close request on a window
        ShowOrHideWindow, // the host shows, hides or minimizes a window
        SettingsPage, // the host asks for, saves or drops a settings page
        ProcessEvents, // the event loop runs (deferred deletes included)
        InitAgain, // a second init
        Release, // the host releases the plugin
        KindCount
    };

    Kind kind = ProcessEvents;
    quint32 a = 0;
    quint32 b = 0;
    quint32 c = 0;
};

// The first `count` steps of `seed`'s list. A list is a prefix of every
// longer list of the same seed.
QVector<Step> generateSteps(quint32 seed, int count);
const char *stepKindName(Step::Kind kind);

#endif // RAVLEN_STEP_H
