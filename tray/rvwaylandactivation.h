// SPDX-License-Identifier: MIT
#ifndef RVWAYLANDACTIVATION_H
#define RVWAYLANDACTIVATION_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QWindow;

// Bringing the window forward on Wayland for the user's gesture on the
// tray, with the xdg-activation token the tray host hands the item for that
// gesture (ProvideXdgActivationToken: Plasma before every Activate and
// before right and middle clicks, GNOME Shell's extension before a double
// click's Activate and a menu entry's click).
//
// Qt 6 takes the token itself (XDG_ACTIVATION_TOKEN) and activates through
// the compositor's xdg_activation_v1; the tray keeps to Qt's calls and
// forget() clears the token from the environment, so that no child process
// inherits it. Qt 5.15 has neither: on its Wayland platform the tray takes
// the token on the item (rvtokenadaptor, on Qt's item or KDE's) and
// activate() hands it to the compositor's xdg_activation_v1 with the
// window's wl_surface, on Qt's own Wayland connection. No token, no
// activation: a host that gives none (waybar) leaves a covered window where
// it is, as Qt 5 did.
//
// Owned by the tray. Keeps nothing of Wayland's between calls: each
// activation binds the protocol on a queue of its own and lets it go.
class rvwaylandactivation final : public QObject
{
    Q_OBJECT

public:
    explicit rvwaylandactivation(QObject *parent = nullptr);
    ~rvwaylandactivation() override;

    // The tray's item was shown, or its menu gained an entry: on Qt 5 on
    // Wayland, takes the tokens the host hands the item (found by the
    // menu it serves) from now on.
    void watchItem(QMenu *menu);
    // Activates `window` (shown already) with the token of the user's
    // gesture, and a window not yet mapped again once it is. False where
    // the tray activates through Qt's calls instead (Qt 6, X11) or has no
    // token.
    bool activate(QWindow *window);
    // The token of a gesture that is over, or of a window that went: none
    // kept, and none left in the environment.
    void forget();
    // From the item (rvtokenadaptor).
    void takeToken(const QString &token);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dropPending();

    Q_DISABLE_COPY(rvwaylandactivation)

    // Qt 5 on Wayland: the tokens are the tray's to take and use.
    bool m_ownTokens = false;
    QString m_token;
    QPointer<QObject> m_item;
    // Shown a moment ago (or covered), activated again once it is mapped.
    QPointer<QWindow> m_pending;
    QElapsedTimer m_pendingSince;
};

#endif // RVWAYLANDACTIVATION_H
