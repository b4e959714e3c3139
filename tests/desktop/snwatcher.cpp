// SPDX-License-Identifier: MIT
// ravlen_snwatcher [--drop N [--drop-delay MS]] [--always-hosted]
//                  [--unique-names] [--list-delay MS]: serves
// org.kde.StatusNotifierWatcher on the session bus until it is terminated
// (SIGTERM's default action is all it needs: the bus drops its name); with
// --drop, the first N registrations are dropped once announced, or MS
// milliseconds after (StatusNotifierWatcher::setDrops); with
// --always-hosted, it reports a host whatever hosts there are
// (setAlwaysHosted); with --unique-names, it lists items by their owners'
// unique names (setListsByUniqueName); with --list-delay, it takes MS
// milliseconds over each registration (setListDelay). Exits with 1 when there
// is no bus or the name is taken.
#include "statusnotifierwatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

int main(int argc, char *argv[])
{
    // Ends with the test that started it, even if the test crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "ravlen_snwatcher: no session bus\n");
        return 1;
    }
    StatusNotifierWatcher watcher(bus);
    const QStringList arguments = QCoreApplication::arguments();
    const auto value = [&arguments](const char *option) {
        const auto index = arguments.indexOf(QLatin1String(option));
        return index > 0 && index + 1 < arguments.size() ? arguments.at(index + 1).toInt() : 0;
    };
    watcher.setDrops(value("--drop"), value("--drop-delay"));
    watcher.setListsByUniqueName(arguments.contains(QStringLiteral("--unique-names")));
    watcher.setListDelay(value("--list-delay"));
    watcher.setAlwaysHosted(arguments.contains(QStringLiteral("--always-hosted")));
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "ravlen_snwatcher: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return QCoreApplication::exec();
}
