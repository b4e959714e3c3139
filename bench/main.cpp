// ravlen_bench: the plugin's benchmarks.
//
//   ravlen_bench [QtTest options]      B1 and B2 (use -callgrind for instruction counts)
//   ravlen_bench --report <file.xml>   B1 and B2 tables from a run's "-o <file.xml>,xml"
//   ravlen_bench --load [rounds]       B3, each sample in a fresh process
//
// scripts/bench.sh runs all three.

#include "loadcost.h"
#include "ravlenbench.h"
#include "report.h"

#include <QApplication>
#include <QtTest>

#include <cstring>

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--load-sample") == 0)
        return runLoadSample(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "--load") == 0)
        return printLoadCost(argc, argv, argc >= 3 ? std::atoi(argv[2]) : 21);
    if (argc >= 3 && std::strcmp(argv[1], "--report") == 0)
        return printReport(QString::fromLocal8Bit(argv[2]));

    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    RavlenBench bench;

    // With -callgrind QtTest runs this program again under valgrind, with
    // the arguments the application got, and that child writes the results.
    // The parent keeps to the console so that it does not write over the
    // child's "-o" files.
    QVector<char *> testArguments;
    bool callgrindParent = false;
    for (int i = 0; i < argc; ++i)
        callgrindParent = callgrindParent || std::strcmp(argv[i], "-callgrind") == 0;
    for (int i = 0; i < argc; ++i) {
        if (callgrindParent && std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        testArguments.append(argv[i]);
    }
    return QTest::qExec(&bench, int(testArguments.size()), testArguments.data());
}
