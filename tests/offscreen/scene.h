// SPDX-License-Identifier: MIT
#ifndef RAVLEN_SCENE_H
#define RAVLEN_SCENE_H

#include "testhost.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QSystemTrayIcon;
class QTabWidget;
class QWidget;

// The plugin, loaded and initialised, with the host's conference window, and
// the one way the offscreen tests script what the host and the user do.
//
// A script is a comma-separated list of operations, each "verb" or
// "verb:argument"; the argument is taken as is, spaces and tabs included.
//
// The host's window:
//   window[:options]  a new conference window, shown, replaces the current
//                     one (deleted) and is announced; options, separated by
//                     "/": plain (a widget with no tab bar), noclose (tabs
//                     without close buttons), hidden (not shown),
//                     unannounced
//   announce          the current window announced (again)
//   deleted           the window's deletion reported, the window kept
//   destroy           the current window deleted, unreported
//   tab:NAME          a tab added at the end of the current window
//   insert:NAME       a tab inserted before the first one
//   child:KIND        a child that is no close button (KIND object or
//                     widget) joins the tab bar
//   closetab:NAME     the user closes the tab: it goes, then TabClosed
//   page              the host takes a settings page
// The host's tab events for the conference NAME:
//   alert:NAME, activate:NAME, closed:NAME
// Any event, by the last part of its name (TabAlert, TabbedConfsWindowCreated
// ...) or as #ID for an id never handed out, with arguments separated by "/":
//   send:EVENT[/ARGUMENT]...  an ARGUMENT is null; window (the current one);
//                     spare (a second conference window, never announced);
//                     NAME (a conference item); NAME@TYPE (an item of that
//                     type)
// The user:
//   mousemove         the pointer moves over the window and its tab bar
//   doubleclick       a double click on the tray icon
//   choose:NAME       the menu entry of the conference NAME chosen
//   close             a close request on the current window
// The host's hold on the plugin:
//   release; delete (the plugin object deleted); unload (the library too)
class Scene final
{
public:
    Scene();
    ~Scene();
    Q_DISABLE_COPY(Scene)

    // The operations of `script`, in order.
    static QStringList operations(const QString &script);
    // Runs the script, or one operation; false, with error() naming it, at
    // an operation the scene does not know.
    bool run(const QString &script);
    bool runOne(const QString &operation);
    QString error() const { return m_error; }

    PluginFixture fixture;
    TestHost &host() { return fixture.host; }
    QSystemTrayIcon *tray() const { return fixture.tray(); }
    // The host's current window (null once deleted), as a tab widget when it
    // is one.
    QWidget *window() const { return m_window; }
    QTabWidget *tabs() const;
    // The handler init subscribed, and the settings page handed out last.
    ondrix_sdk_0_2::EventHandler *handler() const { return m_handler; }
    QWidget *page() const { return m_page; }

private:
    bool send(const QString &event, const QStringList &arguments);

    QPointer<QWidget> m_window;
    std::unique_ptr<QTabWidget> m_spare;
    QPointer<QWidget> m_page;
    ondrix_sdk_0_2::EventHandler *m_handler = nullptr;
    QString m_error;
};

#endif // RAVLEN_SCENE_H
