// SPDX-License-Identifier: MIT
#include "desktopctl.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// Starting a desktop shell again may take a while on a busy machine.
const int requestTimeoutMs = 120000;

// The text lives in a function-local static and is handed out by reference, so run() assigns
// through the call and lastError() reads it back. A request that succeeds leaves it alone: it
// describes the last failure, not the last request.
QString &lastErrorText()
{
    static QString text;
    return text;
}

// The last request's exit status; -1 when it did not end by itself.
int &lastStatus()
{
    static int status = -1;
    return status;
}

} // namespace

bool DesktopCtl::available()
{
    return !qEnvironmentVariableIsEmpty("RAVLEN_DESKTOP_CTL");
}

bool DesktopCtl::click(const QPoint &position, int button, int count)
{
    return run({ QStringLiteral("click"), QString::number(position.x()),
                 QString::number(position.y()), QString::number(button), QString::number(count) });
}

bool DesktopCtl::move(const QPoint &position)
{
    return run(
        { QStringLiteral("move"), QString::number(position.x()), QString::number(position.y()) });
}

bool DesktopCtl::keys(const QStringList &names)
{
    return run(QStringList { QStringLiteral("key") } + names);
}

bool DesktopCtl::screenshot(const QString &fileName)
{
    return run({ QStringLiteral("screenshot"), fileName });
}

bool DesktopCtl::stopHost()
{
    return run({ QStringLiteral("stop-host") });
}

bool DesktopCtl::startHost()
{
    return run({ QStringLiteral("start-host") });
}

bool DesktopCtl::stopTray()
{
    return run({ QStringLiteral("stop-tray") });
}

bool DesktopCtl::closeWindow(const QString &title)
{
    return run({ QStringLiteral("close"), title });
}

// An empty name leaves the argument out rather than passing an empty one, which is how the script
// is asked for the default theme.
bool DesktopCtl::setIconTheme(const QString &name)
{
    QStringList arguments { QStringLiteral("icon-theme") };
    if (!name.isEmpty())
        arguments.append(name);
    return run(arguments);
}

// The result is reset before the request is made, so a caller that reuses a Window never sees the
// previous answer, also when the request fails.
bool DesktopCtl::focused(Window *window)
{
    *window = Window();
    QByteArray output;
    if (!run({ QStringLiteral("focused") }, &output))
        return false;
    // One "KEY VALUE" line each (tests/desktop/desktop.sh).
    const QStringList lines =
        QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Only the first space separates, so a title keeps its own: "title My call" gives the key
        // "title" and the value "My call". A line without a space is a key with an empty value,
        // and an unknown key is passed over.
        const int space = int(line.indexOf(QLatin1Char(' ')));
        const QString key = space < 0 ? line : line.left(space);
        const QString value = space < 0 ? QString() : line.mid(space + 1);
        if (key == QLatin1String("pid"))
            window->pid = value.toLongLong();
        else if (key == QLatin1String("app_id"))
            window->appId = value;
        else if (key == QLatin1String("title"))
            window->title = value;
    }
    return true;
}

// Exit status 0 means yes and 1 means no. Any other status, and the -1 that run() records for a
// timeout, a crash or a failed start, becomes Unknown, so a broken request is not taken for a host
// that never called the item.
DesktopCtl::Answer DesktopCtl::hostReadItem(const QString &service)
{
    if (run({ QStringLiteral("host-read-item"), service }))
        return Answer::Yes;
    return lastStatus() == 1 ? Answer::No : Answer::Unknown;
}

DesktopCtl::Answer DesktopCtl::hostReadMenu(const QString &service)
{
    if (run({ QStringLiteral("host-read-item"), service, QStringLiteral("menu") }))
        return Answer::Yes;
    return lastStatus() == 1 ? Answer::No : Answer::Unknown;
}

QString DesktopCtl::lastError()
{
    return lastErrorText();
}

bool DesktopCtl::run(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    // With `output`, only standard error is still forwarded; standard output has to stay in the
    // process for readAllStandardOutput() below.
    process.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel
                                         : QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    // A program that cannot be started emits errorOccurred() but not finished(), so without this
    // connection the loop would run until the timeout.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(requestTimeoutMs);
    process.start(qEnvironmentVariable("RAVLEN_DESKTOP_CTL"), arguments);
    // A start that fails at once has already emitted its signal, and a quit() before exec() is
    // lost. Entering the loop then would wait the whole timeout for nothing.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        lastErrorText() = QStringLiteral("%1: timed out").arg(arguments.join(QLatin1Char(' ')));
        lastStatus() = -1;
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // UnknownError is QProcess's value for "no error so far". It has to be checked as well,
    // because a process that never started still reports a normal exit with code 0.
    lastStatus() =
        process.exitStatus() == QProcess::NormalExit && process.error() == QProcess::UnknownError
        ? process.exitCode()
        : -1;
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
        process.error() == QProcess::UnknownError;
    if (!ok) {
        lastErrorText() = QStringLiteral("%1: %2").arg(
            arguments.join(QLatin1Char(' ')),
            process.error() == QProcess::UnknownError
                ? QStringLiteral("exit status %1").arg(process.exitCode())
                : process.errorString());
    }
    return ok;
}
