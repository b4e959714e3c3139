// SPDX-License-Identifier: MIT
#include "controlwindow.h"

#include "hostedplugin.h"
#include "messenger.h"
#include "settingsdialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Everything shown here comes from a plugin or from remote people: plain text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default and would render text that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Builds the two boxes and the log, then connects to the messenger. The order matters: appendLog()
// writes to m_log, and updateConferences() needs the combo box and post button made by
// createConferenceBox(). The direct call near the end shows conferences that were there before the
// signals were connected.
ControlWindow::ControlWindow(Messenger *messenger, HostedPlugin *plugin, QWidget *parent)
    : QWidget(parent)
    , m_messenger(messenger)
    , m_plugin(plugin)
{
    setWindowTitle(tr("Ravlen demo messenger"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createPluginBox());
    layout->addWidget(createConferenceBox());

    auto *logBox = new QGroupBox(tr("Host events sent"), this);
    auto *logLayout = new QVBoxLayout(logBox);
    m_log = new QPlainTextEdit(logBox);
    m_log->setReadOnly(true);
    // Beyond 500 lines the oldest are dropped, so a long session can't grow the log without limit.
    m_log->setMaximumBlockCount(500);
    logLayout->addWidget(m_log);
    layout->addWidget(logBox, 1);

    connect(m_messenger, &Messenger::eventSent, this, &ControlWindow::appendLog);
    connect(m_messenger, &Messenger::conferencesChanged, this, &ControlWindow::updateConferences);
    updateConferences();
    resize(460, 520);
}

// The dialog is a child of this window and would otherwise be deleted only in the QWidget
// destructor, after this body. With none open the QPointer is null and the delete does nothing.
ControlWindow::~ControlWindow()
{
    // Hands the settings page back while the plugin is still there.
    delete m_settingsDialog.data();
}

void ControlWindow::appendLog(const QString &line)
{
    m_log->appendPlainText(QStringLiteral("%1  %2").arg(
        QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), line));
}

QWidget *ControlWindow::createPluginBox()
{
    ondrix_sdk_0_2::PluginInterface *plugin = m_plugin->plugin();
    auto *box = new QGroupBox(tr("Plugin"), this);
    auto *layout = new QHBoxLayout(box);

    auto *icon = new QLabel(box);
    // With no icon from the plugin the label stays empty, and its minimum width still holds the
    // column open.
    if (QIcon *pluginIcon = plugin->icon())
        icon->setPixmap(pluginIcon->pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setMinimumWidth(40);
    layout->addWidget(icon);

    auto *form = new QFormLayout;
    form->addRow(tr("Name:"), plainLabel(plugin->name(), box));
    form->addRow(tr("Description:"), plainLabel(plugin->description(), box));
    form->addRow(tr("Type:"), plainLabel(plugin->type(), box));
    auto *file = plainLabel(m_plugin->fileName(), box);
    file->setWordWrap(true);
    form->addRow(tr("Library:"), file);
    auto *settings = new QPushButton(tr("Settings..."), box);
    // openSettings() gives this pointer to the dialog unchecked, so the button is enabled only
    // when there is one.
    settings->setEnabled(m_plugin->settingsPlugin() != nullptr);
    connect(settings, &QPushButton::clicked, this, &ControlWindow::openSettings);
    form->addRow(QString(), settings);
    layout->addLayout(form, 1);
    return box;
}

QWidget *ControlWindow::createConferenceBox()
{
    auto *box = new QGroupBox(tr("Conferences"), this);
    auto *form = new QFormLayout(box);

    auto *joinRow = new QHBoxLayout;
    m_nameEdit = new QLineEdit(box);
    m_nameEdit->setPlaceholderText(tr("conference name"));
    auto *joinButton = new QPushButton(tr("Join"), box);
    joinRow->addWidget(m_nameEdit, 1);
    joinRow->addWidget(joinButton);
    form->addRow(tr("Join:"), joinRow);
    connect(joinButton, &QPushButton::clicked, this, &ControlWindow::join);
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &ControlWindow::join);

    m_conferenceBox = new QComboBox(box);
    form->addRow(tr("Message to:"), m_conferenceBox);
    auto *postRow = new QHBoxLayout;
    m_messageEdit = new QLineEdit(tr("Hello from the demo!"), box);
    m_postButton = new QPushButton(tr("Post incoming message"), box);
    postRow->addWidget(m_messageEdit, 1);
    postRow->addWidget(m_postButton);
    form->addRow(tr("Text:"), postRow);
    connect(m_postButton, &QPushButton::clicked, this, &ControlWindow::postMessage);
    connect(m_messageEdit, &QLineEdit::returnPressed, this, &ControlWindow::postMessage);
    return box;
}

void ControlWindow::join()
{
    const QString name = m_nameEdit->text().trimmed();
    // The field is cleared only when the messenger accepts the name, so a refused one stays for
    // editing. Spaces alone are passed on as an empty string.
    if (m_messenger->joinConference(name))
        m_nameEdit->clear();
}

void ControlWindow::postMessage()
{
    const QString name = m_conferenceBox->currentText();
    // Return in the message field gets here even while the post button is disabled; the empty
    // combo box then gives an empty name.
    if (!name.isEmpty())
        m_messenger->receiveMessage(name, tr("someone"), m_messageEdit->text());
}

void ControlWindow::openSettings()
{
    // WA_DeleteOnClose destroys the dialog when it closes and the QPointer turns null, so a click
    // raises an open dialog, and a click after closing makes a new one.
    if (m_settingsDialog) {
        m_settingsDialog->raise();
        m_settingsDialog->activateWindow();
        return;
    }
    m_settingsDialog =
        new SettingsDialog(m_plugin->settingsPlugin(), m_plugin->plugin()->name(), this);
    m_settingsDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_settingsDialog->show();
}

void ControlWindow::updateConferences()
{
    // The selection is kept by name because positions shift: with a, b, c and b selected, the loss
    // of a moves b from 1 to 0. If the selected name is gone, the first item stays current.
    const QString current = m_conferenceBox->currentText();
    m_conferenceBox->clear();
    // QComboBox items are plain text.
    m_conferenceBox->addItems(m_messenger->conferences());
    const int index = m_conferenceBox->findText(current, Qt::MatchExactly);
    if (index >= 0)
        m_conferenceBox->setCurrentIndex(index);
    m_postButton->setEnabled(m_conferenceBox->count() > 0);
}
