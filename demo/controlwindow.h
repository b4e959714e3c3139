// SPDX-License-Identifier: MIT
#ifndef CONTROLWINDOW_H
#define CONTROLWINDOW_H

#include <QPointer>
#include <QWidget>

class HostedPlugin;
class Messenger;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class SettingsDialog;

// The demo's main window: what the plugin says of itself, and the messenger's
// side of the story (join a conference, post an incoming message to one, open
// the plugin's settings), with a log of the host events sent.
//
// Points to the messenger and the plugin, which outlive it.
class ControlWindow final : public QWidget
{
    Q_OBJECT

public:
    ControlWindow(Messenger *messenger, HostedPlugin *plugin, QWidget *parent = nullptr);
    ~ControlWindow() override;

    void appendLog(const QString &line);

private:
    QWidget *createPluginBox();
    QWidget *createConferenceBox();
    void join();
    void postMessage();
    void openSettings();
    void updateConferences();

    Q_DISABLE_COPY(ControlWindow)

    Messenger *m_messenger = nullptr;
    HostedPlugin *m_plugin = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_conferenceBox = nullptr;
    QLineEdit *m_messageEdit = nullptr;
    QPushButton *m_postButton = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPointer<SettingsDialog> m_settingsDialog;
};

#endif // CONTROLWINDOW_H
