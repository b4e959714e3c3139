// SPDX-License-Identifier: MIT
#ifndef RAVLENPLUGIN_H
#define RAVLENPLUGIN_H

#include "plugininterface.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QIcon;
class QTabBar;
class QWidget;
class ravlenSettings;
class ravlenTranslation;
class rvobject;
class rvtray;

// The class head names the SDK bases without their namespace, so that the
// meta-object answers "SimplePluginInterface" and "EventHandler".
using ondrix_sdk_0_2::EventHandler;
using ondrix_sdk_0_2::HostEvent;
using ondrix_sdk_0_2::PluginSystemInterface;
using ondrix_sdk_0_2::SimplePluginInterface;

// The library's one plugin object. The host owns it (through the Qt plugin
// loader) and reaches it only through the SDK interfaces.
//
// Owns: the plugin icon, the translation, the tray, the window watcher and
// the settings page it handed out last. Points to, never owns: the host's
// plugin system and the conference window with its tab bar (guarded, the
// host may delete them).
class ravlenPlugin final : public QObject, SimplePluginInterface, EventHandler
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ondrix.PluginInterface/0.2")
    Q_INTERFACES(ondrix_sdk_0_2::PluginInterface)

public:
    ravlenPlugin();
    ~ravlenPlugin() override;

    // Read by the tray and the watcher at the moment of use.
    QWidget *confsWindow() const { return m_confsWindow.data(); }
    rvtray *tray() const { return m_tray; }
    // After the application's language changed: the translation follows a
    // change of QLocale() (see ravlenTranslation::follow).
    void followLocale();

private:
    // PluginInterface
    bool init(PluginSystemInterface *pluginSystem) override;
    void release() override;
    QString name() override;
    QString description() override;
    QString type() override;
    QIcon *icon() override;
    void setHostString(const QString &hostString) override;

    // SimplePluginInterface
    QWidget *settingsWidget() override;
    void saveSettings() override;

private slots:
    void removeSettingsWidget() override;

private:
    // EventHandler
    void processEvent(HostEvent &event) override;

    void windowCreated(QWidget *window);
    void windowDeleted();
    void unwatchWindow();

    Q_DISABLE_COPY(ravlenPlugin)

    PluginSystemInterface *m_pluginSystem = nullptr;
    QString m_hostString;
    QPointer<ravlenSettings> m_settingsWidget;
    QIcon *m_pluginIcon = nullptr;
    // From init to release.
    ravlenTranslation *m_translation = nullptr;
    quint16 m_windowCreatedEvent = 0;
    quint16 m_windowDeletedEvent = 0;
    quint16 m_tabAlertEvent = 0;
    quint16 m_tabActivatedEvent = 0;
    quint16 m_tabClosedEvent = 0;
    QPointer<QWidget> m_confsWindow;
    rvtray *m_tray = nullptr;
    rvobject *m_filter = nullptr;
    // The tab bar m_filter was installed on along with m_confsWindow.
    QPointer<QTabBar> m_watchedTabBar;
};

#endif // RAVLENPLUGIN_H
