// SPDX-License-Identifier: MIT
#ifndef RVTRAY_H
#define RVTRAY_H

#include "rvicondrawing.h"
#include "rvwaylandactivation.h"
#include "rvwindowmanager.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>

#include <map>

class QAction;
class ravlenPlugin;
class rvtraypresence;

// The tray icon and its conference menu: one entry per conference, marked
// with a leading "*" and the alert icon while the conference has an alert;
// the tray icon shows the alert icon while any conference is marked, and its
// tooltip names the marked conferences.
//
// On a StatusNotifierItem tray whose icon theme has the designs by name
// (installed with the plugin), the tray icon and the entries go by name and
// the desktop draws them from its theme; elsewhere the icon engine draws them.
//
// Created and deleted by the plugin object, with no QObject parent. Owns the
// menu, and through it every entry's action. The conference window is read
// from the plugin object at the moment of use, never kept.
class rvtray final : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit rvtray(ravlenPlugin *plugin);
    ~rvtray() override;

    void addConference(const QString &name);
    void setAlert(const QString &name, bool alert);
    void removeConference(const QString &name);

    // Drawn by the tray's icon engine, whose code lives in this library.
    const QIcon &normalIcon() const { return m_normal.entry; }
    // Whether the tray icon and the entries go by their names in the icon
    // theme (see the class comment).
    bool iconsByName() const { return m_iconsByName; }
    // Whether the desktop can show the icon, and what follows when it
    // cannot (the tray's child).
    rvtraypresence *presence() const { return m_presence; }
    // The icon was shown: on Wayland the tray takes the host's activation
    // tokens on its item from now on (rvwaylandactivation).
    void iconShown();
    // The tray hid the conference window (a double click, a close kept in
    // the tray): its presence holds it, and no activation token is kept.
    void windowHidden(QWidget *window);

public slots:
    void activated(QSystemTrayIcon::ActivationReason r);
    void messageClicked();
    void menuTriggered(QAction *a);

protected:
    // The tooltip anew when the application's language changes, which the
    // menu hears of.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One design's icons: the entries', and the tray's (the same icon, or, on
    // Qt's own StatusNotifierItem, one whose sizes are squares and which by
    // name withholds its pixels).
    struct DesignIcons
    {
        QIcon entry;
        QIcon tray;
    };

    QAction *addEntry(const QString &name, bool alert = false);
    DesignIcons makeIcons(rvicondrawing::Design design) const;
    const DesignIcons &alertIcons();
    void updateTrayIcon();
    void setMarked(const QString &name, bool marked);
    // What the program serving the tray's watcher (the tray host, where it
    // brings its own) asks of the tray: see rvtray.cpp.
    void setTrayHost(const QByteArray &program);
    // The tooltip for the marked conferences as they are now; set only when
    // it changes.
    void updateToolTip();
    // Shown, not minimized, and the active window.
    bool isInFront(const QWidget *window) const;
    // Restores a minimized window to the state it had (maximized stays
    // maximized), shows it, raises and activates it.
    void bringToFront(QWidget *window);

    Q_DISABLE_COPY(rvtray)
    // The tests' one look at the bookkeeping (tests/pluginprobe.h).
    friend class PluginProbe;

    ravlenPlugin *m_plugin;
    QMenu m_menu;
    QHash<QString, QAction *> m_actions;
    QHash<QString, bool> m_alerts;
    int m_alertCount = 0;
    // Each conference's place in the menu (entries are only ever appended),
    // and the marked conferences by that place: the tooltip's names in menu
    // order without a walk over the menu.
    QHash<QString, quint64> m_position;
    quint64 m_nextPosition = 0;
    std::map<quint64, QString> m_marked;
    // Qt's path: its own StatusNotifierItem (the menu has a platform menu).
    bool m_statusNotifierItem = false;
    bool m_iconsByName = false;
    // Made once and shared by every entry and the tray, each drawing a size
    // once, when it is first shown (rviconengine); the alert icons on the
    // first alert, as many sessions raise none.
    DesignIcons m_normal;
    DesignIcons m_alert;
    // The double click: a Trigger waiting for its second one, whether the
    // window was in front at that first click, and when a pair of Triggers
    // last toggled the window (see activated()).
    QElapsedTimer m_pendingTrigger;
    bool m_inFrontAtFirstClick = false;
    QElapsedTimer m_triggerPair;
    // The tray host sends one Activate per double click (GNOME Shell) rather
    // than one per click: asked when the tray is built and whenever the
    // StatusNotifierWatcher changes hands.
    bool m_hostReadsDoubleClick = false;
    bool m_hostReadsTitleAsMarkup = false;
    // The window manager's answers and requests, on X11.
    rvwindowmanager m_windowManager;
    // The compositor's activation for the host's token, on Wayland.
    rvwaylandactivation m_activation;
    rvtraypresence *m_presence = nullptr;
};

#endif // RVTRAY_H
