// SPDX-License-Identifier: MIT
#include "rvwindowmanager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScopedPointer>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// xcb's replies are malloc'ed.
template<typename Reply>
using ReplyPointer = QScopedPointer<Reply, QScopedPointerPodDeleter>;

// EWMH's source indication for a request a pager or taskbar makes because
// the user asked for it there (1 is an application acting on its own).
const quint32 sourcePager = 2;

QPlatformNativeInterface *nativeInterface()
{
    return QGuiApplication::platformNativeInterface();
}

QScreen *screenOf(const QWindow *window)
{
    QScreen *screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Qt's answers about a screen are pointer-sized integers.
quint32 screenValue(const char *resource, QScreen *screen)
{
    QPlatformNativeInterface *native = nativeInterface();
    if (!native || !screen)
        return 0;
    return quint32(
        reinterpret_cast<quintptr>(native->nativeResourceForScreen(QByteArray(resource), screen)));
}

xcb_window_t rootOf(const QWindow *window)
{
    return screenValue("rootwindow", screenOf(window));
}

xcb_get_property_cookie_t askProperty(xcb_connection_t *connection, xcb_window_t window,
                                      xcb_atom_t property, xcb_atom_t type, quint32 length = 1)
{
    return xcb_get_property(connection, 0, window, property, type, 0, length);
}

// The 32-bit values of `type` in the reply to `cookie`; none when the
// property is missing or of another type.
QList<quint32> values(xcb_connection_t *connection, xcb_get_property_cookie_t cookie,
                      xcb_atom_t type)
{
    QList<quint32> list;
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type != type || reply->format != 32)
        return list;
    const int count = xcb_get_property_value_length(reply.data()) / 4;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.data()));
    for (int index = 0; index < count; ++index)
        list.append(data[index]);
    return list;
}

} // namespace

rvwindowmanager::rvwindowmanager(QObject *parent)
    : QObject(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (QPlatformNativeInterface *native = nativeInterface()) {
        m_connection = static_cast<xcb_connection_t *>(
            native->nativeResourceForIntegration(QByteArray("connection")));
    }
}

rvwindowmanager::~rvwindowmanager()
{
    dropPending();
}

bool rvwindowmanager::keepsActiveWindow() const
{
    if (!m_connection)
        return false;
    const xcb_window_t root = rootOf(nullptr);
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK", &m_supportingWmCheckAtom);
    const xcb_atom_t supported = atom("_NET_SUPPORTED", &m_supportedAtom);
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW", &m_activeWindowAtom);
    if (!root || !check || !supported || !active)
        return false;

    // A window manager that ended leaves its root properties behind; the
    // window it named as its own goes with it (EWMH's check).
    const auto rootCheck = askProperty(m_connection, root, check, XCB_ATOM_WINDOW);
    const auto supportedList = askProperty(m_connection, root, supported, XCB_ATOM_ATOM, 4096);
    const QList<quint32> wmWindows = values(m_connection, rootCheck, XCB_ATOM_WINDOW);
    const QList<quint32> atoms = values(m_connection, supportedList, XCB_ATOM_ATOM);
    if (wmWindows.isEmpty() || !atoms.contains(active))
        return false;
    const xcb_window_t wmWindow = wmWindows.first();
    const QList<quint32> own = values(
        m_connection, askProperty(m_connection, wmWindow, check, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
    return own.value(0) == wmWindow;
}

bool rvwindowmanager::isActive(const QWindow *window) const
{
    if (!m_connection || !window || !window->handle())
        return false;
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW", &m_activeWindowAtom);
    const xcb_window_t root = rootOf(window);
    if (!active || !root)
        return false;
    const QList<quint32> ids = values(
        m_connection, askProperty(m_connection, root, active, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
    return !ids.isEmpty() && ids.first() == window->winId();
}

void rvwindowmanager::activateForUser(QWindow *window)
{
    if (!m_connection || !window)
        return;
    dropPending();
    // The X server's time now, which the user's click on the tray precedes:
    // a window manager compares it with the user's last action elsewhere
    // (mutter refuses an older one). Qt's own request carries the time of
    // the messenger's last input, which the click on the desktop's tray is
    // not.
    const quint32 now = screenValue("gettimestamp", screenOf(window));
    if (window->isExposed()) {
        sendActivation(window, now);
        return;
    }
    // On another desktop, where KWin without compositing keeps it unmapped
    // (shown or minimized): asked for at once, and the window manager
    // switches to that desktop for a pager's request (KWin, openbox, mutter),
    // as Plasma's task manager and KDE's own tray item do, rather than the
    // window being moved away from where the user keeps it. Should the window
    // manager map it where it is instead, the request below follows.
    if (onAnotherDesktop(window))
        sendActivation(window, now);
    // Shown or restored a moment ago: the window manager takes it over when
    // it maps it, and activates it after that.
    m_pending = window;
    m_pendingTime = now;
    window->installEventFilter(this);
}

bool rvwindowmanager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pending)
        return false;
    if (event->type() == QEvent::Expose && m_pending->isExposed()) {
        QWindow *window = m_pending;
        const quint32 timestamp = m_pendingTime;
        dropPending();
        sendActivation(window, timestamp);
    } else if (event->type() == QEvent::Hide) {
        // Hidden again before it was mapped: shown later, it comes up with no
        // request of the user's behind it.
        dropPending();
    }
    return false;
}

void rvwindowmanager::sendActivation(QWindow *window, quint32 timestamp)
{
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW", &m_activeWindowAtom);
    const xcb_window_t root = rootOf(window);
    if (active && root) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window->winId());
        message.type = active;
        message.data.data32[0] = sourcePager;
        message.data.data32[1] = timestamp;
        // data32[2], the requester's own active window, is an application's.
        xcb_send_event(m_connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }
    // After the request, so that the window manager sees the window active
    // when it gets the restack (mutter and KWin refuse another application's
    // and mark the window as demanding attention).
    window->raise();
}

bool rvwindowmanager::onAnotherDesktop(const QWindow *window) const
{
    const xcb_atom_t current = atom("_NET_CURRENT_DESKTOP", &m_currentDesktopAtom);
    const xcb_atom_t onDesktop = atom("_NET_WM_DESKTOP", &m_windowDesktopAtom);
    const xcb_window_t root = rootOf(window);
    if (!current || !onDesktop || !root || !window->handle())
        return false;
    const auto userCookie = askProperty(m_connection, root, current, XCB_ATOM_CARDINAL);
    const auto windowCookie =
        askProperty(m_connection, xcb_window_t(window->winId()), onDesktop, XCB_ATOM_CARDINAL);
    const QList<quint32> user = values(m_connection, userCookie, XCB_ATOM_CARDINAL);
    const QList<quint32> where = values(m_connection, windowCookie, XCB_ATOM_CARDINAL);
    // 0xFFFFFFFF: on every desktop.
    return !user.isEmpty() && !where.isEmpty() && where.first() != user.first() &&
        where.first() != 0xFFFFFFFFU;
}

void rvwindowmanager::dropPending()
{
    if (m_pending)
        m_pending->removeEventFilter(this);
    m_pending = nullptr;
}

quint32 rvwindowmanager::atom(const char *name, quint32 *cached) const
{
    if (*cached == 0) {
        // Only an atom some client has made: one no window manager uses means
        // no window manager keeps the active window.
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(m_connection, 1, quint16(std::strlen(name)), name);
        const ReplyPointer<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr));
        if (reply)
            *cached = reply->atom;
    }
    return *cached;
}
