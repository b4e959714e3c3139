// SPDX-License-Identifier: MIT
#include "cycles.h"

#include "hostedplugin.h"
#include "messenger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <qpa/qplatformnativeinterface.h>

#include <cstdio>
#include <utility>

namespace {

QStringList conferenceNames()
{
    return { QStringLiteral("Night shift"), QStringLiteral("R&D lab"),
             QStringLiteral("Release <b>planning</b>") };
}

const int stepMilliseconds = 150;
const int settledMilliseconds = 1000;
// The tray's return comes before the harness sees the host ready; this long
// after, it is not coming.
const int trayBackTimeoutMilliseconds = 10'000;
// Starting a desktop's panel again may take a while on a busy machine.
const int requestTimeoutMilliseconds = 120'000;

bool trayWindowExists(QScreen *screen)
{
    return screen &&
        QGuiApplication::platformNativeInterface()->nativeResourceForScreen("traywindow", screen);
}

} // namespace

Cycles::Cycles(Messenger *messenger, HostedPlugin *plugin,
               ondrix_sdk_0_2::PluginSystemInterface *host, QString pluginPath, int count,
               QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_plugin(plugin)
    , m_host(host)
    , m_pluginPath(std::move(pluginPath))
    , m_count(count)
{
    m_step.setSingleShot(true);
    connect(&m_step, &QTimer::timeout, this, &Cycles::runNext);
    m_trayTimeout.setSingleShot(true);
    m_trayTimeout.setInterval(trayBackTimeoutMilliseconds);
    connect(&m_trayTimeout, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the tray host started, but the tray did not come back"));
    });

    m_ctl.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_ctl, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &Cycles::requestFinished);
    connect(&m_ctl, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            requestFinished();
    });
    m_requestTimeout.setSingleShot(true);
    m_requestTimeout.setInterval(requestTimeoutMilliseconds);
    connect(&m_requestTimeout, &QTimer::timeout, this, [this] {
        m_ctl.kill();
        fail(QStringLiteral("%1 timed out").arg(m_requestName));
    });

    // The tray's return, as the plugin and Qt see it: a new owner of the
    // StatusNotifierWatcher, or a new manager of the XEmbed tray (a signal of
    // Qt's X11 plugin, declared in no header: string-based).
    auto *watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                            QDBusConnection::sessionBus(),
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &Cycles::trayBack);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        connect(QGuiApplication::platformNativeInterface(),
                SIGNAL(systemTrayWindowChanged(QScreen *)), this,
                SLOT(trayWindowChanged(QScreen *)));
        // Asked once, Qt's X11 plugin follows the tray's manager from then on.
        trayWindowExists(QGuiApplication::primaryScreen());
    }
}

void Cycles::runNext()
{
    (this->*m_next)();
}

void Cycles::start()
{
    m_sinceStart.start();
    beginCycle();
}

void Cycles::trayWindowChanged(QScreen *screen)
{
    if (trayWindowExists(screen))
        trayBack();
}

void Cycles::beginCycle()
{
    m_sinceCycle.start();
    m_moment = Moment(m_cycle % 6);
    m_windowKept = (m_cycle / 6) % 2 == 0;
    m_hostStarted = false;
    m_awaitingTray = false;
    // Turned on and off at once: unloaded before the event loop runs again,
    // the plugin's first calls to the bus and Qt's registration of the icon
    // on their way.
    if (!load())
        return;
    m_messenger->joinConference(conferenceNames().constFirst());
    postAlerts();
    unload();
    leaveAll();
    after(0, &Cycles::loadAndJoin);
}

void Cycles::loadAndJoin()
{
    // A closed window goes on a later pass of the event loop; the plugin must
    // see a new one made.
    if (m_messenger->window()) {
        after(stepMilliseconds, &Cycles::loadAndJoin);
        return;
    }
    if (!load())
        return;
    const QStringList names = conferenceNames();
    for (const QString &name : names)
        m_messenger->joinConference(name);
    after(stepMilliseconds, &Cycles::alert);
}

bool Cycles::load()
{
    if (!m_plugin->load(m_pluginPath) || !m_plugin->start(m_host, QStringLiteral("demo"))) {
        fail(m_plugin->errorString());
        return false;
    }
    m_loaded = true;
    return true;
}

void Cycles::alert()
{
    postAlerts();
    after(stepMilliseconds, &Cycles::read);
}

void Cycles::postAlerts()
{
    const QStringList names = conferenceNames();
    for (int index = 1; index < names.size(); ++index) {
        m_messenger->receiveMessage(names.at(index), QStringLiteral("Alice"),
                                    QStringLiteral("Cycle %1 here").arg(m_cycle + 1));
    }
}

