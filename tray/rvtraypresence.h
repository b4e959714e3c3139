// SPDX-License-Identifier: MIT
#ifndef RVTRAYPRESENCE_H
#define RVTRAYPRESENCE_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QDBusMessage;
class QDBusServiceWatcher;
class QSystemTrayIcon;
class QWidget;
class ravlenPlugin;

// Whether the desktop's tray can show the tray icon, and what the plugin does
// about it, so that no conference window is left hidden with no icon to bring
// it back:
//
// - isTrayAvailable() is Qt's own answer for the path the icon took
//   (QSystemTrayIcon::isSystemTrayAvailable() asks anew each time, and on Qt
//   5 leaks a bus connection per call on the D-Bus path), followed here
//   without blocking from what Qt's answer stands on: on the D-Bus path the
//   StatusNotifierWatcher's IsStatusNotifierHostRegistered, on the XEmbed path
//   the tray manager's window that Qt's X11 plugin tracks. No other path has a
//   tray. A watcher that runs apart from its hosts and reports a host for as
//   long as it runs (kded's, xapp-sn-watcher) is taken at its word only while
//   a host shows itself by its bus name: a StatusNotifierHost name, or an
//   XApp status icon monitor's. So is any watcher once a host that owned such
//   a name has let go of it, until a host registers again. The tray hears of
//   the bus names it follows alone, not of other programs'.
// - A window the plugin hid is shown again, without taking the focus, when the
//   icon cannot be seen for longer than the grace: the tray went away and did
//   not come back, or its host dropped the icon for good.
// - On Qt's own StatusNotifierItem export, the icon registers again when the
//   watcher no longer lists it while a host is there (a bounded number of
//   times, backing off), and once when a host registers after the item was
//   announced with no host there (such a host may have read the list before
//   the item was on it, and missed its announcement).
//
// The tray's child, made once Qt has picked the tray's path. Everything runs
// on the GUI thread; its waits are single-shot timers and its D-Bus calls are
// asynchronous. The conference window is read from the plugin object at the
// moment of use; the window it holds hidden is only pointed to.
class rvtraypresence final : public QObject
{
    Q_OBJECT
    // For the tests, which reach the library's code through the meta-object
    // alone (tests/pluginprobe.h).
    Q_PROPERTY(bool trayAvailable READ isTrayAvailable)
    Q_PROPERTY(bool itemListed READ itemListed)

public:
    // `tray` is the icon whose presence is followed, its context menu set.
    rvtraypresence(ravlenPlugin *plugin, QSystemTrayIcon *tray);
    ~rvtraypresence() override = default;

    // How long the icon may be unseen while the plugin holds the window
    // hidden: a panel's restart, with room to spare (see the README).
    static constexpr int graceMs = 15000;
    // The watcher's list is judged this long after a registration at the
    // earliest; re-registrations back off from it, doubling, this many times.
    static constexpr int settleMs = 1000;
    static constexpr int maxRegistrations = 5;

    bool isTrayAvailable() const;
    // Whether the user can see the icon: the tray is available and, where the
    // item can be told, the watcher lists it.
    bool isIconSeen() const;

    // The plugin has shown the icon (the window was announced): a new
    // registration, checked once it has settled.
    void iconShown();
    // The plugin hid `window` (a close kept it, a double click hid it) and
    // holds it hidden until it lets go of it: the window is shown again (by
    // the tray, the host or the user), or closed as the host's.
    void windowHidden(QWidget *window);
    void letGo(const QWidget *window);

    // The program serving the StatusNotifierWatcher (its /proc comm), which
    // is the tray host where the host brings its own watcher (GNOME Shell's
    // extension runs inside gnome-shell, waybar serves one itself); empty
    // where it cannot be told; the last one's while none serves it. The D-Bus
    // path only.
    QByteArray watcherProgram() const { return m_watcherProgram; }

signals:
    // The StatusNotifierWatcher changed hands (the D-Bus path only).
    void watcherChanged(const QByteArray &program);

private slots:
    void watcherOwnerChanged(const QString &service, const QString &oldOwner,
                             const QString &newOwner);
    void hostRegistered();
    void hostUnregistered();
    void itemRegistered(const QString &item);
    void itemChanged(const QString &item);
    void hostNameChanged(const QString &name, const QString &oldOwner, const QString &newOwner);
    void busNamesRead(const QStringList &owned);
    void busNamesFailed();
    void trayWindowChanged();

private:
    enum class Path { None, XEmbed, DBus };

    void readWatcher();
    void watcherRead(const QDBusMessage &reply, quint64 generation);
    void listBusNames();
    // `released`: the change is a name let go of.
    void setHostNames(const QSet<QString> &names, bool released);
    // Whether the watcher's word needs a host that shows itself by its name.
    bool namesNeeded() const;
    // Asks the bus about the names the tray needs to hear of now.
    void followHostNames();
    void judgeItem();
    // `counted` against maxRegistrations: a dropped item's.
    void registerAgain(bool counted);
    void showAgain();
    void update();
    void graceOver();
    // The bus names the watcher may list the item under, empty where the item
    // is not Qt's own or not exported now.
    QStringList itemNames() const;
    bool itemListed() const;
    bool listedUnder(const QStringList &names) const;

    Q_DISABLE_COPY(rvtraypresence)

    ravlenPlugin *m_plugin;
    QSystemTrayIcon *m_tray;
    Path m_path = Path::None;
    QTimer m_grace;
    QPointer<QWidget> m_held;

    // The D-Bus path: what the watcher published at the last read, and the
    // owner changes since (a reply from an owner gone is dropped).
    bool m_watcherOwned = true; // until told otherwise: Qt found a host
    bool m_hostRegistered = true;
    QStringList m_items;
    bool m_itemsRead = false;
    QByteArray m_watcherProgram;
    // The StatusNotifierHost and status icon monitor names owned on the bus,
    // and whether the last of them has gone with no host registering since
    // (kept when the watcher changes hands to the same program: Plasma's
    // kded, started again, reports a host though none came back).
    QSet<QString> m_hostNames;
    bool m_namedHostsGone = false;
    QByteArray m_hostsGoneUnder;
    // The known host names, and the search for names yet to be seen (see
    // followHostNames); children.
    QDBusServiceWatcher *m_hostWatch = nullptr;
    QDBusServiceWatcher *m_search = nullptr;
    // A ListNames on its way.
    bool m_listing = false;
    quint64 m_generation = 0;
    bool m_reading = false;
    bool m_readAgain = false;
    bool m_qtExport = false;
    QElapsedTimer m_sinceRegistration;
    QTimer m_check;
    QTimer m_retry;
    QTimer m_hostJoined;
    int m_registrations = 0;
    // The item was announced while the watcher had no host.
    bool m_announcedWithoutHost = false;
    // Hidden to register again: the names the watcher must let go first.
    QStringList m_goneNames;
    QTimer m_reshow;
};

#endif // RVTRAYPRESENCE_H
