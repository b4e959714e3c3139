#ifndef RAVLEN_BENCH_PRIVATEDESKTOP_H
#define RAVLEN_BENCH_PRIVATEDESKTOP_H

#include "childprocess.h"

#include <memory>

// B4's session: a private session bus and an X server (Xvfb), because Qt
// offers its D-Bus tray only on a desktop platform. Started before the
// QApplication exists, and only once: the callgrind child that QtTest starts
// inherits the environment that names them (RAVLEN_BENCH_SNI_BUS).
class PrivateDesktop final
{
public:
    // Null, with a message on stderr, when the bus or the X server would not
    // start; an empty desktop when the environment already names one.
    static std::unique_ptr<PrivateDesktop> startUnlessRunning();

    PrivateDesktop() = default;
    ~PrivateDesktop();
    Q_DISABLE_COPY(PrivateDesktop)

private:
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_display;
};

#endif // RAVLEN_BENCH_PRIVATEDESKTOP_H
