// SPDX-License-Identifier: MIT
#include "rvtray.h"

#include "menuentryupdate.h"
#include "ravlenplugin.h"
#include "rviconengine.h"
#include "rvtraypresence.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTabBar>
#include <QWidget>
#include <qpa/qplatformmenu.h>

#include <algorithm>

namespace {

// The entry's text as the user reads it.
QString entryText(const QString &name, bool marked)
{
    return marked ? QLatin1Char('*') + name : name;
}

// Whether the menu reaches a StatusNotifierItem host through Qt's own dbusmenu
// export (the tray of Qt's generic, GNOME and GTK themes, as on GNOME and
// Xfce). That export turns the text's first "&" into dbusmenu's access-key
// "_" and passes every "_" on as it is, which dbusmenu then reads as an access
// key too. KDE's and LXQt's themes export through libdbusmenu-qt, which
// escapes the text itself, and the XEmbed tray's QMenu has no platform menu.
// Qt picks the path when it builds the tray icon and sets the platform menu in
// setContextMenu(), so the path is known before the first entry is added.
bool exportsUnderscoresRaw(QMenu *menu)
{
    const QPlatformMenu *platformMenu = menu->platformMenu();
    return platformMenu && platformMenu->inherits("QDBusPlatformMenu");
}

// Conference names are plain text: an "&" or "_" in one is a character to
// show, not a mnemonic marker, whichever way the menu reaches the user.
QString menuLabel(QMenu *menu, const QString &text)
{
    QString label = text;
    label.replace(QLatin1Char('&'), QLatin1String("&&"));
    // A menu draws whatever follows a tab in its shortcut column.
    label.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (exportsUnderscoresRaw(menu))
        label.replace(QLatin1Char('_'), QLatin1String("__"));
    return label;
}

// Whether both designs are installed by name: in the hicolor theme, where
// the plugin installs them and which every icon theme falls back to (so a
// theme of the desktop's may still draw its own under these names), in one
// of the folders that desktops, GTK and Qt search for icon themes: ~/.icons,
// then icons/ in each XDG data folder, $XDG_DATA_HOME (~/.local/share) first,
// then those of $XDG_DATA_DIRS. An install puts every size in at once, so one
// file stands for each design. Looked up directly: QIcon::hasThemeIcon()
// would read the desktop's icon theme and probe each of its folders, some 5M
// instructions, more than the rest of the plugin's start.
bool designsInstalled()
{
    QStringList roots { QDir::homePath() + QLatin1String("/.icons") };
    const QStringList dataFolders =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &folder : dataFolders)
        roots.append(folder + QLatin1String("/icons"));
    const auto installed = [&roots](rvicondrawing::Design design) {
        const QString file = QLatin1String("/hicolor/16x16/status/") +
            rvicondrawing(design).iconName() + QLatin1String(".png");
        return std::any_of(roots.cbegin(), roots.cend(),
                           [&file](const QString &root) { return QFileInfo::exists(root + file); });
    };
    return installed(rvicondrawing::Design::Normal) && installed(rvicondrawing::Design::Alert);
}

// The tooltip's text. Plain text however a tray shows it: the first line is
// ours, and a Qt tooltip (the XEmbed tray's, LXQt's) takes a text for rich
// text only by a tag on its first line; StatusNotifierItem trays show the
// title as plain text. Hosts show a few lines well, so a long list ends in a
// count.
const int toolTipNames = 10;

QString toolTipText(const QStringList &marked, int count)
{
    //: The tray icon's tooltip while no conference has new messages.
    if (count == 0)
        return rvtray::tr("No new messages");
    //: The tooltip's first line; the names of the conferences with new
    //: messages follow, one a line.
    QString text = rvtray::tr("New messages in:");
    for (const QString &name : marked)
        text += QLatin1Char('\n') + name;
    //: The tooltip's last line, after the first ten names: how many more
    //: conferences have new messages.
    if (count > marked.size())
        text += QLatin1Char('\n') +
            rvtray::tr("and %n more", nullptr, count - static_cast<int>(marked.size()));
    return text;
}

QString watcherService()
{
    return QString::fromLatin1("org.kde.StatusNotifierWatcher");
}

