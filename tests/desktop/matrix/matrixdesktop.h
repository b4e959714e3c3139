// SPDX-License-Identifier: MIT
#ifndef MATRIXDESKTOP_H
#define MATRIXDESKTOP_H

#include "demohost.h"
#include "frontprobe.h"
#include "hostedplugin.h"
#include "hostquirks.h"
#include "screenicon.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <memory>

class ConferenceWindow;
class Messenger;
class QWidget;
class SniHost;

// Real desktop shells on a busy machine: generous, and only ever waited out
// when something is wrong.
constexpr int uiTimeout = 15000;
// Long enough for the tray to register its icon again, backing off, where a
// host dropped it (rvtraypresence: about 31 s for all its tries).
constexpr int iconBackTimeout = 60000;
// How often within() looks again: most conditions here look at the screen.
constexpr int screenPollMs = 100;

// The matrix's desktop, one host of it: the plugin in the tray host that
// tests/desktop/desktop.sh started, driven through the demo messenger's host
// classes with real pointer and key input, and seen as a user sees it (the
// screen, the window manager's stacking, and on the StatusNotifierItem path
// what the host was sent). What the checks share: the messenger and its
// window, the icon on the screen, the pointer, the host stopped and started,
// and the row of cells the checks fill.
class MatrixDesktop final : public QObject
{
    Q_OBJECT

public:
    MatrixDesktop();
    ~MatrixDesktop() override;
    Q_DISABLE_COPY(MatrixDesktop)

    // The conferences a check joins unless it says otherwise, and the ones
    // the checks that mark some mark.
    static const QStringList conferences;
    static const QStringList alerted;
    // The messenger is an X client: the X server tells where its windows
    // are, which is viewable and which is active (else a Wayland client,
    // which knows only what the compositor told it).
    static bool onX11();

    // initTestCase(): the plugin loaded and started in the demo's host, and
    // the tray's path checked against the host's.
    void start();
    // A check begins: its cells are the ones recorded from here.
    void beginCheck();
    // A check ends: its windows gone, the host running again with its own
    // icon theme, no icon left.
    void endCheck();
    void stop();
    // The messenger started anew on the desktop as it is now: its windows
    // gone, the plugin stopped, loaded and started again (Qt keeps the tray's
    // path it took, as a new process would take it again).
    void restartMessenger();

    const HostQuirks &host() const { return m_host; }
    const HostedPlugin &plugin() const { return m_plugin; }
    SniHost *sniHost() const { return m_sni.get(); }
    FrontProbe &front() { return m_front; }
    // Why a check of the tray's own cannot hold: on a desktop with no tray.
    QString whyNoTray() const;

    // The cells of the matrix this host's row holds, in the order filled:
    // check, "pass" / "FAIL" / "n/a (why)".
    void cell(const QString &check, bool passed, const QString &detail = QString());
    // A check that cannot hold on this host, as docs/matrix.md says.
    void notApplicable(const QString &check, const QString &why);
    bool recorded(const QString &check) const { return m_cellsOfThisCheck.contains(check); }
    const QList<QPair<QString, QString>> &cells() const { return m_cells; }
    // A look at the screen kept in the run's folder, named after the host.
    void keep(const QImage &image, const QString &name);

    // The messenger, joined to `names`, its window where the checks expect it.
    void join(const QStringList &names = conferences);
    Messenger *messenger() const { return m_messenger.get(); }
    ConferenceWindow *window() const;
    // The names join() joined.
    const QStringList &joined() const { return m_joined; }
    bool windowShown() const;
    // The close a title bar's button makes; where nothing on the desktop
    // closes windows any longer (GNOME Shell, its own window manager,
    // stopped), what the window manager's request would do: QWidget::close.
    bool requestClose(QWidget *window);
    // The conference window holding its tabs is closed while the tray shows
    // the icon: it only hides.
    void closeToTray();

