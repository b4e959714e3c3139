// SPDX-License-Identifier: MIT
#ifndef DESKTOPCTL_H
#define DESKTOPCTL_H

#include <QPoint>
#include <QString>
#include <QStringList>

// The requests a test makes of tests/desktop/desktop.sh's desktop through
// RAVLEN_DESKTOP_CTL: the user's pointer, screenshots, and the tray host
// stopped and started again. Each call waits for the request to be done with
// the caller's event loop running, so the tray can answer a host that calls
// it meanwhile.
class DesktopCtl final
{
public:
    // Whether the test runs through desktop.sh. What the host is, and how a
    // user works its tray there: HostQuirks.
    static bool available();

    // `count` clicks of `button` (1 left, 3 right) at a screen position.
    static bool click(const QPoint &position, int button, int count = 1);
    // The pointer moved to a screen position, as a user moves it there.
    static bool move(const QPoint &position);
    // Key presses in turn, by X keysym name ("Down", "Return").
    static bool keys(const QStringList &names);
    static bool screenshot(const QString &fileName);
    static bool stopHost();
    static bool startHost();
    // The tray alone, the desktop's watcher left running, where the desktop
    // serves it apart (HostQuirks::watcherApart); startHost() then starts the
    // whole host again.
    static bool stopTray();
    // Asks the desktop to close the window titled `title`, as its title
    // bar's close button does; false where nothing on the desktop can (an X
    // server whose window manager has gone).
    static bool closeWindow(const QString &title);
    // Makes the icon theme `name` (in the XDG data folders' icons/) the one
    // the host draws named icons from, or its default for an empty `name`,
    // and starts the host anew with it.
    static bool setIconTheme(const QString &name);

    // A window as the desktop itself knows it.
    struct Window
    {
        qint64 pid = 0; // 0: the desktop does not say
        QString appId;
        QString title;
    };
    // The window that has the desktop's keyboard focus, as the desktop (not
    // the toolkit) tells it, where it does (HostQuirks::tellsFocus); false
    // when the request failed. `*window` is default-constructed (no pid, no
    // title) when no window has the focus.
    static bool focused(Window *window);

    // Whether the tray host running now has called the item at `service`
    // (as the watcher lists it) at all; unknown where the desktop keeps no
    // record of the bus. A host that lists an item it never called has lost
    // it.
    enum class Answer { Yes, No, Unknown };
    static Answer hostReadItem(const QString &service);
    // Whether it has called the item's menu since the watcher last announced
    // the item: a host that shows the menu reads it. One that has not, while
    // the user opened the menu, shows the item without it.
    static Answer hostReadMenu(const QString &service);

    static QString lastError();

private:
    // With `output`, what the request printed is read into it rather than
    // forwarded.
    static bool run(const QStringList &arguments, QByteArray *output = nullptr);
};

#endif // DESKTOPCTL_H
