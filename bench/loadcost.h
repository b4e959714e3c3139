// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_LOADCOST_H
#define RAVLEN_BENCH_LOADCOST_H

#include <QString>

// B3, the cost of loading: QPluginLoader::load, the plugin instance, init and
// the first window announcement, then the session's first alert, each sample
// in a fresh process.

// Offscreen, where Qt has no tray, or on the desktop tier's bare desktop
// (tests/desktop/desktop.sh bare) with B4's watcher and desktop side, where
// the tray goes over D-Bus and is read as desktops read it.
enum class LoadPlatform { Offscreen, Tray };

// In the sample process: loads `libraryPath` into a host stand-in that has
// done what a GUI host has done before it loads plugins, runs the steps and
// prints the sample's fields (loadcost.cpp) on one line.
int runLoadSample(int &argc, char **argv, const QString &libraryPath, LoadPlatform platform);

// Runs `rounds` samples of the plugin and of both baselines (the do-nothing
// plugin and the minimal tray plugin), in turn, through this executable;
// prints the B3 table.
int printLoadCost(int &argc, char **argv, int rounds, LoadPlatform platform);

// The same steps' instructions under callgrind (valgrind must be installed),
// one fresh process per step and plugin; prints the table.
int printLoadInstructions(int &argc, char **argv, LoadPlatform platform);

#endif // RAVLEN_BENCH_LOADCOST_H
