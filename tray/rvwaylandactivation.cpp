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

#include <dlfcn.h>

#include <algorithm>
#include <array>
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
    // KDE's item is told by the entries it mirrors: with none yet there is
    // nothing to tell it by, and a search that finds nothing tries every
    // number (some 210M instructions). The tray asks again for its first
    // entry.
    if (!qtExport && menu->actions().isEmpty())
        return nullptr;
    const QString prefix = QString::fromLatin1("org.kde.StatusNotifierItem-%1-")
                               .arg(QCoreApplication::applicationPid());
    for (int number = 1; number <= connectionNumberLimit; ++number) {
        const QDBusConnection connection(prefix + QString::number(number));
        if (!connection.isConnected())
            continue;
        QObject *exported = connection.objectRegisteredAt(QString::fromLatin1("/MenuBar"));
        if (exported && (qtExport ? exported == platformMenu : mirrors(exported, menu)))
            return connection.objectRegisteredAt(QString::fromLatin1("/StatusNotifierItem"));
    }
    return nullptr;
}

// libwayland-client's calls, taken from the copy Qt's Wayland platform has
// loaded. Linked, the library would be loaded and bound at every load of the
// plugin, on X11 too (some 245,000 instructions, B3 in BENCHMARKS.md), for
// the few calls one activation on Qt 5's Wayland makes; and the headers'
// inline requests would call it directly, so this file calls none of them.
class WaylandClient final
{
public:
    WaylandClient()
        : m_library(dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD))
        , m_valid(m_library && resolveAll())
    {
    }
    ~WaylandClient()
    {
        if (m_library)
            dlclose(m_library);
    }
    Q_DISABLE_COPY(WaylandClient)

    bool isValid() const { return m_valid; }

    decltype(&wl_display_create_queue) createQueue = nullptr;
    decltype(&wl_display_roundtrip_queue) roundtripQueue = nullptr;
    decltype(&wl_display_flush) flush = nullptr;
    decltype(&wl_event_queue_destroy) destroyQueue = nullptr;
    decltype(&wl_proxy_create_wrapper) createWrapper = nullptr;
    decltype(&wl_proxy_wrapper_destroy) destroyWrapper = nullptr;
    decltype(&wl_proxy_set_queue) setQueue = nullptr;
    decltype(&wl_proxy_marshal_flags) marshalFlags = nullptr;
    decltype(&wl_proxy_add_listener) addListener = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    decltype(&wl_proxy_destroy) destroyProxy = nullptr;
    const wl_interface *registryInterface = nullptr;
    const wl_interface *surfaceInterface = nullptr;

private:
    bool resolveAll()
    {
        return resolve(createQueue, "wl_display_create_queue") &&
            resolve(roundtripQueue, "wl_display_roundtrip_queue") &&
            resolve(flush, "wl_display_flush") && resolve(destroyQueue, "wl_event_queue_destroy") &&
            resolve(createWrapper, "wl_proxy_create_wrapper") &&
            resolve(destroyWrapper, "wl_proxy_wrapper_destroy") &&
            resolve(setQueue, "wl_proxy_set_queue") &&
            resolve(marshalFlags, "wl_proxy_marshal_flags") &&
            resolve(addListener, "wl_proxy_add_listener") &&
            resolve(version, "wl_proxy_get_version") && resolve(destroyProxy, "wl_proxy_destroy") &&
            resolve(registryInterface, "wl_registry_interface") &&
            resolve(surfaceInterface, "wl_surface_interface");
    }
    template<typename T>
    bool resolve(T &target, const char *symbol)
    {
        target = reinterpret_cast<T>(dlsym(m_library, symbol));
        return target != nullptr;
    }

    void *m_library;
    bool m_valid;
};

// xdg_activation_v1 as xdg-activation-v1.xml (wayland-protocols' staging)
// describes it, for the calls made here: version 1, no events; the request
// that makes a token (which this client never asks for) has no type given.
// Built for each call, as it names libwayland-client's wl_surface interface.
struct ActivationInterface
{
    enum Request : uint32_t { Destroy = 0, GetActivationToken = 1, Activate = 2 };

    explicit ActivationInterface(const wl_interface *surface)
        : types { { nullptr, nullptr, nullptr, surface } }
        , requests { { { "destroy", "", types.data() },
                       { "get_activation_token", "n", types.data() + 1 },
                       { "activate", "so", types.data() + 2 } } }
        , description { "xdg_activation_v1", 1, 3, requests.data(), 0, nullptr }
    {
    }
    ~ActivationInterface() = default;
    Q_DISABLE_COPY(ActivationInterface)

    std::array<const wl_interface *, 4> types;
    std::array<wl_message, 3> requests;
    wl_interface description;
};

// The registry's listener and what it finds, on one call's queue.
struct RegistryRead
{
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version);
    static void globalRemove(void * /*data*/, wl_registry * /*registry*/, uint32_t /*name*/) { }

    const WaylandClient &client;
    const wl_interface &activationInterface;
    wl_registry_listener listener { global, globalRemove };
    wl_proxy *activation = nullptr;
};

void RegistryRead::global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                          uint32_t /*version*/)
{
    auto *read = static_cast<RegistryRead *>(data);
    if (read->activation || std::strcmp(interface, read->activationInterface.name) != 0)
        return;
    // wl_registry.bind: the global's name, then the new object's interface
    // (its name and version) and id.
    read->activation = read->client.marshalFlags(reinterpret_cast<wl_proxy *>(registry),
                                                 WL_REGISTRY_BIND, &read->activationInterface, 1, 0,
                                                 name, read->activationInterface.name, 1U, nullptr);
}

// Asks the compositor to activate `surface` with `token`, on a queue of our
// own (Qt's events stay on Qt's queue). Nothing outlives the call: the
// registry's listener is called only in this call's roundtrip, and every
// object made here is destroyed before it returns.
bool activateSurface(wl_display *display, wl_surface *surface, const QByteArray &token)
{
    const WaylandClient client;
    if (!client.isValid())
        return false;
    wl_event_queue *queue = client.createQueue(display);
    if (!queue)
        return false;
    auto *wrapper = static_cast<wl_proxy *>(client.createWrapper(display));
    if (!wrapper) {
        client.destroyQueue(queue);
        return false;
    }
    client.setQueue(wrapper, queue);
    const ActivationInterface activation(client.surfaceInterface);
    RegistryRead read { client, activation.description };
    wl_proxy *registry =
        client.marshalFlags(wrapper, WL_DISPLAY_GET_REGISTRY, client.registryInterface,
                            client.version(wrapper), 0, nullptr);
    bool answered = false;
    if (registry) {
        // libwayland takes a listener as an array of functions.
        client.addListener(registry, reinterpret_cast<void (**)()>(&read.listener), &read);
        answered = client.roundtripQueue(display, queue) >= 0;
    }
    const bool bound = read.activation != nullptr;
    if (bound) {
        const uint32_t version = client.version(read.activation);
        client.marshalFlags(read.activation, ActivationInterface::Activate, nullptr, version, 0,
                            token.constData(), surface);
        client.marshalFlags(read.activation, ActivationInterface::Destroy, nullptr, version,
                            WL_MARSHAL_FLAG_DESTROY);
    }
    if (registry)
        client.destroyProxy(registry);
    client.destroyWrapper(wrapper);
    client.flush(display);
    client.destroyQueue(queue);
    return answered && bound;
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
