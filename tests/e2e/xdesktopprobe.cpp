/*
 * Runs X command-line tools one at a time and turns their output into window lists, flags,
 * geometry and images, or sends clicks, keys and window requests through them. Calls that start a
 * tool go through run, which decodes the bytes of runRaw, except capture, which needs those bytes
 * untouched. runRaw blocks until the tool ends or the timeout passes, and on failure it stores a
 * message in one process-wide string that lastError returns. A success does not clear that string,
 * so read it right after a call that failed.
 */
#include "xdesktopprobe.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const int toolTimeoutMilliseconds = 10000;

QString &lastErrorText()
{
    static QString text;
    return text;
}

// Writes an id in the hexadecimal form the X tools print and accept: 6291473 becomes 0x600011.
QString hexId(XDesktopProbe::WindowId window)
{
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

} // namespace

QStringList XDesktopProbe::missingTools()
{
    QStringList missing;
    const QStringList tools = { QStringLiteral("xwininfo"), QStringLiteral("xprop"),
                                QStringLiteral("xdotool"), QStringLiteral("import"),
                                QStringLiteral("wmctrl") };
    for (const QString &tool : tools) {
        // Looks the tool up in PATH without running it, so an empty result means that the tools
        // exist, not that they can reach a display.
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing.append(tool);
    }
    return missing;
}

XDesktopProbe::WindowId XDesktopProbe::trayWindow()
{
    bool ok = false;
    // Base 0 accepts both 0x-prefixed hexadecimal and decimal. An unset variable gives an empty
    // string, which does not parse, so the result is 0 and trayIconsOf returns an empty list.
    const WindowId window = qEnvironmentVariable("XDESKTOP_TRAY").toUInt(&ok, 0);
    return ok ? window : 0;
}

QList<XDesktopProbe::WindowId> XDesktopProbe::trayIconsOf(qint64 pid)
{
    QList<WindowId> icons;
    const WindowId tray = trayWindow();
    if (tray == 0)
        return icons;
    const QString tree = run(QStringLiteral("xwininfo"),
                             { QStringLiteral("-tree"), QStringLiteral("-id"), hexId(tray) });
    // Child lines of the tree: "     0x600011 "name": ("res" "class")  22x22+0+0  +1001+1".
    static const QRegularExpression childLine(QStringLiteral("^\\s+(0x[0-9a-fA-F]+) "),
                                              QRegularExpression::MultilineOption);
    // The pattern wants white space and then an id at the start of a line, which passes over the
    // header lines, where words come before the id.
    auto match = childLine.globalMatch(tree);
    while (match.hasNext()) {
        const WindowId window = match.next().captured(1).toUInt(nullptr, 16);
        const QString pidText =
            run(QStringLiteral("xprop"),
                { QStringLiteral("-id"), hexId(window), QStringLiteral("_NET_WM_PID") });
        // A window with the property prints like "_NET_WM_PID(CARDINAL) = 4711", giving 4711.
        // Without the property there is no equals sign, and the window is skipped.
        static const QRegularExpression pidValue(QStringLiteral("= (\\d+)"));
        const auto pidMatch = pidValue.match(pidText);
        if (pidMatch.hasMatch() && pidMatch.captured(1).toLongLong() == pid)
            icons.append(window);
    }
    return icons;
}

// X calls a window viewable when it and its ancestors are mapped, so a mapped icon inside an
// unmapped tray gives false. A failed run prints no map state and gives false too.
bool XDesktopProbe::isViewable(WindowId window)
{
    return run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), hexId(window) })
        .contains(QLatin1String("Map State: IsViewable"));
}

bool XDesktopProbe::isIconic(WindowId window)
{
    return run(QStringLiteral("xprop"),
               { QStringLiteral("-id"), hexId(window), QStringLiteral("WM_STATE") })
        .contains(QLatin1String("window state: Iconic"));
}