// The program that serves org.kde.StatusNotifierWatcher (`owner`, by its
// unique name or the watcher's), which is the tray host where the host
// brings its own watcher (GNOME Shell's AppIndicator extension runs inside
// gnome-shell, waybar serves one itself); empty where it cannot be told. The
// bus names the owner's process, whose name is read from /proc.
QByteArray watcherProgram(const QString &owner)
{
    const QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (owner.isEmpty() || !bus)
        return {};
    const QDBusReply<uint> pid = bus->servicePid(owner);
    if (!pid.isValid())
        return {};
    QFile comm(QString::fromLatin1("/proc/%1/comm").arg(pid.value()));
    return comm.open(QIODevice::ReadOnly) ? comm.readLine().trimmed() : QByteArray();
}

// Whether the tray host reads the double click itself and sends one Activate
// for it, as GNOME Shell's AppIndicator extension does (a single left click
// opens the menu there and sends nothing). Every other StatusNotifierItem host
// sends an Activate per click, and on the XEmbed tray Qt reads the clicks.
//
// The host is known by the program that serves the watcher, not by
// XDG_CURRENT_DESKTOP: that names GNOME for Budgie, GNOME Flashback and
// others whose trays send one Activate per click, and names nothing of the
// program that draws the tray.
bool readsDoubleClick(const QByteArray &program)
{
    return program == "gnome-shell";
}

// Whether the tray host reads the tooltip's title as Pango markup, as waybar
// does (up to 0.9.17 at least, though the StatusNotifierItem protocol allows
// markup in the description alone): an "&" in a conference name
// would leave its tooltip empty there, and a tag in one would be drawn as
// markup.
bool readsTitleAsMarkup(const QByteArray &program)
{
    return program == "waybar";
}

int indexOfTab(const QTabBar *tabBar, const QString &text)
{
    for (int index = 0; index < tabBar->count(); ++index) {
        if (tabBar->tabText(index) == text)
            return index;
    }
    return -1;
}

} // namespace

rvtray::rvtray(ravlenPlugin *plugin)
    : QSystemTrayIcon(nullptr)
    , m_plugin(plugin)
{
    // The host's contract names these connections by their signature strings,
    // spaces included, so they stay string-based (and unformatted).
    // clang-format off
    connect(this, SIGNAL(activated( QSystemTrayIcon::ActivationReason )),
            this, SLOT(activated( QSystemTrayIcon::ActivationReason )));
    connect(this, SIGNAL(messageClicked()), this, SLOT(messageClicked()));
    connect(&m_menu, SIGNAL(triggered( QAction * )), this, SLOT(menuTriggered( QAction * )));
    // clang-format on

    // QSystemTrayIcon does not take ownership of the menu; m_menu is ours.
    setContextMenu(&m_menu);
    // The menu, a top-level widget, hears of a change of the application's
    // language (see eventFilter).
    m_menu.installEventFilter(this);
    // By name only where the desktop draws the icons (Qt's path is known once
    // the menu has its platform menu, see exportsUnderscoresRaw) and they
    // are installed: the XEmbed tray and Qt's own menu draw them crisp at
    // any size themselves.
    // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): needs the menu set
    m_statusNotifierItem = m_menu.platformMenu() != nullptr;
    // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): needs the menu set
    m_iconsByName = m_statusNotifierItem && designsInstalled();
    m_normal = makeIcons(rvicondrawing::Design::Normal);
    setIcon(m_normal.tray);
    updateToolTip();
    // Made once Qt has picked the tray's path, which setContextMenu() shows.
    // NOLINTNEXTLINE(cppcoreguidelines-prefer-member-initializer): after it.
    m_presence = new rvtraypresence(plugin, this);
    // Only on Qt's D-Bus path does the tray host matter: the menu gets a
    // platform menu there, in setContextMenu(). Qt has picked the path for
    // good and is already connected to the session bus. The host may start
    // after the tray, or be replaced (Qt registers the icon again with each
    // new watcher), so the rule follows the watcher's owner, which the
    // presence watches.
    if (m_statusNotifierItem) {
        connect(m_presence, &rvtraypresence::watcherChanged, this,
                [this](const QString &owner) { setTrayHost(watcherProgram(owner)); });
        setTrayHost(watcherProgram(watcherService()));
    }
}

rvtray::~rvtray()
{
    m_menu.removeEventFilter(this);
    setVisible(false);
    // Delete the entries while the menu can still take them out of its
    // platform menu (the D-Bus export); deleted along with the menu, they
    // would leave their exported items, icons included, behind.
    m_menu.clear();
}

void rvtray::addConference(const QString &name)
{
    if (m_actions.contains(name))
        return;
    addEntry(name);
}

