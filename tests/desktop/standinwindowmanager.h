// SPDX-License-Identifier: MIT
#ifndef STANDINWINDOWMANAGER_H
#define STANDINWINDOWMANAGER_H

#include <QList>

#include <cstdint>

struct xcb_connection_t;

// The EWMH face of a window manager on a display that has none (the bare
// desktop): it names itself (_NET_SUPPORTING_WM_CHECK), says it keeps the
// active window (_NET_SUPPORTED) unless told it keeps nothing, sets
// _NET_ACTIVE_WINDOW as the test says, and records the activation requests
// clients send it. It grants none by itself and manages no window: maps,
// stacking and the focus stay the X server's, and what it reports active is
// the test's choice. A window manager is a program of its own, so it talks to
// the X server on its own connection.
class StandInWindowManager final
{
public:
    using WindowId = quint32;
    // A _NET_ACTIVE_WINDOW client message, as EWMH lays it out.
    struct Request
    {
        WindowId window = 0;
        quint32 source = 0; // 1 an application, 2 a pager acting for the user
        quint32 timestamp = 0;
    };

    enum class Keeps { ActiveWindow, Nothing };
    explicit StandInWindowManager(Keeps keeps = Keeps::ActiveWindow);
    ~StandInWindowManager();

    bool isValid() const { return m_window != 0; }
    // A window of its own (never mapped) that stands for another program's.
    WindowId otherWindow() const { return m_window; }
    // Set on the root when this returns.
    void setActiveWindow(WindowId window);
    // Gives `window` the X input focus, as a window manager does when it
    // grants an activation; given when this returns.
    void giveFocus(WindowId window);
    // Ends as a window manager that crashed: its window goes with its
    // connection, the root's properties stay (until this object goes).
    void quitLeavingProperties();
    // The X server's time now.
    quint32 serverTime();
    // Every request received so far.
    QList<Request> requests();

private:
    uint32_t atom(const char *name);
    void deleteRootProperties();
    void roundTrip();
    void setWindowProperty(WindowId window, uint32_t property, WindowId value);

    Q_DISABLE_COPY(StandInWindowManager)

    xcb_connection_t *m_connection = nullptr;
    WindowId m_root = 0;
    WindowId m_window = 0;
    bool m_quit = false;
    uint32_t m_supportingWmCheck = 0;
    uint32_t m_supported = 0;
    uint32_t m_activeWindow = 0;
    QList<Request> m_requests;
};

#endif // STANDINWINDOWMANAGER_H
