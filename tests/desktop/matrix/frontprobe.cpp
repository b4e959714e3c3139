// SPDX-License-Identifier: MIT
#include "frontprobe.h"

#include "conferencewindow.h"
#include "desktopctl.h"
#include "matrixdesktop.h"
#include "within.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdio>

using Probe = XDesktopProbe;

namespace {

// Runs this program as the other application of cover().
const char otherApplicationArgument[] = "--other-application";
const QString otherApplicationTitle = QStringLiteral("another application");

} // namespace

FrontProbe::FrontProbe(MatrixDesktop &desktop)
    : m_desktop(desktop)
{
}

FrontProbe::~FrontProbe()
{
    stopOtherApplication();
}

int FrontProbe::runOtherApplication(int argc, char *argv[])
{
    if ((argc != 3 && argc != 7) || qstrcmp(argv[1], otherApplicationArgument) != 0)
        return -1;
    QWidget other;
    other.setWindowTitle(QString::fromLocal8Bit(argv[2]));
    other.resize(640, 480);
    if (argc == 7) {
        other.setGeometry(
            QString::fromLocal8Bit(argv[3]).toInt(), QString::fromLocal8Bit(argv[4]).toInt(),
            QString::fromLocal8Bit(argv[5]).toInt(), QString::fromLocal8Bit(argv[6]).toInt());
    }
    other.show();
    return QApplication::exec();
}

