// SPDX-License-Identifier: MIT
// A Wayland desktop's own means, for the desktop tests: a pointer, the
// screen, and which window has the focus, where a Wayland client gets none
// of them otherwise.
//
//   ravlen_compositorctl serve kwin SOCKET
//   ravlen_compositorctl serve gnome SOCKET WIDTH HEIGHT
//       stays connected to the compositor and takes requests on the Unix
//       socket SOCKET, one a connection:
//           move X Y                 the pointer to X,Y
//           click X Y BUTTON COUNT   there, and BUTTON (1 left, 2 middle,
//                                    3 right) clicked COUNT times
//           key KEYSYM...            the keys of those X keysym names
//                                    (Down, Up, Left, Right, Return, Escape,
//                                    Tab), pressed one after the other
//           screenshot FILE          the screen as a PNG
//           focused                  "title TITLE" and "app_id ID" of the
//                                    focused window (GNOME Shell)
//       and answers each, once the compositor has handled it, with what it
//       prints and then "ok" (or "error: WHY").
//   ravlen_compositorctl request SOCKET WORDS...
//       sends one request, prints its answer, and fails on an error.
//
// KWin: the pointer is its fake input (org_kde_kwin_fake_input), the screen
// its ScreenShot2 D-Bus interface; KWin offers both only to an executable
// whose desktop file asks for them (X-KDE-Wayland-Interfaces,
// X-KDE-DBUS-Restricted-Interfaces), which hosts/kwin-wayland.sh writes for
// this program. GNOME Shell: the pointer is a mutter remote-desktop
// session's (relative motion, from the bottom right corner of a screen of
// WIDTH x HEIGHT: an absolute one needs a screen cast), the screen and the windows its Screenshot
// and Introspect interfaces, which it serves to a caller that owns one of the names it trusts: this
// program owns the GNOME portal's, on the test's own session bus.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPoint>
#include <QSize>
#include <QThread>
#include <QVariantMap>

#include <wayland-client.h>

#include <fake-input-client-protocol.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Linux input button codes, by X11 button number.
quint32 buttonCode(int button)
{
    return button == 1 ? 0x110 : button == 2 ? 0x112 : button == 3 ? 0x111 : 0;
}

// The keys the tests press, by their X keysym names: Linux input key code
// (KWin) and keysym (mutter).
struct Key
{
    const char *name;
    quint32 code;
    quint32 keysym;
};
const Key keys[] = { { "Down", 108, 0xff54 },  { "Up", 103, 0xff52 },    { "Left", 105, 0xff51 },
                     { "Right", 106, 0xff53 }, { "Return", 28, 0xff0d }, { "Escape", 1, 0xff1b },
                     { "Tab", 15, 0xff09 } };
const Key *keyNamed(const QString &name)
{
    for (const Key &key : keys) {
        if (name == QLatin1String(key.name))
            return &key;
    }
    return nullptr;
}
// Between keys, as the X11 hosts' xdotool key --delay.
const int keyGapMs = 150;

// Between the clicks of a double click, and between press and release: well
// inside every toolkit's double-click interval (as hosts/wlpointer.py).
const int clickGapMs = 80;
const int pressHoldMs = 30;

// One desktop's pointer, screen and windows.
class Desktop
{
public:
    virtual ~Desktop() = default;
    virtual QString open() = 0;
    virtual QString move(int x, int y) = 0;
    virtual QString button(quint32 code, bool pressed) = 0;
    virtual QString key(const Key &key, bool pressed) = 0;
    // Returns once the compositor has had every event sent so far.
    virtual QString flush() { return {}; }
    virtual QString screenshot(const QString &file) = 0;
    virtual QString focused(QStringList *lines) = 0;

    QString click(int x, int y, int button, int count)
    {
        const quint32 code = buttonCode(button);
        if (code == 0 || count < 1)
            return QStringLiteral("expected a button 1-3 and a count");
        QString error = move(x, y);
        for (int index = 0; error.isEmpty() && index < count; ++index) {
            if (index > 0)
                QThread::msleep(clickGapMs);
            error = this->button(code, true);
            QThread::msleep(pressHoldMs);
            if (error.isEmpty())
                error = this->button(code, false);
        }
        return error.isEmpty() ? flush() : error;
    }

