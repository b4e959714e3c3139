// SPDX-License-Identifier: MIT
#include "benchdesktop.h"

#include "benchtrayhost.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <functional>

namespace {

// Brings up a tray desktop made of two helper processes and talks to one of them over the session
// bus. start() has to succeed first: it launches the watcher, then the tray host, and polls the
// bus until both can be used. After that, itemRead() and sync() go through call(), which keeps
// this process's event loop turning while it waits. Failures to start leave their text in m_error;
// failed calls show in the type of the reply.
const int callTimeoutMs = 600000;

QString trayHostService()
{
    return QStringLiteral("org.ravlen.BenchTrayHost");
}

QString watcherService()
{
    return QStringLiteral("org.kde.StatusNotifierWatcher");
}

// A failed read gives an invalid QVariant, whose toBool() is false, so start() takes it as "not
// yet" and asks again.
QVariant watcherProperty(const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService(), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherService() << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// For the processes to come up; before any tray exists, so nothing here is
// measured.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping. No event loop runs here.
    while (!condition()) {
        if (clock.elapsed() > 60000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

BenchDesktop::~BenchDesktop()
{
    // The tray host goes first, the reverse of the order start() uses.
    for (QProcess *process : { &m_trayHost, &m_watcher }) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished();
        }
    }
}

bool BenchDesktop::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_error = QStringLiteral("no session bus");
        return false;
    }
    const auto started = [this](QProcess &process, const QString &program,
                                const std::function<bool()> &up) {
        process.start(program, QStringList());
        if (!process.waitForStarted()) {
            m_error = program + QStringLiteral(": ") + process.errorString();
            return false;
        }
        // waitForStarted() just tells that the program runs; `up` tells that it can be used on the
        // bus.
        if (!waitFor(up)) {
            m_error = program + QStringLiteral(": did not come up");
            return false;
        }
        return true;
    };
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_trayHost.setProcessChannelMode(QProcess::ForwardedChannels);
    // The && keeps the tray host from being launched unless the watcher owns its name. If the tray
    // host then fails, the watcher runs on until the destructor.
    return started(m_watcher, QStringLiteral(RAVLEN_SNWATCHER_PATH),
                   [&bus] { return bus.interface()->isServiceRegistered(watcherService()); }) &&
        started(m_trayHost, QStringLiteral(RAVLEN_BENCH_SNIHOST_PATH), [&bus] {
               return bus.interface()->isServiceRegistered(trayHostService()) &&
                   watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
           });
}

QDBusMessage BenchDesktop::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        trayHostService(), BenchTrayHost::objectPath(), BenchTrayHost::interfaceName(), method);
    call.setArguments(arguments);
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, callTimeoutMs));
    // An error or the timeout finishes the watcher too, with an error message as its reply, so the
    // loop ends in those cases as well.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return watcher.reply();
}

QString BenchDesktop::itemRead(const QString &previous)
{
    // The pid goes as qlonglong, the type the ItemRead() slot takes.
    const QDBusMessage reply = call(QStringLiteral("ItemRead"),
                                    { qlonglong(QCoreApplication::applicationPid()), previous });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

bool BenchDesktop::sync()
{
    // Sync() returns no value, so the type of the reply is the whole answer.
    return call(QStringLiteral("Sync")).type() == QDBusMessage::ReplyMessage;
}
