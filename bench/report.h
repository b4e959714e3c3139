#ifndef RAVLEN_BENCH_REPORT_H
#define RAVLEN_BENCH_REPORT_H

#include <QString>

// Reads the QtTest XML results of a benchmark run and prints the B1 and B2
// tables, with the ratios the goals are stated in.
int printReport(const QString &resultsPath);

#endif // RAVLEN_BENCH_REPORT_H