void FrontProbe::cover()
{
    ConferenceWindow *window = m_desktop.window();
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop.windowShown(), uiTimeout);
    if (!MatrixDesktop::onX11() && !m_desktop.host().tellsFocus) {
        // A compositor that cannot be asked who has the focus: a window of the
        // test's own, whose focus Qt reports.
        if (!m_cover) {
            m_cover = std::make_unique<QWidget>();
            m_cover->setWindowTitle(otherApplicationTitle);
            m_cover->setGeometry(window->geometry().adjusted(-40, -40, 40, 40));
        }
        bringToFront(m_cover.get());
        QVERIFY(!inFront(window));
        return;
    }
    // Another program's window (this one again, see main()), as on a user's
    // desktop: a window manager lets an application hand the focus from one
    // of its windows to another (mutter, KWin), and a Wayland compositor
    // grants an activation to the client that has the focus.
    if (!MatrixDesktop::onX11())
        stopOtherApplication(); // the compositor focuses a new window
    if (!m_otherApplication) {
        QStringList arguments = { QLatin1String(otherApplicationArgument), otherApplicationTitle };
        if (MatrixDesktop::onX11()) {
            // Over the conference window, with a margin to click (a Wayland
            // compositor places it itself: sway tiles it beside the window).
            const QRect over = window->frameGeometry().adjusted(-40, -40, 40, 40);
            for (const int value : { over.x(), over.y(), over.width(), over.height() })
                arguments.append(QString::number(value));
        }
        m_otherApplication = std::make_unique<QProcess>();
        m_otherApplication->setProcessChannelMode(QProcess::ForwardedChannels);
        m_otherApplication->start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY2(m_otherApplication->waitForStarted(),
                 qPrintable(m_otherApplication->errorString()));
    }
    if (!MatrixDesktop::onX11()) {
        DesktopCtl::Window focused;
        // By its title alone where the desktop tells no pid (GNOME Shell).
        QTRY_VERIFY2_WITH_TIMEOUT(
            DesktopCtl::focused(&focused) &&
                (focused.pid == 0 || focused.pid == m_otherApplication->processId()) &&
                focused.title == otherApplicationTitle,
            "the other application's window did not get the focus", uiTimeout);
        QVERIFY(!inFront(window));
        return;
    }
    // The user clicks the other program's window where it shows beside the
    // conference window: the window manager raises it and gives it the focus,
    // and takes the click as the user's last action.
    Probe::WindowId other = 0;
    QTRY_VERIFY2_WITH_TIMEOUT(!otherWindows().isEmpty() &&
                                  Probe::isViewable(other = otherWindows().constFirst()),
                              "the other application's window did not appear", uiTimeout);
    const QRect otherRect = Probe::geometry(other);
    const QPoint spot(otherRect.left() + 12, otherRect.center().y());
    QVERIFY2(otherRect.contains(spot) && !window->frameGeometry().contains(spot),
             qPrintable(QStringLiteral("the other application's window (%1,%2 %3x%4) leaves no "
                                       "room beside the conference window")
                            .arg(otherRect.x())
                            .arg(otherRect.y())
                            .arg(otherRect.width())
                            .arg(otherRect.height())));
    QVERIFY2(m_desktop.click(spot, 1), qPrintable(DesktopCtl::lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(Probe::activeWindow() == other && !inFront(window),
                              qPrintable(QStringLiteral("the other application's window did not "
                                                        "come over the conference window (%1)")
                                             .arg(frontDetail(window))),
                              uiTimeout);
}

void FrontProbe::stopOtherApplication()
{
    if (!m_otherApplication)
        return;
    m_otherApplication->terminate();
    if (!m_otherApplication->waitForFinished(uiTimeout))
        m_otherApplication->kill();
    m_otherApplication.reset();
}

void FrontProbe::reset()
{
    m_cover.reset();
    stopOtherApplication();
}

QList<Probe::WindowId> FrontProbe::otherWindows() const
{
    QList<Probe::WindowId> windows;
    if (m_cover && m_cover->isVisible())
        windows.append(Probe::WindowId(m_cover->winId()));
    if (m_otherApplication && MatrixDesktop::onX11())
        windows.append(Probe::clientsOf(m_otherApplication->processId()));
    return windows;
}

bool FrontProbe::inFront(const QWidget *widget) const
{
    if (!widget || !widget->isVisible() || widget->isMinimized())
        return false;
    if (!MatrixDesktop::onX11()) {
        // A Wayland client knows only what the compositor has told it: the
        // compositor's own answer where the host can give it, else Qt's.
        if (!m_desktop.host().tellsFocus)
            return widget->isActiveWindow();
        DesktopCtl::Window focused;
        return DesktopCtl::focused(&focused) && focused.title == widget->windowTitle() &&
            (focused.pid == 0 || focused.pid == QCoreApplication::applicationPid());
    }
    // The window manager's active window, and above the other program's.
    const auto id = Probe::WindowId(widget->winId());
    if (Probe::activeWindow() != id)
        return false;
    const QList<Probe::WindowId> stacking = Probe::stacking();
    const qsizetype index = stacking.indexOf(id);
    if (index < 0)
        return false;
    const QList<Probe::WindowId> others = otherWindows();
    return std::none_of(others.begin(), others.end(), [&](Probe::WindowId other) {
        return other != id && stacking.indexOf(other) > index;
    });
}

bool FrontProbe::otherStillInFront() const
{
    if (MatrixDesktop::onX11())
        return otherWindows().contains(Probe::activeWindow());
    if (m_otherApplication) {
        DesktopCtl::Window focused;
        return DesktopCtl::focused(&focused) &&
            (focused.pid == 0 || focused.pid == m_otherApplication->processId()) &&
            focused.title == otherApplicationTitle;
    }
    return m_cover && m_cover->isActiveWindow();
}

bool FrontProbe::focusTaken() const
{
    const ConferenceWindow *window = m_desktop.window();
    if (!window)
        return false;
    if (MatrixDesktop::onX11())
        return window->isActiveWindow() ||
            Probe::activeWindow() == Probe::WindowId(window->winId());
    if (!m_desktop.host().tellsFocus)
        return window->isActiveWindow();
    DesktopCtl::Window focused;
    return DesktopCtl::focused(&focused) && focused.title == window->windowTitle() &&
        (focused.pid == 0 || focused.pid == QCoreApplication::applicationPid());
}

QString FrontProbe::frontDetail(const QWidget *widget) const
{
    const QString qt = widget && widget->isActiveWindow() ? QStringLiteral("active")
                                                          : QStringLiteral("not active");
    if (MatrixDesktop::onX11()) {
        const auto id = widget ? Probe::WindowId(widget->winId()) : 0;
        const Probe::WindowId active = Probe::activeWindow();
        const QList<Probe::WindowId> others = otherWindows();
        const QString who = active == id ? QStringLiteral("this window")
            : others.contains(active)    ? QStringLiteral("the other program's")
            : active == 0                ? QStringLiteral("none")
                                         : QStringLiteral("0x%1").arg(active, 0, 16);
        const QList<Probe::WindowId> stacking = Probe::stacking();
        const bool below = std::any_of(others.begin(), others.end(), [&](Probe::WindowId other) {
            return stacking.indexOf(other) > stacking.indexOf(id);
        });
        return QStringLiteral("the window manager's active window: %1; stacked %2 the other "
                              "program's window; Qt: %3")
            .arg(who, below ? QStringLiteral("below") : QStringLiteral("above"), qt);
    }
    if (!m_desktop.host().tellsFocus)
        return QStringLiteral("Qt: %1; the host cannot ask the compositor").arg(qt);
    DesktopCtl::Window focused;
    if (!DesktopCtl::focused(&focused))
        return QStringLiteral("the desktop did not tell the focus (%1); Qt: %2")
            .arg(DesktopCtl::lastError(), qt);
    if (focused.title.isEmpty() && focused.pid == 0)
        return QStringLiteral("the desktop focuses no window; Qt: %1").arg(qt);
    return QStringLiteral("the desktop focuses \"%1\" (pid %2%3); Qt: %4")
        .arg(focused.title, QString::number(focused.pid),
             focused.pid == QCoreApplication::applicationPid() ? QStringLiteral(", this test")
                                                               : QString(),
             qt);
}

void FrontProbe::bringToFront(QWidget *widget) const
{
    widget->show();
    widget->raise();
    widget->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(inFront(widget), uiTimeout);
}

QString FrontProbe::whyCannotRaise() const
{
    if (MatrixDesktop::onX11())
        return {};
    // The tray activates with the host's token (Qt 6 itself); without one,
    // Qt 6 asks for a token of its own, tied to its last input, which the
    // compositor grants no focus, and Qt 5 for none.
    if (!m_desktop.host().handsActivationToken)
        return QStringLiteral("no activation token from the host");
    return {};
}

bool FrontProbe::toggles() const
{
    return m_desktop.host().whyNoDoubleClick.isEmpty();
}

QString FrontProbe::frontThenToggled(const QString &gesture)
{
    // Where no double click reaches the tray, coming to the front is all.
    if (!toggles())
        return {};
    if (!m_desktop.clickIcon(1, 2))
        return DesktopCtl::lastError();
    const bool hidden = within(
        uiTimeout, [this] { return !m_desktop.windowShown(); }, screenPollMs);
    m_desktop.waitPastDoubleClick();
    if (!hidden || m_desktop.windowShown()) {
        return QStringLiteral("the double click after %1 left the window shown (%2)")
            .arg(gesture, frontDetail(m_desktop.window()));
    }
    if (!m_desktop.clickIcon(1, 2))
        return DesktopCtl::lastError();
    const bool shown = within(
        uiTimeout, [this] { return m_desktop.windowShown(); }, screenPollMs);
    m_desktop.waitPastDoubleClick();
    return shown && m_desktop.windowShown()
        ? QString()
        : QStringLiteral("the double click after that left the window hidden");
}

int FrontProbe::tries()
{
    const int count = qEnvironmentVariableIntValue("RAVLEN_MATRIX_TRIES");
    return count > 0 ? count : 1;
}

void FrontProbe::tried(const QString &gesture, int attempt, int count, const QString &fault,
                       QStringList *failed) const
{
    const char *passed =
        toggles() ? "in front, then hidden and shown again by double clicks" : "in front";
    std::printf("%s, try %d of %d: %s\n", qPrintable(gesture), attempt, count,
                fault.isEmpty() ? passed : qPrintable(fault));
    if (!fault.isEmpty())
        failed->append(QStringLiteral("try %1: %2").arg(attempt).arg(fault));
}

QString FrontProbe::outcome(int count, const QStringList &failed) const
{
    QString detail = (toggles() ? QStringLiteral("%1 of %2 in front and hidden by the next double "
                                                 "click")
                                : QStringLiteral("%1 of %2 in front"))
                         .arg(count - failed.size())
                         .arg(count);
    if (!failed.isEmpty())
        detail += QStringLiteral("; ") + failed.join(QStringLiteral("; "));
    return detail;
}
