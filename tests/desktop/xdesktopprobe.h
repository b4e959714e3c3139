// SPDX-License-Identifier: MIT
#ifndef XDESKTOPPROBE_H
#define XDESKTOPPROBE_H

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// What a user sees of an X desktop (tests/desktop/desktop.sh starts one), and
// a user's hands on it: the X window tree, map states, stacking and pixels,
// read with the standard X tools, and real pointer clicks and key presses
// (XTEST, through xdotool).
//
// Every call runs a tool to completion; the caller's event loop catches up
// afterwards, as it would with a real user.
class XDesktopProbe final
{
public:
    using WindowId = quint32;

    // Windows of process `pid` embedded in another program's window (an XEmbed
    // tray's), in tree order.
    static QList<WindowId> trayIconsOf(qint64 pid);
    static bool isViewable(WindowId window);
    // Iconified by the window manager (ICCCM WM_STATE IconicState).
    static bool isIconic(WindowId window);
    // Absolute geometry; null when the window cannot be read.
    static QRect geometry(WindowId window);
    // The window's pixels as the screen shows them; 0 is the whole screen.
    static QImage capture(WindowId window = 0);
    // The root window's viewable children (top-level frames, menus, panels),
    // from bottom to top.
    static QList<WindowId> viewableTopLevels();
    // All the root window's children as the X server stacks them, from
    // bottom to top: without a window manager, the windows themselves.
    static QList<WindowId> serverStacking();
    // The window manager's view: the active window, and the managed windows
    // from bottom to top.
    static WindowId activeWindow();
    static QList<WindowId> stacking();
    // The windows of process `pid` that the window manager manages.
    static QList<WindowId> clientsOf(qint64 pid);

    // A click with `button` (1 left, 3 right) at a root position, `count`
    // times in a row as quickly as a double click is made.
    static bool click(const QPoint &position, int button, int count = 1);
    static bool pressKey(const QString &key);
    // What a title bar's minimize button does: asks the window manager to
    // iconify the window (WM_CHANGE_STATE).
    static bool minimize(WindowId window);
    // The close request a title bar's close button makes: through the window
    // manager (_NET_CLOSE_WINDOW), which sends WM_DELETE_WINDOW.
    static bool requestClose(WindowId window);

    // The last tool failure, for test messages.
    static QString lastError();

private:
    // The process that owns a window, by its _NET_WM_PID; 0 when unknown.
    static qint64 pidOf(WindowId window);
    static QString run(const QString &program, const QStringList &arguments, bool *ok = nullptr);
    static QByteArray runRaw(const QString &program, const QStringList &arguments, bool *ok);
};

#endif // XDESKTOPPROBE_H