XDesktopProbe::WindowId XDesktopProbe::activeWindow()
{
    const QString text = run(QStringLiteral("xprop"),
                             { QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW") });
    static const QRegularExpression id(QStringLiteral("# (0x[0-9a-fA-F]+)"));
    // Without a match captured(1) is empty and converts to 0, so 0 stands for no active window as
    // well as for a failed run.
    return id.match(text).captured(1).toUInt(nullptr, 16);
}

QList<XDesktopProbe::WindowId> XDesktopProbe::stackingOrder()
{
    const QString text =
        run(QStringLiteral("xprop"),
            { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    QList<WindowId> windows;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    auto match = id.globalMatch(text);
    while (match.hasNext())
        windows.append(match.next().captured(0).toUInt(nullptr, 16));
    return windows;
}

QRect XDesktopProbe::geometry(WindowId window)
{
    bool ok = false;
    const QString info =
        run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), hexId(window) }, &ok);
    if (!ok)
        return {};
    // Reads one number after its label in the xwininfo text. The sign is optional because a window
    // may start left of or above the screen; a label that is not found gives 0.
    const auto field = [&info](const char *name) {
        const QRegularExpression line(
            QStringLiteral("%1:\\s+(-?\\d+)")
                .arg(QRegularExpression::escape(QString::fromLatin1(name))));
        return line.match(info).captured(1).toInt();
    };
    return { field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
             field("Height") };
}

QImage XDesktopProbe::capture(WindowId window)
{
    bool ok = false;
    const QByteArray png = runRaw(QStringLiteral("import"),
                                  { QStringLiteral("-silent"), QStringLiteral("-window"),
                                    hexId(window), QStringLiteral("png:-") },
                                  &ok);
    // RGB32 gives callers one pixel layout whatever depth the PNG has. Bytes that do not decode
    // give a null image, just as a failed run does.
    return ok ? QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
}

bool XDesktopProbe::click(const QPoint &position, int button, int count)
{
    bool ok = false;
    // One xdotool process moves and clicks, so the clicks follow the move directly. With count 2
    // the two clicks are 120 milliseconds apart.
    run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(position.x()), QString::number(position.y()),
          QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count),
          QStringLiteral("--delay"), QStringLiteral("120"), QString::number(button) },
        &ok);
    return ok;
}

bool XDesktopProbe::pressKey(const QString &key)
{
    bool ok = false;
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), key }, &ok);
    return ok;
}

bool XDesktopProbe::minimize(WindowId window)
{
    bool ok = false;
    run(QStringLiteral("xdotool"), { QStringLiteral("windowminimize"), hexId(window) }, &ok);
    return ok;
}

bool XDesktopProbe::requestClose(WindowId window)
{
    bool ok = false;
    // The -i option makes wmctrl read the argument as a window id; otherwise it would look for a
    // window title.
    run(QStringLiteral("wmctrl"), { QStringLiteral("-i"), QStringLiteral("-c"), hexId(window) },
        &ok);
    return ok;
}

QString XDesktopProbe::lastError()
{
    return lastErrorText();
}

QString XDesktopProbe::run(const QString &program, const QStringList &arguments, bool *ok)
{
    return QString::fromLocal8Bit(runRaw(program, arguments, ok));
}

QByteArray XDesktopProbe::runRaw(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(toolTimeoutMilliseconds);
    const bool succeeded =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Standard error is read just for a tool that ended by itself; a tool still running after the
    // wait is killed first. Standard output is returned even after a failure, so callers that need
    // certainty must check ok.
    if (!succeeded) {
        if (!finished)
            process.kill();
        lastErrorText() =
            QStringLiteral("%1 %2: %3")
                .arg(program, arguments.join(QLatin1Char(' ')),
                     finished ? QString::fromLocal8Bit(process.readAllStandardError()).trimmed()
                              : QStringLiteral("timed out"));
    }
    if (ok)
        *ok = succeeded;
    // waitForFinished after kill reaps the tool: nothing is left running.
    if (!finished)
        process.waitForFinished(1000);
    return process.readAllStandardOutput();
}
