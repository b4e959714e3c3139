// SPDX-License-Identifier: MIT
// ravlen_bench_snihost: B4's desktop side (see benchtrayhost.h) on the session
// bus of DBUS_SESSION_BUS_ADDRESS. Registers as a StatusNotifierHost with the
// watcher, serves /BenchTrayHost and runs until it is terminated.
#include "benchtrayhost.h"
#include "snihost.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

int main(int argc, char *argv[])
{
    // Ends with the benchmark that started it, even if that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    SniHost host(QString::fromUtf8(address));
    if (!host.isConnected() || !host.registerAsHost()) {
        std::fprintf(stderr, "ravlen_bench_snihost: %s\n", qPrintable(host.error()));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    BenchTrayHost trayHost(bus, address);
    if (!bus.registerObject(BenchTrayHost::objectPath(), &trayHost,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.ravlen.BenchTrayHost"))) {
        std::fprintf(stderr, "ravlen_bench_snihost: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}
