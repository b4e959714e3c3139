// SPDX-License-Identifier: MIT
#ifndef CYCLES_H
#define CYCLES_H

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

class HostedPlugin;
class Messenger;
class QScreen;

namespace ondrix_sdk_0_2 {
class PluginSystemInterface;
}

// The host's plugin manager at work, over and over, on the desktop harness
// (tests/desktop/desktop.sh), whose control program (RAVLEN_DESKTOP_CTL)
// restarts the tray host. Each cycle loads and starts the plugin, opens the
// conference window with three conferences, alerts two of them and reads
// one, restarts the tray host, and unloads the plugin as a host does
// (release, delete, unmap). It starts with the plugin turned on and off at
// once: loaded, started, a conference joined and alerted, and unloaded in
// one pass of the event loop. The unload of the cycle proper falls at
// another moment of the restart from one cycle to the next, in turn:
//
//   tray-gone    the host has stopped
//   tray-back    the tray is back (the StatusNotifierWatcher has a new owner,
//                or the XEmbed tray a new manager), in the demo's own handler
//   after-back   the next pass of the event loop, the plugin's and Qt's own
//                answers to the return (their D-Bus calls) on their way
//   back+<ms>    a few milliseconds later, a different few each cycle
//   host-ready   the harness has seen the host ready
//   settled      a second later, after another alert
//
// and six cycles in every twelve with the window closed before the restart
// (the icon hidden) rather than kept through the unload. One line a cycle on
// stdout, then one at the end:
//
//   cycles: <n> unloaded at <moment>, window <kept|closed>, <seconds> s
//   cycles: done <count> in <seconds> s
//
// and the application exits with 0. On a failure it says "cycles: failed
// ..." and exits with 1: the plugin does not load or start, stays mapped
// after its unload, or the tray host does not restart.
class Cycles final : public QObject
{
    Q_OBJECT

public:
    // Points to the messenger, the plugin and the host, which outlive it.
    Cycles(Messenger *messenger, HostedPlugin *plugin, ondrix_sdk_0_2::PluginSystemInterface *host,
           QString pluginPath, int count, QObject *parent = nullptr);
    ~Cycles() override = default;

    void start();

private slots:
    void trayWindowChanged(QScreen *screen);
    void runNext();

private:
    enum class Moment { TrayGone, TrayBack, AfterBack, BackLater, HostReady, Settled };

    void beginCycle();
    void loadAndJoin();
    bool load();
    void alert();
    void postAlerts();
    void read();
    void restartTray();
    void trayStopped();
    void trayBack();
    void trayStarted();
    void unload();
    void endCycleWhenDone();
    void leaveAll();
    // The next step, `milliseconds` from now (one at a time).
    void after(int milliseconds, void (Cycles::*step)());
    // Runs a request of the harness's control program; `then` once it has
    // succeeded.
    void request(const QString &name, void (Cycles::*then)());
    void requestFinished();
    void fail(const QString &reason);
    QString momentName() const;
    // How long after the tray's return the unload comes at back+<ms>.
    int laterMilliseconds() const;
    static void announce(const QString &line);

    Q_DISABLE_COPY(Cycles)

    Messenger *m_messenger = nullptr;
    HostedPlugin *m_plugin = nullptr;
    ondrix_sdk_0_2::PluginSystemInterface *m_host = nullptr;
    QString m_pluginPath;
    int m_count = 0;

    int m_cycle = 0;
    Moment m_moment = Moment::TrayGone;
    bool m_windowKept = true;
    bool m_loaded = false;
    bool m_hostStarted = false;
    bool m_awaitingTray = false;
    bool m_failed = false;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceCycle;
    QTimer m_step;
    void (Cycles::*m_next)() = nullptr;
    QTimer m_trayTimeout;

    QProcess m_ctl;
    QString m_requestName;
    void (Cycles::*m_afterRequest)() = nullptr;
    QTimer m_requestTimeout;
};

#endif // CYCLES_H
