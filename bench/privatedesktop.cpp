/*
 * Starts a session bus, then an X server, waits for each to report where it can be reached, and
 * publishes both through the process environment. Qt and later child processes pick them up from
 * there, so this has to run before anything connects to either. The returned object holds both
 * children and must outlive their users.
 */
#include "privatedesktop.h"

#include <QtGlobal>

#include <cstdio>

std::unique_ptr<PrivateDesktop> PrivateDesktop::startUnlessRunning()
{
    auto desktop = std::make_unique<PrivateDesktop>();
    if (!qEnvironmentVariableIsEmpty("RAVLEN_BENCH_SNI_BUS"))
        return desktop;

    desktop->m_bus = std::make_unique<ChildProcess>(
        "dbus-daemon",
        QList<QByteArray> { "--config-file=" RAVLEN_SESSION_BUS_CONF, "--nofork", "--nopidfile",
                            "--print-address=%fd" });
    const QByteArray busAddress = desktop->m_bus->readLine(10000);
    if (busAddress.isEmpty()) {
        std::fprintf(stderr, "ravlen_bench: dbus-daemon did not start\n");
        return nullptr;
    }
    desktop->m_display =
        std::make_unique<ChildProcess>("Xvfb",
                                       QList<QByteArray> { "-displayfd", "%fd", "-nolisten", "tcp",
                                                           "-screen", "0", "640x480x24" });
    const QByteArray displayNumber = desktop->m_display->readLine(10000);
    if (displayNumber.isEmpty()) {
        std::fprintf(stderr, "ravlen_bench: Xvfb did not start\n");
        // Returning destroys desktop, whose destructor stops the bus already started; the
        // environment is still unchanged.
        return nullptr;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // A reported display number of 99 gives DISPLAY the value ":99".
    qputenv("DISPLAY", ':' + displayNumber);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("RAVLEN_BENCH_SNI_BUS", busAddress);
    return desktop;
}

PrivateDesktop::~PrivateDesktop()
{
    // The X server first: the bus outlives its last client.
    if (m_display)
        m_display->stop();
    if (m_bus)
        m_bus->stop();
}