void rvtray::setAlert(const QString &name, bool alert)
{
    QAction *action = m_actions.value(name);
    if (!action) {
        // An alert must always reach the user, even for a conference whose
        // tab was never seen being added.
        if (alert) {
            addEntry(name, true);
            updateTrayIcon();
            updateToolTip();
        }
        return;
    }
    // A repeated alert (every message in a busy room) or an activation of an
    // unmarked conference changes nothing the user can see: on a D-Bus tray
    // it would still send the entry, icon and all.
    bool &flag = m_alerts[name];
    if (flag == alert)
        return;
    flag = alert;
    setMarked(name, alert);
    {
        // Text and icon reach the menu as one change (see MenuEntryUpdate).
        const auto update = MenuEntryUpdate::begin(&m_menu, action);
        action->setText(menuLabel(&m_menu, entryText(name, alert)));
        action->setIcon(alert ? alertIcons().entry : m_normal.entry);
    }
    updateTrayIcon();
    updateToolTip();
}

void rvtray::removeConference(const QString &name)
{
    // Deleting the action takes its entry out of the menu; unmarking it
    // first would only send one more change of an entry about to go.
    QAction *action = m_actions.take(name);
    const bool marked = m_alerts.take(name);
    if (marked)
        setMarked(name, false);
    m_position.remove(name);
    delete action;
    if (marked) {
        updateTrayIcon();
        updateToolTip();
    }
}

void rvtray::activated(QSystemTrayIcon::ActivationReason r)
{
    // One double click toggles the window once, however it reaches us. On the
    // XEmbed tray it is Trigger (first press) then DoubleClick (second press).
    // A StatusNotifierItem host sends one Activate per click, which Qt reports
    // as a lone Trigger: there, two Triggers within the double-click interval
    // are the double click, and a DoubleClick right after such a pair belongs
    // to the same gesture. GNOME Shell's tray sends one Activate for the whole
    // double click and none for a single click.
    //
    // Whether the window is in front is taken when the gesture begins: a
    // click on the tray may hand the focus to the panel before the second.
    QWidget *window = m_plugin->confsWindow();
    const qint64 interval = QApplication::doubleClickInterval();
    bool toggle = false;
    bool inFront = false;
    if (r == QSystemTrayIcon::Trigger && m_hostReadsDoubleClick) {
        toggle = true;
        inFront = isInFront(window);
    } else if (r == QSystemTrayIcon::Trigger) {
        if (m_pendingTrigger.isValid() && m_pendingTrigger.elapsed() < interval) {
            m_pendingTrigger.invalidate();
            m_triggerPair.start();
            toggle = true;
            inFront = m_inFrontAtFirstClick;
        } else {
            m_pendingTrigger.start();
            m_inFrontAtFirstClick = isInFront(window);
        }
    } else if (r == QSystemTrayIcon::DoubleClick) {
        toggle = !m_triggerPair.isValid() || m_triggerPair.elapsed() >= interval;
        inFront = m_pendingTrigger.isValid() ? m_inFrontAtFirstClick : isInFront(window);
        m_pendingTrigger.invalidate();
        m_triggerPair.invalidate();
    } else {
        // A right or middle click between two left ones breaks the pair.
        m_pendingTrigger.invalidate();
    }
    if (!toggle || !window)
        return;

    // Hidden only from the front; covered, minimized or hidden, it comes up.
    if (inFront) {
        window->hide();
        windowHidden(window);
    } else {
        bringToFront(window);
    }
}

void rvtray::messageClicked() { }

void rvtray::iconShown()
{
    m_presence->iconShown();
    m_activation.watchItem(&m_menu);
}

void rvtray::windowHidden(QWidget *window)
{
    m_presence->windowHidden(window);
    m_activation.forget();
}

bool rvtray::isInFront(const QWidget *window) const
{
    if (!window || !window->isVisible() || window->isMinimized())
        return false;
    // Where a window manager keeps the active window, its answer: Qt may
    // believe the window active when the window manager refused it the
    // focus. Elsewhere (Wayland, no window manager) what Qt was told.
    if (m_windowManager.keepsActiveWindow())
        return m_windowManager.isActive(window->windowHandle());
    return window->isActiveWindow();
}

void rvtray::bringToFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    // The click was on the desktop's tray, not on the messenger: Qt's request
    // carries the messenger's last input and is refused where another program
    // has the focus since (mutter, KWin). The tray asks as a pager does, for
    // the user. On the XEmbed tray the click (or Qt's own menu) reached the
    // messenger, and Qt's request carries its time.
    if (m_menu.platformMenu() && m_windowManager.keepsActiveWindow()) {
        m_windowManager.activateForUser(window->windowHandle());
    } else if (!m_activation.activate(window->windowHandle())) {
        // Qt 6 activates on Wayland with the token the host handed its item.
        window->raise();
        window->activateWindow();
    } else {
        return;
    }
    // Used, or of no use on X11: no child process inherits it.
    m_activation.forget();
}

