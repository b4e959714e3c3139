// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_LOADCOST_H
#define RAVLEN_BENCH_LOADCOST_H

#include <QString>

// B3, the cost of loading: QPluginLoader::load, the plugin instance, init and
// the first window announcement, each sample in a fresh process.

// In the sample process: loads `libraryPath` into a host stand-in that has
// done what a GUI host has done before it loads plugins, and prints
// "<nanoseconds> <resident KiB added>" on one line.
int runLoadSample(int &argc, char **argv, const QString &libraryPath);

// Runs `rounds` samples of the plugin and of both baselines (the do-nothing
// plugin and the minimal tray plugin), in turn, through this executable;
// prints the B3 table.
int printLoadCost(int &argc, char **argv, int rounds);

// The same steps' instructions under callgrind (valgrind must be installed),
// one fresh process per step and plugin; prints the table.
int printLoadInstructions(int &argc, char **argv);

#endif // RAVLEN_BENCH_LOADCOST_H
