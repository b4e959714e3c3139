// SPDX-License-Identifier: MIT
#include "rvwaylandactivation.h"

#include "rvtokenadaptor.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

#include <algorithm>
#include <cstring>

namespace {

const char *const tokenVariable = "XDG_ACTIVATION_TOKEN";

// How long after the gesture a window shown for it may still be activated
// when it is mapped: a compositor maps it within a few frames.
const qint64 pendingMs = 2000;

// Qt's and KDE's items both name their bus connection
// "org.kde.StatusNotifierItem-<pid>-<n>", n counting the items the process
// has made, and export their menu at /MenuBar on it.
const int connectionNumberLimit = 1 << 16;

// Whether the menu KDE's item exports (`exported`, the object at /MenuBar,
// whose parent chain leads to the QMenu it mirrors) is `menu`'s: its actions
// belong to the platform's menu items made for `menu`'s actions, each of
// which carries its action's address as its tag (one is enough).
bool mirrors(const QObject *exported, const QMenu *menu)
{
    const QMenu *mirror = nullptr;
    for (const QObject *object = exported; object && !mirror; object = object->parent())
        mirror = qobject_cast<const QMenu *>(object);
    if (!mirror)
        return false;
    const QList<QAction *> ours = menu->actions();
    const QList<QAction *> theirs = mirror->actions();
    return std::any_of(theirs.cbegin(), theirs.cend(), [&ours](const QAction *action) {
        const auto *item = qobject_cast<const QPlatformMenuItem *>(action->parent());
        return item && std::any_of(ours.cbegin(), ours.cend(), [item](const QAction *own) {
                   return item->tag() == reinterpret_cast<quintptr>(own);
               });
    });
}

// The object registered at /StatusNotifierItem by the item that serves
// `menu`: Qt's exports the platform menu itself, KDE's a mirror of the menu.
QObject *itemServing(QMenu *menu)
{
    const QObject *platformMenu = menu->platformMenu();
    if (!platformMenu)
        return nullptr;
    const bool qtExport = platformMenu->inherits("QDBusPlatformMenu");
    const qint64 pid = QCoreApplication::applicationPid();
    for (int number = 1; number <= connectionNumberLimit; ++number) {
        const QDBusConnection connection(
            QString::fromLatin1("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(number));
        if (!connection.isConnected())
            continue;
        QObject *exported = connection.objectRegisteredAt(QString::fromLatin1("/MenuBar"));
        if (exported && (qtExport ? exported == platformMenu : mirrors(exported, menu)))
            return connection.objectRegisteredAt(QString::fromLatin1("/StatusNotifierItem"));
    }
    return nullptr;
}

void registryGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                    uint32_t /*version*/)
{
    auto *activation = static_cast<xdg_activation_v1 **>(data);
    if (!*activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        *activation = static_cast<xdg_activation_v1 *>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void registryGlobalRemove(void * /*data*/, wl_registry * /*registry*/, uint32_t /*name*/) { }

const wl_registry_listener registryListener = { registryGlobal, registryGlobalRemove };

// Asks the compositor to activate `surface` with `token`, on a queue of our
// own (Qt's events stay on Qt's queue). Nothing outlives the call: the
// registry's listener is called only in this call's roundtrip.
bool activateSurface(wl_display *display, wl_surface *surface, const QByteArray &token)
{
    wl_event_queue *queue = wl_display_create_queue(display);
    if (!queue)
        return false;
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (!wrapper) {
        wl_event_queue_destroy(queue);
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    xdg_activation_v1 *activation = nullptr;
    wl_registry_add_listener(registry, &registryListener, &activation);
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    if (activation) {
        xdg_activation_v1_activate(activation, token.constData(), surface);
        xdg_activation_v1_destroy(activation);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_display_flush(display);
    wl_event_queue_destroy(queue);
    return answered && activation;
}

} // namespace

rvwaylandactivation::rvwaylandactivation(QObject *parent)
    : QObject(parent)
{
#if QT_VERSION_MAJOR == 5
    m_ownTokens = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
#endif
}

rvwaylandactivation::~rvwaylandactivation()
{
    dropPending();
}

void rvwaylandactivation::watchItem(QMenu *menu)
{
    if (!m_ownTokens || !menu || m_item)
        return;
    QObject *item = itemServing(menu);
    if (rvtokenadaptor::install(item, this))
        m_item = item;
}

bool rvwaylandactivation::activate(QWindow *window)
{
    if (!m_ownTokens || !window || m_token.isEmpty())
        return false;
    dropPending();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display =
        static_cast<wl_display *>(native->nativeResourceForIntegration(QByteArray("wl_display")));
    auto *surface =
        static_cast<wl_surface *>(native->nativeResourceForWindow(QByteArray("surface"), window));
    if (!display || !surface)
        return false;
    activateSurface(display, surface, m_token.toUtf8());
    if (window->isExposed()) {
        m_token.clear();
        return true;
    }
    // Not exposed: covered (Qt 5.15 takes a window the compositor sends no
    // frames to for one not shown: mutter's covered windows), or shown a
    // moment ago, which a compositor activates only once it has mapped it:
    // asked again when it is, soon after the gesture.
    m_pending = window;
    m_pendingSince.start();
    window->installEventFilter(this);
    return true;
}

void rvwaylandactivation::forget()
{
    dropPending();
    m_token.clear();
    qunsetenv(tokenVariable);
}

void rvwaylandactivation::takeToken(const QString &token)
{
    m_token = token;
}

bool rvwaylandactivation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_pending)
        return false;
    if (event->type() == QEvent::Expose && m_pending->isExposed()) {
        QWindow *window = m_pending;
        const bool soon = m_pendingSince.elapsed() < pendingMs;
        dropPending();
        // Later, it is the messenger's doing, or another program's.
        if (soon)
            activate(window);
        m_token.clear();
    } else if (event->type() == QEvent::Hide) {
        forget();
    }
    return false;
}

void rvwaylandactivation::dropPending()
{
    if (m_pending)
        m_pending->removeEventFilter(this);
    m_pending = nullptr;
}
