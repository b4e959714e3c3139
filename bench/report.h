// SPDX-License-Identifier: MIT
#ifndef RAVLEN_BENCH_REPORT_H
#define RAVLEN_BENCH_REPORT_H

#include <QString>

// Reads the QtTest XML results of a benchmark run and prints the B1 and B2
// tables, with the ratios the goals are stated in.
int printReport(const QString &resultsPath);

// B4: the QtTest XML results of "ravlen_bench --sni" (instructions, with
// -callgrind) and the traffic file the same run wrote; `byName`: whether the
// run's icon theme had the icons (the goals differ).
int printSniReport(const QString &resultsPath, const QString &trafficPath, bool byName);

#endif // RAVLEN_BENCH_REPORT_H
