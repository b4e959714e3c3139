// SPDX-License-Identifier: MIT
#include "scene.h"

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <list>

namespace {

// Scripts give only the last part of an event name: "send:TabClosed/a" reaches the host as
// "Core/ChatWindow/TabClosed".
const QString eventPrefix = QStringLiteral("Core/ChatWindow/");

} // namespace

// The handler is fetched only once the fixture reports no error; otherwise the fixture's message
// becomes the scene's own error.
Scene::Scene()
    : m_spare(newConferenceWindow())
{
    if (fixture.error().isEmpty())
        m_handler = fixture.handler();
    else
        m_error = fixture.error();
}

Scene::~Scene()
{
    // The host's windows outlive the plugin.
    fixture.unload();
    // Null after a "destroy" with no later "window", and deleting null does nothing.
    delete m_window.data();
}

QStringList Scene::operations(const QString &script)
{
    // Empty parts are dropped but blanks are kept: "tab:a,,close" is two operations, while "tab:a,
    // close" ends in the unknown verb " close".
    return script.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool Scene::run(const QString &script)
{
    const QStringList all = operations(script);
    // Stops at the first operation that fails, so m_error describes that one and the later ones
    // never run. An empty script succeeds.
    return std::all_of(all.cbegin(), all.cend(),
                       [this](const QString &operation) { return runOne(operation); });
}

QTabWidget *Scene::tabs() const
{
    // Null without a window and for a "plain" one, which makes the tab verbs skip their work
    // instead of failing.
    return qobject_cast<QTabWidget *>(m_window);
}

// Every failing branch names the operation in m_error before returning false.
bool Scene::runOne(const QString &operation)
{
    // Only the first colon separates, so "tab:a:b" adds a tab "a:b". Without a colon, left(-1)
    // yields the whole string as the verb.
    const auto colon = operation.indexOf(QLatin1Char(':'));
    const QString verb = operation.left(colon);
    const QString argument = colon < 0 ? QString() : operation.mid(colon + 1);
    TestHost &host = fixture.host;

    if (verb == QLatin1String("window")) {
        const QStringList options = argument.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The previous window goes without a window-deleted event; a script that wants one says
        // "deleted" itself.
        delete m_window.data();
        QWidget *window = nullptr;
        if (options.contains(QLatin1String("plain"))) {
            window = new QWidget;
        } else {
            QTabWidget *tabs = newConferenceWindow();
            tabs->setTabsClosable(!options.contains(QLatin1String("noclose")));
            window = tabs;
        }
        m_window = window;
        if (!options.contains(QLatin1String("hidden"))) {
            window->show();
            // In front, so that a double click hides it.
            if (!QTest::qWaitForWindowActive(window)) {
                m_error = QStringLiteral("the window did not become active in ") + operation;
                return false;
            }
        }
        if (!options.contains(QLatin1String("unannounced")))
            host.sendWindowCreated(window);
    } else if (verb == QLatin1String("announce")) {
        // Sends whatever m_window is now: the same window once more, or null after "destroy".
        host.sendWindowCreated(m_window);
    } else if (verb == QLatin1String("deleted")) {
        // Only the event: the window stays alive. "destroy" is the reverse, a deletion the host
        // does not report.
        host.sendWindowDeleted();
    } else if (verb == QLatin1String("destroy")) {
        delete m_window.data();
    } else if (verb == QLatin1String("tab")) {
        if (QTabWidget *tabs = this->tabs())
            tabs->addTab(new QWidget, argument);
    } else if (verb == QLatin1String("insert")) {
        // At index 0 the new tab is not the last one as soon as the window has another.
        if (QTabWidget *tabs = this->tabs())
            tabs->insertTab(0, new QWidget, argument);
    } else if (verb == QLatin1String("child")) {
        QTabBar *tabBar = m_window ? m_window->findChild<QTabBar *>() : nullptr;
        if (!tabBar ||
            (argument != QLatin1String("object") && argument != QLatin1String("widget"))) {
            m_error = QStringLiteral("no tab bar or no such child in ") + operation;
            return false;
        }
        // The tab bar owns the child and gets a ChildAdded event in both cases; only the kind of
        // child differs.
        if (argument == QLatin1String("object"))
            new QObject(tabBar);
        else
            new QWidget(tabBar);
    } else if (verb == QLatin1String("closetab")) {
        if (QTabWidget *tabs = this->tabs()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->tabText(i) == argument) {
                    // Deleting the page removes its tab and shifts the indices after it, hence the
                    // break. With tabs a, b, a, "closetab:a" leaves b, a.
                    delete tabs->widget(i);
                    break;
                }
            }
        }
        // Sent after the removal, and also when no tab had that name.
        host.sendTabClosed(argument);
    } else if (verb == QLatin1String("page")) {
        m_page = fixture.simplePlugin()->settingsWidget();
    } else if (verb == QLatin1String("alert")) {
        host.sendTabAlert(argument);
    } else if (verb == QLatin1String("activate")) {
        host.sendTabActivated(argument);
    } else if (verb == QLatin1String("closed")) {
        host.sendTabClosed(argument);
    } else if (verb == QLatin1String("send")) {
        // The first part is the event and the rest its arguments: "send:TabClosed/null/window"
        // passes a null and the window.
        QStringList parts = argument.split(QLatin1Char('/'));
        const QString event = parts.takeFirst();
        if (!send(event, parts)) {
            m_error = QStringLiteral("bad event in ") + operation;
            return false;
        }
    } else if (verb == QLatin1String("mousemove")) {
        if (m_window) {
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            if (auto *tabBar = m_window->findChild<QTabBar *>())
                QCoreApplication::sendEvent(tabBar, &move);
            QCoreApplication::sendEvent(m_window, &move);
        }
    } else if (verb == QLatin1String("doubleclick")) {
        // Without a tray the double click does nothing, whereas "choose" fails if there is no tray
        // or no such entry.
        if (QSystemTrayIcon *tray = fixture.tray())
            activateTray(tray, QSystemTrayIcon::DoubleClick);
    } else if (verb == QLatin1String("choose")) {
        QSystemTrayIcon *tray = fixture.tray();
        QAction *entry = tray ? entryFor(tray, argument) : nullptr;
        if (!entry) {
            m_error = QStringLiteral("no entry to choose in ") + operation;
            return false;
        }
        entry->trigger();
    } else if (verb == QLatin1String("close")) {
        // Goes through the close event, which can be refused, unlike the outright deletion in
        // "destroy".
        if (m_window)
            m_window->close();
    } else if (verb == QLatin1String("release")) {
        fixture.plugin()->release();
    } else if (verb == QLatin1String("delete")) {
        fixture.deleteInstance();
    } else if (verb == QLatin1String("unload")) {
        fixture.unload();
    } else {
        m_error = QStringLiteral("unknown operation ") + operation;
        return false;
    }
    return true;
}