    QString press(const QStringList &names)
    {
        QString error;
        for (int index = 0; error.isEmpty() && index < names.size(); ++index) {
            const Key *pressed = keyNamed(names.at(index));
            if (!pressed)
                return QStringLiteral("no such key: ") + names.at(index);
            if (index > 0)
                QThread::msleep(keyGapMs);
            error = key(*pressed, true);
            if (error.isEmpty())
                error = key(*pressed, false);
        }
        return error;
    }
};

class KWinDesktop final : public Desktop
{
public:
    KWinDesktop() = default;
    Q_DISABLE_COPY_MOVE(KWinDesktop)
    ~KWinDesktop() override
    {
        if (m_input)
            org_kde_kwin_fake_input_destroy(m_input);
        if (m_display)
            wl_display_disconnect(m_display);
    }

    QString open() override
    {
        m_display = wl_display_connect(nullptr);
        if (!m_display)
            return QStringLiteral("cannot connect to the compositor");
        wl_registry *registry = wl_display_get_registry(m_display);
        static const wl_registry_listener listener = { &KWinDesktop::global,
                                                       [](void *, wl_registry *, uint32_t) {} };
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(m_display);
        wl_registry_destroy(registry);
        if (!m_input) {
            return QStringLiteral("KWin offers no fake input to this program (its desktop file "
                                  "asks for org_kde_kwin_fake_input)");
        }
        org_kde_kwin_fake_input_authenticate(m_input, "Ravlen's desktop tests",
                                             "the tests' pointer");
        return sync();
    }

    QString move(int x, int y) override
    {
        org_kde_kwin_fake_input_pointer_motion_absolute(m_input, wl_fixed_from_int(x),
                                                        wl_fixed_from_int(y));
        return sync();
    }

    QString button(quint32 code, bool pressed) override
    {
        org_kde_kwin_fake_input_button(m_input, code, pressed ? 1 : 0);
        return sync();
    }

    QString key(const Key &key, bool pressed) override
    {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy *>(m_input)) < 4)
            return QStringLiteral("KWin's fake input has no keys before version 4");
        org_kde_kwin_fake_input_keyboard_key(m_input, key.code, pressed ? 1 : 0);
        return sync();
    }

    QString screenshot(const QString &file) override
    {
        int fds[2];
        if (pipe(fds) != 0)
            return QStringLiteral("no pipe");
        QDBusInterface shot(QStringLiteral("org.kde.KWin"),
                            QStringLiteral("/org/kde/KWin/ScreenShot2"),
                            QStringLiteral("org.kde.KWin.ScreenShot2"));
        const QVariantMap options = { { QStringLiteral("include-cursor"), false },
                                      { QStringLiteral("native-resolution"), true } };
        const QDBusUnixFileDescriptor writeEnd(fds[1]);
        ::close(fds[1]);
        QDBusPendingCall call = shot.asyncCall(QStringLiteral("CaptureWorkspace"), options,
                                               QVariant::fromValue(writeEnd));
        call.waitForFinished();
        const QDBusPendingReply<QVariantMap> reply = call;
        if (reply.isError()) {
            ::close(fds[0]);
            return reply.error().message();
        }
        const QVariantMap result = reply.value();
        const int width = result.value(QStringLiteral("width")).toInt();
        const int height = result.value(QStringLiteral("height")).toInt();
        const int stride = result.value(QStringLiteral("stride")).toInt();
        const auto format = QImage::Format(result.value(QStringLiteral("format")).toInt());
        // Exactly the image: the call still holds a copy of the pipe's
        // other end, so it never reads as ended.
        QFile pipe;
        pipe.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        const qint64 size = qint64(stride) * height;
        QByteArray data;
        while (width > 0 && height > 0 && data.size() < size) {
            const QByteArray chunk = pipe.read(size - data.size());
            if (chunk.isEmpty())
                break;
            data += chunk;
        }
        if (width <= 0 || height <= 0 || data.size() < size)
            return QStringLiteral("KWin sent no image");
        const QImage image(reinterpret_cast<const uchar *>(data.constData()), width, height, stride,
                           format);
        return image.copy().save(file, "PNG") ? QString() : QStringLiteral("cannot write ") + file;
    }

    QString focused(QStringList * /*lines*/) override
    {
        return QStringLiteral("not served for KWin");
    }

