// SPDX-License-Identifier: MIT
// ravlen_bench: the plugin's benchmarks.
//
//   ravlen_bench [QtTest options]      B1 and B2 (use -callgrind for instruction counts)
//   ravlen_bench --report <file.xml>   B1 and B2 tables from a run's "-o <file.xml>,xml"
//   ravlen_bench --load [rounds] [tray]
//                                      B3, each sample in a fresh process
//   ravlen_bench --load-instructions [tray]
//                                      B3's steps in instructions, under callgrind
//                                      ("tray": on a StatusNotifierItem tray, on a
//                                      desktop of tests/desktop/desktop.sh bare;
//                                      else offscreen; RAVLEN_BENCH_ICONS=names
//                                      judges the goal for icons by name, else
//                                      drawn; RAVLEN_BENCH_PROFILE_DIR=<dir>
//                                      keeps each step's callgrind profile there)
//   ravlen_bench --sni [QtTest options]
//                                      B4, on a desktop of tests/desktop/desktop.sh
//   ravlen_bench --sni-report <file.xml> <traffic file> [names]
//                                      the B4 table ("names": the run had the
//                                      icons by name)
//
// scripts/bench.sh runs them all.

#include "loadcost.h"
#include "ravlenbench.h"
#include "report.h"
#include "snibench.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    const auto loadPlatform = [argc, argv] {
        return std::strcmp(argv[argc - 1], "tray") == 0 ? LoadPlatform::Tray
                                                        : LoadPlatform::Offscreen;
    };
    if (argc >= 3 && std::strcmp(argv[1], "--load-sample") == 0)
        return runLoadSample(argc, argv, QString::fromLocal8Bit(argv[2]), loadPlatform());
    if (argc >= 2 && std::strcmp(argv[1], "--load-instructions") == 0)
        return printLoadInstructions(argc, argv, loadPlatform());
    if (argc >= 2 && std::strcmp(argv[1], "--load") == 0) {
        const int rounds = argc >= 3 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 21;
        return printLoadCost(argc, argv, rounds, loadPlatform());
    }
    if (argc >= 3 && std::strcmp(argv[1], "--report") == 0)
        return printReport(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--sni-report") == 0)
        return printSniReport(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              argc >= 5 && std::strcmp(argv[4], "names") == 0);

    // Anywhere: QtTest's callgrind child gets the arguments in its own order.
    bool sni = false;
    for (int i = 1; i < argc; ++i)
        sni = sni || std::strcmp(argv[i], "--sni") == 0;
    // Qt offers its D-Bus tray only on a desktop platform: the desktop tier's
    // harness brings an X server and a private session bus.
    if (sni &&
        (qEnvironmentVariableIsEmpty("DISPLAY") ||
         qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))) {
        std::fprintf(
            stderr,
            "ravlen_bench: --sni needs a desktop; run it through tests/desktop/desktop.sh bare\n");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    std::unique_ptr<QObject> bench;
    if (sni)
        bench = std::make_unique<SniBench>();
    else
        bench = std::make_unique<RavlenBench>();

    // With -callgrind QtTest runs this program again under valgrind, with
    // the arguments the application got, and that child writes the results.
    // The parent keeps to the console so that it does not write over the
    // child's "-o" files.
    QVector<char *> testArguments;
    bool callgrindParent = false;
    for (int i = 0; i < argc; ++i)
        callgrindParent = callgrindParent || std::strcmp(argv[i], "-callgrind") == 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sni") == 0)
            continue;
        if (callgrindParent && std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        testArguments.append(argv[i]);
    }
    return QTest::qExec(bench.get(), int(testArguments.size()), testArguments.data());
}
