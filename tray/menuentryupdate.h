// SPDX-License-Identifier: MIT
#ifndef MENUENTRYUPDATE_H
#define MENUENTRYUPDATE_H

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;

// Several properties of one menu entry set with a single update of the menu.
//
// Each QAction setter sends the menu an ActionChanged event at once
// (QActionPrivate::sendDataChanged; Qt 6 forwards it from QAction::event),
// and QMenu::actionEvent answers every one by copying the whole action to its
// platform menu item and syncing it: on Qt's D-Bus tray one
// ItemsPropertiesUpdated signal each, the icon encoded as PNG each time.
// While this object lives it holds the menu's ActionChanged events for the
// action back; on destruction it sends the menu one, which then carries
// every property set meanwhile. Qt 5.15 and 6.4 alike; tst_sni pins it.
//
// A menu without a platform menu (the XEmbed tray's, offscreen) syncs
// nothing, so there begin() returns null and the setters go straight to the
// menu, as cheap as before.
class MenuEntryUpdate final : public QObject
{
    Q_OBJECT

public:
    // Held by the function that sets the properties, until they are set.
    static std::unique_ptr<MenuEntryUpdate> begin(QMenu *menu, QAction *action);

    MenuEntryUpdate(QMenu *menu, QAction *action);
    ~MenuEntryUpdate() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY(MenuEntryUpdate)

    QMenu *m_menu;
    QPointer<QAction> m_action;
    bool m_changed = false;
};

#endif // MENUENTRYUPDATE_H