private:
    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                       uint32_t version)
    {
        auto *self = static_cast<KWinDesktop *>(data);
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
            self->m_input = static_cast<org_kde_kwin_fake_input *>(
                wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                 std::min<uint32_t>(version, 4)));
        }
    }

    QString sync()
    {
        return wl_display_roundtrip(m_display) >= 0 ? QString()
                                                    : QStringLiteral("the compositor went away");
    }

    wl_display *m_display = nullptr;
    org_kde_kwin_fake_input *m_input = nullptr;
};

class GnomeDesktop final : public Desktop
{
public:
    // `size`: the screen's, whose last pixel the pointer stops at.
    explicit GnomeDesktop(const QSize &size)
        : m_corner(size.width() - 1, size.height() - 1)
    {
    }

    QString open() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerService(QStringLiteral("org.freedesktop.impl.portal.desktop.gnome")))
            return QStringLiteral("cannot own the portal's name: ") + bus.lastError().message();
        QDBusInterface remote(QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                              QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                              QStringLiteral("org.gnome.Mutter.RemoteDesktop"));
        const QDBusReply<QDBusObjectPath> session = remote.call(QStringLiteral("CreateSession"));
        if (!session.isValid())
            return QStringLiteral("no remote-desktop session: ") + session.error().message();
        m_session = std::make_unique<QDBusInterface>(
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), session.value().path(),
            QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"));
        return checked(m_session->call(QStringLiteral("Start")));
    }

    QString move(int x, int y) override
    {
        // Into the bottom right corner (the compositor keeps the pointer on
        // the screen; the top left one is the shell's hot corner), then to
        // the point.
        QString error = checked(
            m_session->call(QStringLiteral("NotifyPointerMotionRelative"), 100000.0, 100000.0));
        if (error.isEmpty()) {
            error = checked(m_session->call(QStringLiteral("NotifyPointerMotionRelative"),
                                            double(x - m_corner.x()), double(y - m_corner.y())));
        }
        settle();
        return error;
    }

    // Not waited for: on a busy machine the bus's answer may take longer
    // than the double-click time, and the clicks of one double click must
    // reach the shell as far apart as they were made. The bus keeps them in
    // order; flush() waits for the last.
    QString button(quint32 code, bool pressed) override
    {
        m_session->call(QDBus::NoBlock, QStringLiteral("NotifyPointerButton"), int(code), pressed);
        return {};
    }

    QString flush() override
    {
        QString error =
            checked(m_session->call(QStringLiteral("NotifyPointerMotionRelative"), 0.0, 0.0));
        settle();
        return error;
    }

    QString key(const Key &key, bool pressed) override
    {
        QString error =
            checked(m_session->call(QStringLiteral("NotifyKeyboardKeysym"), key.keysym, pressed));
        settle();
        return error;
    }

    QString screenshot(const QString &file) override
    {
        QDBusInterface shot(QStringLiteral("org.gnome.Shell.Screenshot"),
                            QStringLiteral("/org/gnome/Shell/Screenshot"),
                            QStringLiteral("org.gnome.Shell.Screenshot"));
        const QDBusMessage reply = shot.call(QStringLiteral("Screenshot"), false, false, file);
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorMessage();
        return reply.arguments().value(0).toBool()
            ? QString()
            : QStringLiteral("GNOME Shell took no screenshot");
    }

    QString focused(QStringList *lines) override
    {
        QDBusInterface introspect(QStringLiteral("org.gnome.Shell.Introspect"),
                                  QStringLiteral("/org/gnome/Shell/Introspect"),
                                  QStringLiteral("org.gnome.Shell.Introspect"));
        const QDBusMessage reply = introspect.call(QStringLiteral("GetWindows"));
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorMessage();
        // a{ta{sv}}: each window's properties by its id.
        const auto windows = reply.arguments().value(0).value<QDBusArgument>();
        windows.beginMap();
        while (!windows.atEnd()) {
            quint64 id = 0;
            QVariantMap properties;
            windows.beginMapEntry();
            windows >> id >> properties;
            windows.endMapEntry();
            if (properties.value(QStringLiteral("has-focus")).toBool()) {
                lines->append(QStringLiteral("title ") +
                              properties.value(QStringLiteral("title")).toString());
                lines->append(QStringLiteral("app_id ") +
                              properties.value(QStringLiteral("app-id")).toString());
            }
        }
        windows.endMap();
        return {};
    }