void rvtray::menuTriggered(QAction *a)
{
    QWidget *window = m_plugin->confsWindow();
    if (!window || !a)
        return;
    auto *tabBar = window->findChild<QTabBar *>();
    if (!tabBar)
        return;

    // First the tab bearing the entry's text; for a marked entry that is
    // "*name", which a tab rarely bears, so then the conference's own tab.
    const QString name = a->data().toString();
    const QString text = entryText(name, m_alerts.value(name));
    int index = indexOfTab(tabBar, text);
    if (index < 0 && text != name)
        index = indexOfTab(tabBar, name);
    if (index < 0)
        return;
    tabBar->setCurrentIndex(index);
    bringToFront(window);
    // The user chose the conference: it has been seen, as when its tab is
    // activated (a report of that from the host then changes nothing).
    setAlert(name, false);
}

QAction *rvtray::addEntry(const QString &name, bool alert)
{
    // Complete before it enters the menu: the menu copies it to its platform
    // item once, on insertion, and a later setter would sync it again.
    auto *action = new QAction(alert ? alertIcons().entry : m_normal.entry,
                               menuLabel(&m_menu, entryText(name, alert)), &m_menu);
    action->setData(name);
    m_menu.addAction(action);
    m_actions.insert(name, action);
    m_alerts.insert(name, alert);
    m_position.insert(name, m_nextPosition++);
    setMarked(name, alert);
    // KDE's item is told from others by the entries it mirrors.
    if (m_actions.size() == 1 && isVisible())
        m_activation.watchItem(&m_menu);
    return action;
}

rvtray::DesignIcons rvtray::makeIcons(rvicondrawing::Design design) const
{
    const QString name = m_iconsByName ? rvicondrawing(design).iconName() : QString();
    DesignIcons icons;
    icons.entry = QIcon(new rviconengine(design, name));
    icons.tray = icons.entry;
    // On Qt's StatusNotifierItem the tray icon is read for IconPixmap alone.
    if (m_statusNotifierItem) {
        auto *tray = new rviconengine(design, name);
        tray->offerSquares();
        if (m_iconsByName)
            tray->withholdPixelsWhileShown(this);
        icons.tray = QIcon(tray);
    }
    return icons;
}

const rvtray::DesignIcons &rvtray::alertIcons()
{
    if (m_alert.entry.isNull())
        m_alert = makeIcons(rvicondrawing::Design::Alert);
    return m_alert;
}

void rvtray::updateTrayIcon()
{
    // Setting the icon the tray already shows would only make the platform
    // redraw it.
    const QIcon &wanted = m_alertCount != 0 ? alertIcons().tray : m_normal.tray;
    if (icon().cacheKey() != wanted.cacheKey())
        setIcon(wanted);
}

void rvtray::setMarked(const QString &name, bool marked)
{
    const quint64 position = m_position.value(name);
    if (marked && m_marked.emplace(position, name).second)
        ++m_alertCount;
    else if (!marked && m_marked.erase(position) != 0)
        --m_alertCount;
}

void rvtray::setTrayHost(const QByteArray &program)
{
    m_hostReadsDoubleClick = readsDoubleClick(program);
    m_hostReadsTitleAsMarkup = readsTitleAsMarkup(program);
    updateToolTip();
}

void rvtray::updateToolTip()
{
    QStringList named;
    for (auto marked = m_marked.cbegin(); marked != m_marked.cend() && named.size() < toolTipNames;
         ++marked)
        named.append(marked->second);
    QString text = toolTipText(named, m_alertCount);
    // Shown as the plain text it is where the host would read markup.
    if (m_hostReadsTitleAsMarkup)
        text = text.toHtmlEscaped();
    // Qt sends every setToolTip to a StatusNotifierItem host (NewToolTip).
    if (text != toolTip())
        setToolTip(text);
}

bool rvtray::eventFilter(QObject *watched, QEvent *event)
{
    // Qt posts a LanguageChange to every top-level widget whenever the
    // application's translators change.
    if (watched == &m_menu && event->type() == QEvent::LanguageChange) {
        m_plugin->followLocale();
        updateToolTip();
    }
    return false;
}
