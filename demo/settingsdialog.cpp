// SPDX-License-Identifier: MIT
#include "settingsdialog.h"

#include "plugininterface.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

// The page is requested once, here. A null plugin or a plugin without a page gets a label instead,
// and the buttons work either way.
SettingsDialog::SettingsDialog(ondrix_sdk_0_2::SimplePluginInterface *plugin,
                               const QString &pluginName, QWidget *parent)
    : QDialog(parent)
    , m_plugin(plugin)
    , m_page(plugin ? plugin->settingsWidget() : nullptr)
{
    setWindowTitle(tr("%1 settings").arg(pluginName));
    auto *layout = new QVBoxLayout(this);
    if (m_page) {
        // The layout makes the page a child of the dialog, which is why returnPage() has to detach
        // it.
        layout->addWidget(m_page);
    } else {
        auto *none = new QLabel(tr("This plugin has no settings page."), this);
        none->setTextFormat(Qt::PlainText);
        layout->addWidget(none);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Both buttons end in done(), through accept() or reject().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

SettingsDialog::~SettingsDialog()
{
    returnPage();
}

void SettingsDialog::done(int result)
{
    // Saving comes before returning the page, because the plugin may delete it in
    // removeSettingsWidget() and then has nothing to read from.
    if (result == QDialog::Accepted && m_plugin && m_page && !m_pageReturned)
        m_plugin->saveSettings();
    returnPage();
    QDialog::done(result);
}

void SettingsDialog::returnPage()
{
    // Runs once: after done() the destructor's call finds the flag set and does nothing.
    if (m_pageReturned || !m_plugin)
        return;
    m_pageReturned = true;
    m_plugin->removeSettingsWidget();
    // A plugin that keeps its page after removeSettingsWidget still owns it:
    // out of the dialog, so that the dialog's death does not take it.
    if (m_page) {
        m_page->hide();
        m_page->setParent(nullptr);
    }
    m_page = nullptr;
}