private:
    static QString checked(const QDBusMessage &reply)
    {
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
    }

    // mutter hands virtual input to its input thread; its reply comes first.
    static void settle() { QThread::msleep(20); }

    std::unique_ptr<QDBusInterface> m_session;
    QPoint m_corner;
};

QString serveRequest(Desktop *desktop, const QStringList &words, QStringList *lines)
{
    bool ok = true;
    QList<int> numbers;
    for (int index = 1; index < words.size() && ok; ++index)
        numbers.append(words.at(index).toInt(&ok));
    const QString request = words.value(0);
    if (request == QLatin1String("move") && ok && numbers.size() == 2)
        return desktop->move(numbers.at(0), numbers.at(1));
    if (request == QLatin1String("click") && ok && numbers.size() == 4)
        return desktop->click(numbers.at(0), numbers.at(1), numbers.at(2), numbers.at(3));
    if (request == QLatin1String("key") && words.size() >= 2)
        return desktop->press(words.mid(1));
    if (request == QLatin1String("screenshot") && words.size() == 2)
        return desktop->screenshot(words.at(1));
    if (request == QLatin1String("focused") && words.size() == 1)
        return desktop->focused(lines);
    return QStringLiteral("unknown request: ") + words.join(QLatin1Char(' '));
}

int serve(const QString &kind, const QString &path, const QSize &size)
{
    std::unique_ptr<Desktop> desktop;
    if (kind == QLatin1String("kwin"))
        desktop = std::make_unique<KWinDesktop>();
    else if (kind == QLatin1String("gnome") && size.isValid())
        desktop = std::make_unique<GnomeDesktop>(size);
    else
        return 2;
    const QString error = desktop->open();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "ravlen_compositorctl: %s\n", qPrintable(error));
        return 1;
    }
    QLocalServer::removeServer(path);
    QLocalServer server;
    if (!server.listen(path)) {
        std::fprintf(stderr, "ravlen_compositorctl: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&server, &desktop] {
        QLocalSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &desktop] {
            if (!socket->canReadLine())
                return;
            const QStringList words =
                QString::fromUtf8(socket->readLine()).trimmed().split(QLatin1Char(' '));
            QStringList lines;
            const QString error = serveRequest(desktop.get(), words, &lines);
            lines.append(error.isEmpty() ? QStringLiteral("ok")
                                         : QStringLiteral("error: ") + error);
            socket->write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            socket->flush();
        });
    });
    return QCoreApplication::exec();
}

int request(const QString &path, const QStringList &words)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(10000)) {
        std::fprintf(stderr, "ravlen_compositorctl: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.write((words.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
    while (true) {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(60000)) {
                std::fprintf(stderr, "ravlen_compositorctl: no answer\n");
                return 1;
            }
        }
        const QString line = QString::fromUtf8(socket.readLine()).trimmed();
        if (line == QLatin1String("ok"))
            return 0;
        if (line.startsWith(QLatin1String("error: "))) {
            std::fprintf(stderr, "ravlen_compositorctl: %s\n", qPrintable(line.mid(7)));
            return 1;
        }
        std::printf("%s\n", qPrintable(line));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if ((arguments.size() == 3 || arguments.size() == 5) &&
        arguments.at(0) == QLatin1String("serve")) {
        const QSize size(arguments.value(3).toInt(), arguments.value(4).toInt());
        return serve(arguments.at(1), arguments.at(2), size);
    }
    if (arguments.size() >= 3 && arguments.at(0) == QLatin1String("request"))
        return request(arguments.at(1), arguments.mid(2));
    std::fprintf(stderr,
                 "usage: ravlen_compositorctl serve kwin SOCKET | serve gnome SOCKET WIDTH "
                 "HEIGHT | request SOCKET WORDS...\n");
    return 2;
}
