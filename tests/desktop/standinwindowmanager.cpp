// SPDX-License-Identifier: MIT
#include "standinwindowmanager.h"

#include <QElapsedTimer>
#include <QScopedPointer>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// xcb's replies and events are malloc'ed.
template<typename Reply>
using ReplyPointer = QScopedPointer<Reply, QScopedPointerPodDeleter>;

const int timeoutMs = 10000;

// Whether `event` is an activation request (a _NET_ACTIVE_WINDOW message), and
// if so, what it asks.
bool isRequest(const xcb_generic_event_t *event, uint32_t activeWindowAtom,
               StandInWindowManager::Request *request)
{
    // The top bit marks an event a client sent with SendEvent, as these requests are: 161 & 0x7f
    // gives 33, XCB_CLIENT_MESSAGE. Without the mask such a request would not match.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (message->type != activeWindowAtom || message->format != 32)
        return false;
    *request = { message->window, message->data.data32[0], message->data.data32[1] };
    return true;
}

} // namespace

StandInWindowManager::StandInWindowManager(Keeps keeps)
    : m_connection(xcb_connect(nullptr, nullptr))
{
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    if (!screen)
        return;
    m_root = screen->root;
    m_supportingWmCheck = atom("_NET_SUPPORTING_WM_CHECK");
    m_supported = atom("_NET_SUPPORTED");
    m_activeWindow = atom("_NET_ACTIVE_WINDOW");

    // Its own window, whose property changes tell it the server's time.
    const WindowId window = xcb_generate_id(m_connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // The requests go to the root for its substructure: heard without
    // redirecting anything, so maps and restacks stay the X server's.
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootMask);
    setWindowProperty(window, m_supportingWmCheck, window);
    setWindowProperty(m_root, m_supportingWmCheck, window);
    const uint32_t supported = keeps == Keeps::ActiveWindow ? m_activeWindow : m_supportingWmCheck;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_supported, XCB_ATOM_ATOM, 32,
                        1, &supported);
    roundTrip();
    m_window = window;
}

StandInWindowManager::~StandInWindowManager()
{
    if (m_window || m_quit) {
        deleteRootProperties();
        if (m_window)
            xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    xcb_disconnect(m_connection);
}

void StandInWindowManager::quitLeavingProperties()
{
    if (!m_window)
        return;
    // The X server destroys a client's windows when its connection closes;
    // what it set on the root stays. A new connection clears that up at the
    // end.
    xcb_disconnect(m_connection);
    m_connection = xcb_connect(nullptr, nullptr);
    m_window = 0;
    m_quit = true;
}

void StandInWindowManager::deleteRootProperties()
{
    for (const uint32_t property : { m_activeWindow, m_supported, m_supportingWmCheck })
        xcb_delete_property(m_connection, m_root, property);
}

void StandInWindowManager::setActiveWindow(WindowId window)
{
    setWindowProperty(m_root, m_activeWindow, window);
    roundTrip();
}

void StandInWindowManager::giveFocus(WindowId window)
{
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    roundTrip();
}

// Done once the server has answered, for every client.
void StandInWindowManager::roundTrip()
{
    const ReplyPointer<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

quint32 StandInWindowManager::serverTime()
{
    if (!m_window)
        return 0;
    // A change of a property of its own: the notification carries the time.
    const uint32_t dummy = atom("_RAVLEN_STAND_IN_TIME");
    // Appending no elements changes no data, yet the server still reports it with a
    // PropertyNotify, which the window selected when it was created.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, dummy, XCB_ATOM_INTEGER, 32,
                        0, nullptr);
    xcb_flush(m_connection);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const ReplyPointer<xcb_generic_event_t> event(xcb_wait_for_event(m_connection));
        if (!event)
            return 0;
        Request request;
        // This loop takes events off the same queue that requests() reads, so a request has to be
        // kept here or it is lost.
        if (isRequest(event.data(), m_activeWindow, &request)) {
            m_requests.append(request); // came meanwhile
        } else if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event.data());
            // The atom matters: the constructor's change of _NET_SUPPORTING_WM_CHECK on this same
            // window may still be queued ahead, and its older time must not be returned.
            if (notify->window == m_window && notify->atom == dummy)
                return notify->time;
        }
    }
    return 0;
}

QList<StandInWindowManager::Request> StandInWindowManager::requests()
{
    if (!m_window)
        return m_requests;
    for (;;) {
        // Polling does not wait, so a request still on its way shows up in a later call.
        // m_requests is not emptied: each result holds the earlier requests too.
        const ReplyPointer<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        Request request;
        if (isRequest(event.data(), m_activeWindow, &request))
            m_requests.append(request);
    }
    return m_requests;
}

uint32_t StandInWindowManager::atom(const char *name)
{
    // The 0 turns only_if_exists off, so a name new to the server gets an atom as well.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name);
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, cookie, nullptr));
    return reply ? reply->atom : 0;
}

void StandInWindowManager::setWindowProperty(WindowId window, uint32_t property, WindowId value)
{
    // This only queues the change; the callers flush.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_WINDOW, 32,
                        1, &value);
}