    // The screen as the user sees it (through the host's screenshot tool).
    QImage screen();
    // The screen once it has shown no change away from the icon for half a
    // second (a host starved of the processor may draw an animation's frames
    // further apart than two screenshots); null when it does not settle.
    QImage settledScreen();
    // Where the screen changed since `before` away from the icon, in the one
    // place nearest it (ScreenIcon::changedArea), leaving out the test's own
    // windows (but for its popups), `excluded` (a menu whose submenu came)
    // and, where `pointerWas` is given, where the pointer was; null when
    // nothing of a menu's size changed.
    QRect changedSince(const QImage &before, const QPoint &pointerWas = QPoint(),
                       const QRect &excluded = QRect());
    // What the host drew beyond the icon since `before` (a menu, a tooltip),
    // once it has stopped changing; null when nothing came. `pointerWas`:
    // where the pointer was in `before`, which some screenshots show.
    // `reach`: how far from the icon it may begin (a tooltip comes beside
    // it; a window the pointer left may repaint elsewhere meanwhile), or -1
    // for anywhere.
    QRect drawnSince(const QImage &before, const QPoint &pointerWas, int reach = -1,
                     const QRect &excluded = QRect());
    // Where a point of one of the test's widgets is on the screen; null when
    // it is not found there.
    QPoint onScreen(QWidget *widget, const QPoint &point);

    // Where the normal icon (of `icon`, else the plugin's) is on screen now;
    // null when it is not shown.
    QRect findIcon(const ScreenIcon *icon = nullptr);
    // Where the icon was last seen.
    QRect iconRect() const { return m_iconRect; }
    // Where a click on the icon goes: where the icon is, found again first on
    // a host whose icon moves, once it is found in one place twice in a row
    // (the normal icon or the alert one); elsewhere where it was last seen.
    QPoint iconPoint();
    // No icon on the screen (and on the StatusNotifierItem path, the item
    // passive or gone).
    bool iconGone();
    // The icon shown, and no registration in flight (settledMs): what the
    // checks act on once the window is there; within iconBackTimeout.
    bool waitForIcon();
    // iconGone() within uiTimeout.
    bool waitForIconGone();
    // Which of the plugin's icons the screen shows where the icon is.
    ScreenIcon::Shown shownIcon(QString *detail);
    // The tray's item as the watcher lists it; empty when it does not.
    QString ourItem();
    // Waits for the icon once the host has started (again), long enough for
    // the tray to register again where the host lost it; when it does not
    // come, why (for the log): the watcher lists the item and the host never
    // called it, or the watcher does not list it.
    bool iconBack(QString *why);

    // A real click (DesktopCtl::click), remembering where the pointer went.
    bool click(const QPoint &position, int button, int count = 1);
    bool clickIcon(int button, int count = 1) { return click(iconPoint(), button, count); }
    // The pointer moved on (as DesktopCtl::move), remembered as a click's.
    bool movePointer(const QPoint &position);
    // Where the last click or move put the pointer.
    QPoint pointer() const { return m_pointer; }
    void waitPastDoubleClick();
    // What Qt reported for each gesture since the last clearActivations().
    const QList<QSystemTrayIcon::ActivationReason> &activations() const { return m_activations; }
    void clearActivations() { m_activations.clear(); }
    QString activationLog() const;

    // The tray host stopped and started again (endCheck() starts one that a
    // check left stopped).
    bool stopHost();
    bool startHost();
    // The tray alone stopped, the desktop's watcher left running
    // (HostQuirks::watcherApart); endCheck() starts the whole host again.
    bool stopTray();
    // With the host stopped, the desktop's watcher alone, no tray with it;
    // endCheck() starts the whole host again.
    bool startWatcherAlone();
    // The host draws named icons from the icon theme `name` (its setting
    // written, the host started anew); endCheck() gives it its own again.
    bool chooseIconTheme(const QString &name);

private:
    // The plugin loaded and started in the demo's host.
    void startPlugin();
    // Where the icon is found, remembered as where it was last seen.
    bool iconShown();
    bool iconSettled();
    // Where one of the test's windows is on the screen, its frame and shadow
    // included; null on Wayland, where the client is not told.
    static QRect ownArea(const QWidget *window);

    const HostQuirks m_host;
    DemoHost m_demoHost;
    HostedPlugin m_plugin;
    std::unique_ptr<Messenger> m_messenger;
    QStringList m_joined;
    std::unique_ptr<SniHost> m_sni;
    std::unique_ptr<ScreenIcon> m_icon;
    std::unique_ptr<ScreenIcon> m_alertIcon; // finds the alert icon
    FrontProbe m_front;
    QTemporaryDir m_scratch;
    QString m_shots;
    QRect m_iconRect;
    QPoint m_pointer; // where the last click put the pointer
    QList<QSystemTrayIcon::ActivationReason> m_activations;
    QStringList m_cellsOfThisCheck;
    QList<QPair<QString, QString>> m_cells;
    bool m_hostStopped = false;
    bool m_themeChosen = false;
};

#endif // MATRIXDESKTOP_H
