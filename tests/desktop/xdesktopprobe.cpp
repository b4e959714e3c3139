// SPDX-License-Identifier: MIT
#include "xdesktopprobe.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Answers questions about windows and simulates user input by running command line tools
// (xwininfo, xprop, import, xdotool, wmctrl) and parsing what they print. Calls go through runRaw,
// directly or by way of run, which decodes the output to text. Queries read a failed tool's
// missing output as false, 0 or an empty result; actions return whether the tool succeeded. The
// text of the latest failure is shared state, read through lastError. Each query is a fresh
// snapshot, so callers poll for changes.
const int toolTimeoutMilliseconds = 10000;

QString &lastErrorText()
{
    // One text for the whole process: a failure overwrites it and a success leaves it alone, so it
    // means something only right after a failed call.
    static QString text;
    return text;
}

QString hexId(XDesktopProbe::WindowId window)
{
    // Base 16 with the prefix the tools accept: 6291473 becomes 0x600011.
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

} // namespace

QList<XDesktopProbe::WindowId> XDesktopProbe::trayIconsOf(qint64 pid)
{
    // In the tree, an embedded icon is a window with a WM_CLASS below an
    // ancestor of another WM_CLASS (the tray's panel); a top-level's ancestors
    // are the root and the window manager's frames, which have none. Lines:
    //   "     0x600011 "name": ("res" "class")  22x22+0+0  +1001+1".
    static const QRegularExpression line(
        QStringLiteral("^(\\s+)(0x[0-9a-fA-F]+) .*?: \\((.*?)\\)  "));
    struct Ancestor
    {
        int indent;
        QString wmClass;
    };
    // The path from the root to the current line, outermost first. Indents grow strictly along it.
    QList<Ancestor> ancestors;
    QList<WindowId> icons;
    const QStringList lines =
        run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") })
            .split(QLatin1Char('\n'));
    for (const QString &text : lines) {
        const auto match = line.match(text);
        if (!match.hasMatch())
            continue;
        const int indent = int(match.capturedLength(1));
        const QString wmClass = match.captured(3);
        // Windows at the same or a deeper indent are siblings or finished subtrees, not ancestors.
        // With 5 and 8 on the path, a line at 8 drops the 8, and a line at 5 drops both.
        while (!ancestors.isEmpty() && ancestors.last().indent >= indent)
            ancestors.removeLast();
        const bool embedded = !wmClass.isEmpty() &&
            std::any_of(ancestors.begin(), ancestors.end(), [&](const auto &a) {
                return !a.wmClass.isEmpty() && a.wmClass != wmClass;
            });
        // Added even when not embedded, since a panel or frame must be on the path when its
        // children's lines come.
        ancestors.append({ indent, wmClass });
        if (!embedded)
            continue;
        const WindowId window = match.captured(2).toUInt(nullptr, 16);
        // Asked last because it starts another process for each window.
        if (pidOf(window) == pid)
            icons.append(window);
    }
    return icons;
}

bool XDesktopProbe::isViewable(WindowId window)
{
    // Viewable means mapped with all ancestors mapped too. A window that is gone yields no such
    // line and so counts as not viewable.
    return run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), hexId(window) })
        .contains(QLatin1String("Map State: IsViewable"));
}

bool XDesktopProbe::isIconic(WindowId window)
{
    // A window without WM_STATE, such as one the window manager doesn't manage, counts as not
    // iconic.
    return run(QStringLiteral("xprop"),
               { QStringLiteral("-id"), hexId(window), QStringLiteral("WM_STATE") })
        .contains(QLatin1String("window state: Iconic"));
}

QRect XDesktopProbe::geometry(WindowId window)
{
    bool ok = false;
    const QString info =
        run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), hexId(window) }, &ok);
    if (!ok)
        return {};
    // Reads one number after its label: "Width: 22" gives 22. The match is case sensitive, so
    // "Border width" is not taken for "Width". A missing label gives 0.
    const auto field = [&info](const char *name) {
        const QRegularExpression line(
            QStringLiteral("%1:\\s+(-?\\d+)")
                .arg(QRegularExpression::escape(QString::fromLatin1(name))));
        return line.match(info).captured(1).toInt();
    };
    // Relative to the root window and in device pixels, the same coordinates click takes.
    return { field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
             field("Height") };
}

QImage XDesktopProbe::capture(WindowId window)
{
    bool ok = false;
    // Window 0 stands for the whole screen. The PNG comes over standard output, hence runRaw:
    // decoding it as text would corrupt it.
    const QByteArray png =
        runRaw(QStringLiteral("import"),
               { QStringLiteral("-silent"), QStringLiteral("-window"),
                 window ? hexId(window) : QStringLiteral("root"), QStringLiteral("png:-") },
               &ok);
    return ok ? QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
}

