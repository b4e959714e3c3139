// SPDX-License-Identifier: MIT
#ifndef SETTINGSDIALOG_H
#define SETTINGSDIALOG_H

#include <QDialog>
#include <QPointer>

namespace ondrix_sdk_0_2 {
class SimplePluginInterface;
}

// Shows a plugin's settings page with OK and Cancel. OK saves the settings;
// either way the page goes back to the plugin (removeSettingsWidget) when the
// dialog finishes or dies.
//
// The page belongs to the plugin: the dialog only lends it a place, and takes
// it out again before it could delete it along with its own children.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(ondrix_sdk_0_2::SimplePluginInterface *plugin, const QString &pluginName,
                   QWidget *parent = nullptr);
    ~SettingsDialog() override;

    void done(int result) override;

    QWidget *page() const { return m_page.data(); }

private:
    void returnPage();

    Q_DISABLE_COPY(SettingsDialog)

    ondrix_sdk_0_2::SimplePluginInterface *m_plugin = nullptr;
    QPointer<QWidget> m_page;
    bool m_pageReturned = false;
};

#endif // SETTINGSDIALOG_H
