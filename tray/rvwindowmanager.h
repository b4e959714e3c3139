// SPDX-License-Identifier: MIT
#ifndef RVWINDOWMANAGER_H
#define RVWINDOWMANAGER_H

#include <QObject>
#include <QPointer>
#include <QWindow>

struct xcb_connection_t;

// The X11 window manager's part in bringing a window to the front, as EWMH
// puts it: which window it has made active (_NET_ACTIVE_WINDOW on the root),
// and the activation a tray or pager asks of it on the user's behalf.
//
// It asks only an X11 window manager that keeps the active window; anywhere
// else (Wayland, offscreen, an X display without such a window manager)
// keepsActiveWindow() is false, nothing X11-specific is done, and the caller
// keeps to Qt's own calls. Uses Qt's own X connection, never one of its own.
class rvwindowmanager final : public QObject
{
    Q_OBJECT

public:
    explicit rvwindowmanager(QObject *parent = nullptr);
    ~rvwindowmanager() override;

    // Whether an EWMH window manager runs on this display and keeps the
    // active window. Asked anew on every call: window managers come, go and
    // are replaced while the messenger runs.
    bool keepsActiveWindow() const;
    // Whether the window manager's active window is `window`.
    bool isActive(const QWindow *window) const;
    // Asks the window manager to activate `window` for the user, as a pager
    // does (source indication 2, with the X server's time now): a window
    // manager that honours it raises the window and gives it the focus.
    // Then raises the window itself, for one that only focuses. A window not
    // yet mapped (shown or restored a moment ago) is asked for once it is,
    // with the time of this call; one on another virtual desktop, which the
    // window manager keeps unmapped there (shown or minimized), at once as
    // well, and a window manager that honours it switches to that desktop.
    // Only for a request the user has just made on the desktop's tray.
    void activateForUser(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sendActivation(QWindow *window, quint32 timestamp);
    // On a virtual desktop other than the current one (EWMH's
    // _NET_WM_DESKTOP and _NET_CURRENT_DESKTOP).
    bool onAnotherDesktop(const QWindow *window) const;
    void dropPending();
    quint32 atom(const char *name, quint32 *cached) const;

    Q_DISABLE_COPY(rvwindowmanager)

    // Qt's, on X11 only; null anywhere else.
    xcb_connection_t *m_connection = nullptr;
    // Interned on first use.
    mutable quint32 m_supportingWmCheckAtom = 0;
    mutable quint32 m_supportedAtom = 0;
    mutable quint32 m_activeWindowAtom = 0;
    mutable quint32 m_currentDesktopAtom = 0;
    mutable quint32 m_windowDesktopAtom = 0;
    // The window waiting to be mapped before it is activated, and the time
    // of the user's request.
    QPointer<QWindow> m_pending;
    quint32 m_pendingTime = 0;
};

#endif // RVWINDOWMANAGER_H
