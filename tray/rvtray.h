// SPDX-License-Identifier: MIT
#ifndef RVTRAY_H
#define RVTRAY_H

#include "rvwindowmanager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>

class QAction;
class ravlenPlugin;
class rvtraypresence;

// The tray icon and its conference menu: one entry per conference, marked
// with a leading "*" and the alert icon while the conference has an alert;
// the tray icon shows the alert icon while any conference is marked.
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
    const QIcon &normalIcon() const { return m_normalIcon; }
    // Whether the desktop can show the icon, and what follows when it
    // cannot (the tray's child).
    rvtraypresence *presence() const { return m_presence; }

public slots:
    void activated(QSystemTrayIcon::ActivationReason r);
    void messageClicked();
    void menuTriggered(QAction *a);

private:
    QAction *addEntry(const QString &name, bool alert = false);
    const QIcon &alertIcon();
    void updateTrayIcon();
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
    // Made once and shared by every entry and the tray, each drawing a size
    // once (rviconengine); the alert icon on the first alert, as many
    // sessions raise none.
    QIcon m_normalIcon;
    QIcon m_alertIcon;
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
    // The window manager's answers and requests, on X11.
    rvwindowmanager m_windowManager;
    rvtraypresence *m_presence = nullptr;
};

#endif // RVTRAY_H
