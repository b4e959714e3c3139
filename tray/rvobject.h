// SPDX-License-Identifier: MIT
#ifndef RVOBJECT_H
#define RVOBJECT_H

#include <QObject>

class ravlenPlugin;

// Event filter on the conference window and its tab bar. Where a tray can
// show the icon, it keeps a window that still holds tabs from closing (hiding
// it instead); it gives each tab added at the end of the tab bar its menu
// entry, and tells the tray when the window is shown.
//
// Owned by the plugin object, which installs and removes it; no QObject
// parent. Keeps no state besides the plugin object it reads at each event.
class rvobject final : public QObject
{
    Q_OBJECT

public:
    explicit rvobject(ravlenPlugin *plugin);
    ~rvobject() override = default;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY(rvobject)

    ravlenPlugin *m_plugin;
};

#endif // RVOBJECT_H