QList<XDesktopProbe::WindowId> XDesktopProbe::viewableTopLevels()
{
    // Removing in place keeps the bottom to top order.
    QList<WindowId> windows = serverStacking();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](WindowId window) { return !isViewable(window); }),
                  windows.end());
    return windows;
}

QList<XDesktopProbe::WindowId> XDesktopProbe::serverStacking()
{
    // xwininfo lists the children from the top down.
    QList<WindowId> windows;
    const QString tree =
        run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") });
    static const QRegularExpression childLine(QStringLiteral("^\\s+(0x[0-9a-fA-F]+) "),
                                              QRegularExpression::MultilineOption);
    // Prepending turns the listing around, so the result runs from bottom to top, as stacking()
    // does: a higher index is nearer the front.
    auto match = childLine.globalMatch(tree);
    while (match.hasNext())
        windows.prepend(match.next().captured(1).toUInt(nullptr, 16));
    return windows;
}

namespace {

// The window ids of a root window property ("... = 0x1, 0x2" or "# 0x1, 0x2").
QList<XDesktopProbe::WindowId> windowIds(const QString &text)
{
    QList<XDesktopProbe::WindowId> ids;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    // Without a "#", indexOf gives -1 and the search starts at 0, the whole text. With one, only
    // what follows it is searched.
    auto match = id.globalMatch(text.mid(text.indexOf(QLatin1Char('#')) + 1));
    while (match.hasNext())
        ids.append(match.next().captured(0).toUInt(nullptr, 16));
    return ids;
}

} // namespace

XDesktopProbe::WindowId XDesktopProbe::activeWindow()
{
    const QList<WindowId> ids =
        windowIds(run(QStringLiteral("xprop"),
                      { QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW") }));
    return ids.isEmpty() ? 0 : ids.first();
}

QList<XDesktopProbe::WindowId> XDesktopProbe::stacking()
{
    return windowIds(run(QStringLiteral("xprop"),
                         { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") }));
}

QList<XDesktopProbe::WindowId> XDesktopProbe::clientsOf(qint64 pid)
{
    QList<WindowId> windows;
    const QList<WindowId> clients = windowIds(run(
        QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST") }));
    for (const WindowId window : clients) {
        if (pidOf(window) == pid)
            windows.append(window);
    }
    return windows;
}

bool XDesktopProbe::click(const QPoint &position, int button, int count)
{
    bool ok = false;
    // Move and clicks go in one xdotool call. Success means the tool ran, not that a window has
    // handled the clicks.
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
    // With -i the argument is a window id, not a title. The close is only a request: the
    // application may hide the window or keep it.
    run(QStringLiteral("wmctrl"), { QStringLiteral("-i"), QStringLiteral("-c"), hexId(window) },
        &ok);
    return ok;
}

QString XDesktopProbe::lastError()
{
    return lastErrorText();
}

qint64 XDesktopProbe::pidOf(WindowId window)
{
    const QString text =
        run(QStringLiteral("xprop"),
            { QStringLiteral("-id"), hexId(window), QStringLiteral("_NET_WM_PID") });
    static const QRegularExpression value(QStringLiteral("= (\\d+)"));
    const auto match = value.match(text);
    // "_NET_WM_PID(CARDINAL) = 1234" gives 1234. A window without the property gives 0, which
    // matches no real process.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

QString XDesktopProbe::run(const QString &program, const QStringList &arguments, bool *ok)
{
    return QString::fromLocal8Bit(runRaw(program, arguments, ok));
}

QByteArray XDesktopProbe::runRaw(const QString &program, const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(program, arguments);
    // Blocks without running the event loop, so this process's own windows handle no events until
    // the tool ends.
    const bool finished = process.waitForFinished(toolTimeoutMilliseconds);
    const bool succeeded =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!succeeded) {
        if (!finished)
            process.kill();
        lastErrorText() =
            QStringLiteral("%1 %2: %3")
                .arg(program, arguments.join(QLatin1Char(' ')),
                     finished ? QString::fromLocal8Bit(process.readAllStandardError()).trimmed()
                              : QStringLiteral("timed out"));
    }
    // Output is returned even after a failure, so callers that must tell the two apart pass ok.
    if (ok)
        *ok = succeeded;
    // waitForFinished after kill reaps the tool: nothing is left running.
    if (!finished)
        process.waitForFinished(1000);
    return process.readAllStandardOutput();
}
