// SPDX-License-Identifier: MIT
#include "step.h"

#include <random>

namespace {

// Relative frequencies, in the order of Step::Kind. Release ends the tray for
// good, so it is rare enough that most lists run long with a tray and many
// still reach the released state.
const int kindWeights[Step::KindCount] = {
    30, // AnnounceNewWindow
    15, // AnnounceAgain
    5, // AnnounceNull
    20, // DeleteHeldWindow
    8, // ReportDeletedOnly
    8, // DestroyFormerWindow
    140, // AddTab
    60, // InsertTab
    80, // CloseTab
    50, // ClickTab
    130, // Alert
    60, // Activate
    20, // ReportTabClosed
    15, // NonConference
    15, // OddEvent
    80, // ChooseEntry
    70, // ActivateTray
    50, // CloseWindow
    30, // ShowOrHideWindow
    10, // SettingsPage
    15, // ProcessEvents
    3, // InitAgain
    2, // Release
};

} // namespace

QVector<Step> generateSteps(quint32 seed, int count)
{
    int total = 0;
    for (int weight : kindWeights)
        total += weight;

    // mt19937's output is fixed by the standard, and the modulo mapping is
    // ours, so a seed gives the same list with any compiler and library.
    std::mt19937 random(seed);
    QVector<Step> steps;
    steps.reserve(count);
    for (int i = 0; i < count; ++i) {
        int pick = int(random() % quint32(total));
        int kind = 0;
        while (pick >= kindWeights[kind])
            pick -= kindWeights[kind++];
        Step step;
        step.kind = Step::Kind(kind);
        step.a = random();
        step.b = random();
        step.c = random();
        steps.append(step);
    }
    return steps;
}

const char *stepKindName(Step::Kind kind)
{
    static const char *const names[Step::KindCount] = {
        "AnnounceNewWindow",
        "AnnounceAgain",
        "AnnounceNull",
        "DeleteHeldWindow",
        "ReportDeletedOnly",
        "DestroyFormerWindow",
        "AddTab",
        "InsertTab",
        "CloseTab",
        "ClickTab",
        "Alert",
        "Activate",
        "ReportTabClosed",
        "NonConference",
        "OddEvent",
        "ChooseEntry",
        "ActivateTray",
        "CloseWindow",
        "ShowOrHideWindow",
        "SettingsPage",
        "ProcessEvents",
        "InitAgain",
        "Release",
    };
    return kind >= 0 && kind < Step::KindCount ? names[kind] : "?";
}
