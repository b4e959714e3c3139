// SPDX-License-Identifier: MIT
#include "rvtray.h"

#include "menuentryupdate.h"
#include "ravlenplugin.h"
#include "rventrylabel.h"
#include "rviconengine.h"
#include "rvtraypresence.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTabBar>
#include <QWidget>
#include <qpa/qplatformmenu.h>

#include <algorithm>

namespace {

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

// Whether `program` (a /proc comm, which the kernel cuts to 15 bytes) is
// `name`.
bool isProgram(const QByteArray &program, const char *name)
{
    return !program.isEmpty() && program == QByteArray(name).left(15);
}

// Whether the tray host reads the tooltip's title as Pango markup, though the
// StatusNotifierItem protocol allows markup in the description alone: an "&"
// in a conference name would leave its tooltip empty there, and a tag in one
// would be drawn as markup. Each serves the watcher itself: waybar (0.9.17 at
// least); MATE's notification area applet, which hands title and description
// to GTK as markup; xapp-sn-watcher, whose status icons Cinnamon's applet
// shows as markup. The other hosts show the title as plain text (Plasma,
// xfce4-panel, lxqt-panel), or no tooltip at all (GNOME Shell's extension,
// Enlightenment).
bool readsTitleAsMarkup(const QByteArray &program)
{
    return isProgram(program, "waybar") || isProgram(program, "notification-area-applet") ||
        isProgram(program, "xapp-sn-watcher");
}

// What the tray host does with a menu taller than the screen (measured on
// each host of the matrix: docs/desktops.md, "Many conferences"). GNOME
// Shell's extension shows it running off the screen, but scrolls a submenu;
// lxqt-panel lays it out in columns, which long names widen past the screen;
// waybar on sway shows it running off the screen, submenus too, but keeps a
// submenu that fits on it. Plasma and Xfce scroll it.
rvmenuoverflow::HostMenu hostMenu(const QByteArray &program)
{
    if (program == "gnome-shell")
        return rvmenuoverflow::HostMenu::ScrollsSubmenus;
    if (program == "lxqt-panel" || program == "waybar")
        return rvmenuoverflow::HostMenu::Cascades;
    return rvmenuoverflow::HostMenu::Scrolls;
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
    , m_overflow(
          &m_menu,
          [this](const QAction *entry) { return m_alerts.value(entry->data().toString()); },
          [this](bool marked) { return marked ? alertIcons().entry : m_normal.entry; })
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
    // the menu has its platform menu, see rventrylabel::menuLabel) and they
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
        connect(m_presence, &rvtraypresence::watcherChanged, this, &rvtray::setTrayHost);
        setTrayHost(m_presence->watcherProgram());
    } else {
        m_overflow.setHostMenu(rvmenuoverflow::HostMenu::QtMenu);
    }
}

rvtray::~rvtray()
{
    m_menu.removeEventFilter(this);
    setVisible(false);
    // Delete the entries while the menus can still take them out of their
    // platform menus (the D-Bus export); deleted along with the menu, they
    // would leave their exported items, icons included, behind. The
    // submenus go with m_overflow, before the menu.
    const QList<QAction *> entries = m_overflow.entries();
    qDeleteAll(entries);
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
        action->setText(rventrylabel::menuLabel(&m_menu, rventrylabel::entryText(name, alert)));
        action->setIcon(alert ? alertIcons().entry : m_normal.entry);
    }
    // The submenu that holds the entry, if any, is marked while it is.
    m_overflow.update();
    updateTrayIcon();
    updateToolTip();
}

void rvtray::removeConference(const QString &name)
{
    // Deleting the action takes its entry out of the menu; unmarking it
    // first would only send one more change of an entry about to go.
    QAction *action = m_actions.take(name);
    if (!action)
        return;
    const bool marked = m_alerts.take(name);
    if (marked)
        setMarked(name, false);
    m_position.remove(name);
    delete action;
    // The entries after it move up, into the menu above where one was full.
    m_overflow.update();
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
    // A conference's entry, not a submenu's.
    const QString name = a->data().toString();
    if (m_actions.value(name) != a)
        return;
    auto *tabBar = window->findChild<QTabBar *>();
    if (!tabBar)
        return;

    // First the tab bearing the entry's text in full; for a marked entry
    // that is "*name", which a tab rarely bears, so then the conference's own
    // tab.
    const QString text = rventrylabel::withMark(name, m_alerts.value(name));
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
    auto *action = new QAction(
        alert ? alertIcons().entry : m_normal.entry,
        rventrylabel::menuLabel(&m_menu, rventrylabel::entryText(name, alert)), &m_menu);
    action->setData(name);
    m_actions.insert(name, action);
    m_alerts.insert(name, alert);
    m_position.insert(name, m_nextPosition++);
    setMarked(name, alert);
    m_overflow.append(action);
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
    m_overflow.setHostMenu(hostMenu(program));
    updateToolTip();
}

void rvtray::updateToolTip()
{
    QStringList named;
    for (auto marked = m_marked.cbegin(); marked != m_marked.cend() && named.size() < toolTipNames;
         ++marked)
        named.append(rventrylabel::shortened(marked->second));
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
        m_overflow.update();
    }
    return false;
}
