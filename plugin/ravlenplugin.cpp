// SPDX-License-Identifier: MIT
#include "ravlenplugin.h"

#include "ravlensettings.h"
#include "ravlentranslation.h"
#include "rvobject.h"
#include "rvtray.h"
#include "rvtraypresence.h"

#include <QIcon>
#include <QPixmap>
#include <QTabBar>
#include <QWidget>

// Every string this library hands to the host or to Qt is built at run time
// (fromLatin1, not QStringLiteral): a QStringLiteral points into the
// library's read-only data and would dangle once the host unloads it.

namespace {

const int handlerPriority = 0x1000;
const quint8 conferenceItemType = 32;

// The conference name of a tab event's item, or null for anything that is not
// a conference.
const QString *conferenceName(void *itemArgument)
{
    const auto *item = static_cast<const ondrix_sdk_0_2::HostItem *>(itemArgument);
    if (!item || item->type != conferenceItemType)
        return nullptr;
    return &item->name;
}

} // namespace

ravlenPlugin::ravlenPlugin() = default;

ravlenPlugin::~ravlenPlugin()
{
    unwatchWindow();
    delete m_filter;
    delete m_tray;
    delete m_settingsWidget.data();
    delete m_pluginIcon;
    delete m_translation;
}

bool ravlenPlugin::init(PluginSystemInterface *pluginSystem)
{
    // The host calls init once; a repeated call must not build a second tray
    // nor subscribe the events again.
    if (m_pluginSystem)
        return true;
    if (!SimplePluginInterface::init(pluginSystem))
        return false;
    m_pluginSystem = pluginSystem;

    // First, so that the tray's first tooltip is already in the messenger's
    // language.
    m_translation = new ravlenTranslation;
    m_tray = new rvtray(this);
    // The host may keep copies of this icon past unloading the library, so it
    // holds a plain pixmap, not the tray's icon engine (code of the library).
    // At its own size that engine gives the resource's PNG, already decoded:
    // a second decode would be most of init's cost.
    m_pluginIcon = new QIcon(m_tray->normalIcon().pixmap(QSize(16, 15)));
    m_filter = new rvobject(this);

    const auto subscribe = [this](const char *eventName) {
        return m_pluginSystem->registerEventHandler(QString::fromLatin1(eventName), this,
                                                    handlerPriority);
    };
    m_windowCreatedEvent = subscribe("Core/ChatWindow/TabbedConfsWindowCreated");
    m_windowDeletedEvent = subscribe("Core/ChatWindow/TabbedConfsWindowDeleted");
    m_tabAlertEvent = subscribe("Core/ChatWindow/TabAlert");
    m_tabActivatedEvent = subscribe("Core/ChatWindow/TabActivatedByUser");
    m_tabClosedEvent = subscribe("Core/ChatWindow/TabClosed");
    return true;
}

void ravlenPlugin::release()
{
    delete m_tray;
    m_tray = nullptr;
    // After the tray, whose texts read it while it lives.
    delete m_translation;
    m_translation = nullptr;
}

void ravlenPlugin::followLocale()
{
    if (m_translation)
        m_translation->follow();
}

QString ravlenPlugin::name()
{
    return QString::fromLatin1("Ravlen");
}

QString ravlenPlugin::description()
{
    return QString::fromLatin1("Conferences in the systray");
}

QString ravlenPlugin::type()
{
    return QString::fromLatin1("other");
}

QIcon *ravlenPlugin::icon()
{
    return m_pluginIcon;
}

void ravlenPlugin::setHostString(const QString &hostString)
{
    m_hostString = hostString;
}

QWidget *ravlenPlugin::settingsWidget()
{
    // A page handed out earlier now belongs to the host alone.
    m_settingsWidget = new ravlenSettings(m_hostString);
    return m_settingsWidget;
}

void ravlenPlugin::removeSettingsWidget()
{
    delete m_settingsWidget.data();
    m_settingsWidget = nullptr;
}

void ravlenPlugin::saveSettings()
{
    if (m_settingsWidget)
        m_settingsWidget->saveSettings();
}

void ravlenPlugin::processEvent(HostEvent &event)
{
    // Before init no id is assigned yet, so nothing can match.
    if (!m_pluginSystem)
        return;

    // Only the first argument is ever read; value() gives null when the host
    // sent none.
    void *argument = event.args.value(0);
    const quint16 id = event.id;
    if (id == m_windowCreatedEvent) {
        windowCreated(static_cast<QWidget *>(argument));
    } else if (id == m_windowDeletedEvent) {
        windowDeleted();
    } else if (id == m_tabAlertEvent) {
        if (const QString *name = conferenceName(argument); name && m_tray)
            m_tray->setAlert(*name, true);
    } else if (id == m_tabActivatedEvent) {
        if (const QString *name = conferenceName(argument); name && m_tray)
            m_tray->setAlert(*name, false);
    } else if (id == m_tabClosedEvent) {
        if (const QString *name = conferenceName(argument); name && m_tray)
            m_tray->removeConference(*name);
    }
}

void ravlenPlugin::windowCreated(QWidget *window)
{
    if (!window)
        return;
    unwatchWindow();
    m_confsWindow = window;
    window->installEventFilter(m_filter);
    m_watchedTabBar = window->findChild<QTabBar *>();
    if (m_watchedTabBar)
        m_watchedTabBar->installEventFilter(m_filter);
    if (m_tray) {
        m_tray->setVisible(true);
        m_tray->iconShown();
    }
}

void ravlenPlugin::windowDeleted()
{
    unwatchWindow();
    m_confsWindow = nullptr;
    if (m_tray)
        m_tray->setVisible(false);
}

// The watcher only acts on the window the plugin holds, so a window the host
// has let go of, or replaced, is left alone entirely.
void ravlenPlugin::unwatchWindow()
{
    if (!m_filter)
        return;
    if (m_confsWindow)
        m_confsWindow->removeEventFilter(m_filter);
    if (m_watchedTabBar)
        m_watchedTabBar->removeEventFilter(m_filter);
    m_watchedTabBar = nullptr;
}