bool Scene::send(const QString &event, const QStringList &arguments)
{
    // The items live until the event has been delivered.
    std::list<ondrix_sdk_0_2::HostItem> items;
    QVector<void *> args;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("null")) {
            args.append(nullptr);
        } else if (argument == QLatin1String("window")) {
            args.append(m_window.data());
        } else if (argument == QLatin1String("spare")) {
            args.append(m_spare.get());
        } else {
            // The last "@" sets off the item type: "a@b@5" is the name "a@b" with type 5. Without
            // one the whole argument is the name and the type is 32.
            const auto at = argument.lastIndexOf(QLatin1Char('@'));
            const quint8 type = at < 0 ? 32 : quint8(argument.mid(at + 1).toUInt());
            items.push_back({ QStringLiteral("jabber"), QStringLiteral("me@example.org"),
                              argument.left(at), QString(), type });
            // args keeps pointers into the list. A std::list never moves its elements when it
            // grows, so the earlier pointers stay good.
            args.append(&items.back());
        }
    }

    if (event.startsWith(QLatin1Char('#'))) {
        // Straight to the handler: the host would deliver it to nobody.
        ondrix_sdk_0_2::HostEvent hostEvent { quint16(event.mid(1).toUInt()), args };
        // The handler was fetched once, in the constructor, so the instance is checked too: after
        // "delete" or "unload" there is no plugin object to call.
        if (!m_handler || !fixture.instance())
            return false;
        m_handler->processEvent(hostEvent);
        return true;
    }
    // An id of 0 means the host does not know the name, which counts as a script error while the
    // plugin object exists.
    const quint16 id = fixture.host.idOf(eventPrefix + event);
    // After the plugin object is gone nothing is subscribed: the host sends
    // the event to nobody.
    if (id == 0 && fixture.instance())
        return false;
    fixture.host.send(eventPrefix + event, args);
    return true;
}