void Cycles::read()
{
    m_messenger->readConference(conferenceNames().at(1));
    if (!m_windowKept)
        leaveAll();
    // Time for the tray host to read the icon and its menu.
    after(2 * stepMilliseconds, &Cycles::restartTray);
}

void Cycles::restartTray()
{
    request(QStringLiteral("stop-host"), &Cycles::trayStopped);
}

void Cycles::trayStopped()
{
    if (m_moment == Moment::TrayGone)
        unload();
    m_awaitingTray = true;
    request(QStringLiteral("start-host"), &Cycles::trayStarted);
}

void Cycles::trayBack()
{
    if (!m_awaitingTray)
        return;
    m_awaitingTray = false;
    m_trayTimeout.stop();
    switch (m_moment) {
    case Moment::TrayBack:
        unload();
        break;
    case Moment::AfterBack:
        after(0, &Cycles::unload);
        break;
    case Moment::BackLater:
        after(laterMilliseconds(), &Cycles::unload);
        break;
    default:
        endCycleWhenDone();
        break;
    }
}

void Cycles::trayStarted()
{
    m_hostStarted = true;
    switch (m_moment) {
    case Moment::HostReady:
        unload();
        break;
    case Moment::Settled:
        postAlerts();
        after(settledMilliseconds, &Cycles::unload);
        break;
    default:
        break;
    }
    if (m_awaitingTray)
        m_trayTimeout.start();
    endCycleWhenDone();
}

void Cycles::unload()
{
    if (!m_loaded)
        return;
    m_loaded = false;
    m_plugin->stop();
    if (m_plugin->isMapped()) {
        fail(QStringLiteral("%1 is still mapped after its unload").arg(m_pluginPath));
        return;
    }
    endCycleWhenDone();
}

void Cycles::endCycleWhenDone()
{
    if (m_failed || m_loaded || !m_hostStarted || m_awaitingTray)
        return;
    m_hostStarted = false;
    // Unless the host closed it before: the window goes with no plugin to
    // hear of it.
    leaveAll();
    announce(
        QStringLiteral("%1 unloaded at %2, window %3, %4 s")
            .arg(m_cycle + 1)
            .arg(momentName(), m_windowKept ? QStringLiteral("kept") : QStringLiteral("closed"))
            .arg(double(m_sinceCycle.elapsed()) / 1000, 0, 'f', 1));
    if (++m_cycle < m_count) {
        after(0, &Cycles::beginCycle);
        return;
    }
    announce(QStringLiteral("done %1 in %2 s")
                 .arg(m_count)
                 .arg(double(m_sinceStart.elapsed()) / 1000, 0, 'f', 0));
    QCoreApplication::exit(0);
}

void Cycles::leaveAll()
{
    const QStringList names = m_messenger->conferences();
    for (const QString &name : names)
        m_messenger->leaveConference(name);
}

void Cycles::request(const QString &name, void (Cycles::*then)())
{
    m_requestName = name;
    m_afterRequest = then;
    m_requestTimeout.start();
    m_ctl.start(qEnvironmentVariable("RAVLEN_DESKTOP_CTL"), { name });
}

void Cycles::requestFinished()
{
    m_requestTimeout.stop();
    if (m_ctl.error() == QProcess::FailedToStart) {
        fail(QStringLiteral("%1: %2").arg(m_requestName, m_ctl.errorString()));
        return;
    }
    if (m_ctl.exitStatus() != QProcess::NormalExit || m_ctl.exitCode() != 0) {
        fail(QStringLiteral("%1 failed (exit status %2)").arg(m_requestName).arg(m_ctl.exitCode()));
        return;
    }
    (this->*m_afterRequest)();
}

void Cycles::after(int milliseconds, void (Cycles::*step)())
{
    m_next = step;
    m_step.start(milliseconds);
}

int Cycles::laterMilliseconds() const
{
    // Odd, from 1 to 39: 2 more each time this moment comes round.
    return 1 + (m_cycle * 7) % 40;
}

void Cycles::fail(const QString &reason)
{
    m_failed = true;
    m_step.stop();
    announce(QStringLiteral("failed in cycle %1: %2").arg(m_cycle + 1).arg(reason));
    QCoreApplication::exit(1);
}

QString Cycles::momentName() const
{
    switch (m_moment) {
    case Moment::TrayGone:
        return QStringLiteral("tray-gone");
    case Moment::TrayBack:
        return QStringLiteral("tray-back");
    case Moment::AfterBack:
        return QStringLiteral("after-back");
    case Moment::BackLater:
        return QStringLiteral("back+%1ms").arg(laterMilliseconds());
    case Moment::HostReady:
        return QStringLiteral("host-ready");
    case Moment::Settled:
        break;
    }
    return QStringLiteral("settled");
}

void Cycles::announce(const QString &line)
{
    std::printf("cycles: %s\n", qPrintable(line));
    std::fflush(stdout);
}
