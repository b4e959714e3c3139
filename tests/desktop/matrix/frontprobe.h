// SPDX-License-Identifier: MIT
#ifndef FRONTPROBE_H
#define FRONTPROBE_H

#include "xdesktopprobe.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class MatrixDesktop;

// Which window is in front, as the desktop tells it, and the window of
// another program that covers the conference window, as on a user's desktop.
//
// "In front" is the desktop's answer, not the messenger's: on X11 the window
// manager's active window (_NET_ACTIVE_WINDOW), stacked above the other
// program's window (_NET_CLIENT_LIST_STACKING); on Wayland the compositor's,
// where the host can ask it (HostQuirks::tellsFocus), else Qt's.
class FrontProbe final
{
public:
    // The other program is this program again (see runOtherApplication()).
    explicit FrontProbe(MatrixDesktop &desktop);
    ~FrontProbe();
    Q_DISABLE_COPY(FrontProbe)

    // main(): when the arguments ask for it, runs as the other application
    // (a window titled by the next argument, at the geometry of the four
    // after it where given) and returns its exit status; -1 otherwise.
    static int runOtherApplication(int argc, char *argv[]);

    // Another program's window over the conference window, in front: the
    // user's last click was in it. Again on each call (each try).
    void cover();
    void stopOtherApplication();
    // The other program's window and the test's own cover gone.
    void reset();
    // Shown, not minimized, and the one with the focus: on X11 the window
    // manager's active window, stacked above the other program's windows; on
    // Wayland as the compositor tells it where the host can ask it, else as
    // Qt believes.
    bool inFront(const QWidget *widget) const;
    // Whether the other program's window cover() put in front still is, and
    // whether the conference window has the focus, as the desktop tells it
    // (on X11 the window manager's active window, the last one it named
    // where it has gone since, and the X server's focus as Qt reads it).
    bool otherStillInFront() const;
    bool focusTaken() const;
    // Who has the focus, for the log: the desktop's answer and Qt's.
    QString frontDetail(const QWidget *widget) const;
    void bringToFront(QWidget *widget) const;
    // Why the messenger cannot bring its window in front of another
    // program's on this desktop; empty where it can.
    QString whyCannotRaise() const;

    // The covered window came to the front (`gesture`, "a double click" or
    // "a menu choice"): the next double click hides it and the one after
    // brings it back, where a double click reaches the tray. Empty where it
    // did all that, else what went wrong.
    QString frontThenToggled(const QString &gesture);
    // How often the gestures that bring a covered window to the front are
    // tried in one run (RAVLEN_MATRIX_TRIES, default 1); each cell passes
    // only if every try does.
    static int tries();
    // One try's outcome, printed, and kept among the failures when it failed.
    void tried(const QString &gesture, int attempt, int count, const QString &fault,
               QStringList *failed) const;
    // A cell's detail: how many of the tries passed, and why the others
    // failed.
    QString outcome(int count, const QStringList &failed) const;

private:
    // The windows over the conference window that are not its own (cover()).
    QList<XDesktopProbe::WindowId> otherWindows() const;
    bool toggles() const;

    MatrixDesktop &m_desktop;
    std::unique_ptr<QWidget> m_cover;
    // The cover as another program's window.
    std::unique_ptr<QProcess> m_otherApplication;
};

#endif // FRONTPROBE_H
